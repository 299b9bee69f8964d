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
