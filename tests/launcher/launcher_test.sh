#!/usr/bin/env bash
# velmora-open as a reader starts it, installed beside a reader that only writes down the
# folder it was started in and its arguments; then the menu entry as icewm's menu starts it.
#   launcher_test.sh VELMORA_OPEN SAMPLE_FOLDER VELMORA_DESKTOP_ENTRY
set -euo pipefail
launcher=$1 sample=$(realpath "$2") entry=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The installed layout: bin/velmora-open finds games/velmora beside it.
mkdir -p "$work/bin" "$work/games" "$work/home" "$work/empty/run"
cp "$launcher" "$work/bin/velmora-open"
cat >"$work/games/velmora" <<END
#!/bin/sh
echo "\$PWD \$#" >"$work/started"
END
chmod +x "$work/games/velmora"
open="$work/bin/velmora-open"
# No display: nothing may wait on a dialog or a box.
unset DISPLAY WAYLAND_DISPLAY

# run WANT_STATUS ARGS...: velmora-open from the home folder; sets out, err and started.
run() {
  local want=$1 status=0
  shift
  rm -f "$work/started"
  (cd "$work/home" && exec "$open" "$@") >"$work/out" 2>"$work/err" </dev/null || status=$?
  out=$(cat "$work/out") err=$(cat "$work/err") started=$(cat "$work/started" 2>/dev/null || true)
  [ "$status" -eq "$want" ] || fail "velmora-open $* exited $status, not $want: $err"
}

# Every way of naming the sample starts the reader in its run/ folder, with no argument.
for place in "$sample" "$sample/" "$sample/run" "$sample/text/move/mo_000.txt" "$sample/text/../run"; do
  run 0 "$place"
  [ "$started" = "$sample/run 0" ] || fail "$place started the reader as '$started'"
  echo "$place: the reader started in $sample/run"
done
# Relative to the folder velmora-open is started in.
rel=$(realpath --relative-to="$work/home" "$sample")
run 0 "$rel/text/move/mo_000.txt"
[ "$started" = "$sample/run 0" ] || fail "a relative table started the reader as '$started'"
run 0 -- "$rel"
[ "$started" = "$sample/run 0" ] || fail "'-- $rel' started the reader as '$started'"

# No story there: status 1, a message naming the place, and no reader.
for place in "$work/empty" "$work/empty/run" "$work/missing" "$sample/text/detail_m/dm_000.txt"; do
  run 1 "$place"
  [ -z "$started" ] || fail "$place started a reader"
  grep -q "^velmora-open: .*$place" <<<"$err" || fail "$place: the message does not name it: $err"
  echo "$place: $err"
done
run 1 ""
grep -qx "velmora-open: no story named: the name is empty (.*)" <<<"$err" || fail "an empty name: $err"

# A story that may not be read says which folder stands in the way. Root reads every folder:
# velmora-open runs as nobody then, as a reader's own account would.
as_reader=()
[ "$(id -u)" -eq 0 ] && as_reader=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
chmod 755 "$work" "$work/bin" "$work/games"
mkdir -p "$work/locked" "$work/shut"
cp -r "$sample/text" "$sample/run" "$work/locked/"
cp -r "$sample/text" "$sample/run" "$work/shut/"
chmod 000 "$work/locked/text" "$work/shut"
for case in "$work/locked|$work/locked/text" "$work/locked/run|$work/locked/text" "$work/shut|$work/shut" \
  "$work/shut/run|$work/shut"; do
  place=${case%%|*} folder=${case#*|} status=0
  (cd / && exec "${as_reader[@]}" "$open" "$place") >/dev/null 2>"$work/err" </dev/null || status=$?
  err=$(cat "$work/err")
  [ "$status" -eq 1 ] || fail "velmora-open $place exited $status, not 1: $err"
  [ "$err" = "velmora-open: cannot read the story in $place: $folder may not be looked into (permission denied)" ] ||
    fail "$place: $err"
  echo "$place: $err"
done
chmod 755 "$work/locked/text" "$work/shut"

# Could not run: status 2.
run 2 --no-such-option
grep -q '^usage: velmora-open' <<<"$err" || fail "a bad option gave no usage: $err"
run 2 "$sample" "$sample"
run 2 --reader "$work/no-reader" "$sample"
grep -q "cannot start the reader $work/no-reader" <<<"$err" || fail "a missing reader: $err"
run 2
grep -q 'no display' <<<"$err" || fail "no argument and no display: $err"
run 0 --help
grep -q '^Exit status: 0' <<<"$out" || fail "--help does not give the exit statuses: $out"
status=0
"$open" --help >/dev/full 2>/dev/null || status=$?
[ "$status" -eq 2 ] || fail "--help onto a full disk exited $status"
run 0 --reader "$work/games/velmora" "$sample"
[ "$started" = "$sample/run 0" ] || fail "--reader started '$started'"
# A reader named from where velmora-open starts, not from the story's folder.
run 0 --reader ../games/velmora "$sample"
[ "$started" = "$sample/run 0" ] || fail "--reader ../games/velmora started '$started': $err"

# A display that does not answer: the dialog cannot be asked for (status 2) and a box not shown
# (the place's status stands), each said on standard error, with no abort.
display=900
while [ -e "/tmp/.X11-unix/X$display" ] || grep -q "@/tmp/.X11-unix/X$display\$" /proc/net/unix; do
  display=$((display + 1))
done
for variables in "DISPLAY=:$display" "WAYLAND_DISPLAY=$work/no-wayland"; do
  rm -f "$work/started"
  status=0
  env "$variables" "$open" >/dev/null 2>"$work/err" </dev/null || status=$?
  err=$(cat "$work/err")
  [ "$status" -eq 2 ] || fail "the dialog with $variables exited $status, not 2: $err"
  [ "$err" = "velmora-open: no display to ask for a story on: $variables does not answer; name the story's folder" ] ||
    fail "the dialog with $variables: $err"
  echo "$variables, no story named: $err"
  status=0
  env "$variables" "$open" "$work/empty" >/dev/null 2>"$work/err" </dev/null || status=$?
  err=$(cat "$work/err")
  [ "$status" -eq 1 ] || fail "no story with $variables exited $status, not 1: $err"
  [ "$err" = "velmora-open: no story in $work/empty: neither it nor the folder above it holds text/move/mo_000.txt" ] ||
    fail "no story with $variables: $err"
  [ ! -e "$work/started" ] || fail "a reader was started with $variables"
done

# The menu entry as icewm's menu runs it: icewm-menu-fdo turns it into a prog line, whose
# command icewm runs from where it runs itself (the home folder here), without the entry's Path.
# Installed paths become this layout's.
if command -v icewm-menu-fdo >/dev/null; then
  mkdir -p "$work/share/applications"
  sed -e "s|^Exec=[^ ]*/velmora-open |Exec=$open |" -e "s| [^ ]*/velmora/sample/run\$| $sample/run|" "$entry" \
    >"$work/share/applications/velmora.desktop"
  grep -qx "Exec=$open $sample/run" "$work/share/applications/velmora.desktop" ||
    fail "the entry's command is not velmora-open on the sample: $(grep Exec "$entry")"
  menu=$(XDG_DATA_DIRS="$work/share" XDG_DATA_HOME="$work/home" icewm-menu-fdo)
  prog=$(grep '^prog "Velmora" ' <<<"$menu") || fail "icewm's menu has no Velmora entry: $menu"
  read -r -a command <<<"${prog#prog \"Velmora\" velmora }"
  rm -f "$work/started"
  (cd "$work/home" && exec "${command[@]}") </dev/null
  [ "$(cat "$work/started" 2>/dev/null)" = "$sample/run 0" ] ||
    fail "icewm's menu line '$prog' started the reader as '$(cat "$work/started" 2>/dev/null)'"
  echo "icewm's menu: $prog"
fi
echo "launcher test: passed"
