#!/usr/bin/env bash
# velmora-open.exe under Wine as Windows starts it (a story dropped on it or opened with it
# is its one argument), installed in a folder with a blank and a Japanese name beside a
# stand-in velmora.exe that only writes down where it was started, on a story in a folder with
# a Japanese name.
#   launcher_win32_test.sh VELMORA_OPEN_EXE STAND_IN_EXE SAMPLE_FOLDER WINE_PREFIX
set -euo pipefail
launcher=$1 stand_in=$2 sample=$(realpath "$3") base=$4
work=$(mktemp -d)
trap 'if [ -n "${WINEPREFIX:-}" ]; then wineserver -k 2>/dev/null || true; fi; rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# Wine hands the arguments over in the locale's encoding: UTF-8 here, as a user's desktop has it.
export LC_ALL=C.UTF-8
# The Windows name of a path here, on Wine's drive Z:.
windows() { local path=${1//\//\\}; printf 'Z:%s' "$path"; }

# A prefix of the test's own, its server kept until the test ends: a program started as the
# server of a shared prefix goes away finds none.
. "$(dirname "$0")/../win32/wine_x.sh"
copy_prefix "$base" "$work/wine"
wineserver -p

installed="$work/Velmora プログラム"
story="$work/物語の森/灯台"
mkdir -p "$installed" "$story" "$work/空のフォルダ" "$work/空洞/text/move/mo_000.txt" "$work/only"
cp "$launcher" "$installed/velmora-open.exe"
cp "$stand_in" "$installed/velmora.exe"
cp "$launcher" "$work/only/velmora-open.exe"
cp -r "$sample/text" "$sample/run" "$story/"
export VELMORA_STARTED
VELMORA_STARTED=$(windows "$work/started")

# run WANT_STATUS EXE ARGS...: the launcher from the work folder; sets out, err and started.
run() {
  local want=$1 exe=$2 status=0
  shift 2
  rm -f "$work/started"
  (cd "$work" && exec wine "$exe" "$@") >"$work/out" 2>"$work/err" </dev/null || status=$?
  out=$(tr -d '\r' <"$work/out") err=$(tr -d '\r' <"$work/err") started=""
  [ "$status" -eq "$want" ] || fail "velmora-open.exe $* exited $status, not $want: $err"
  if [ "$want" -eq 0 ]; then
    # The launcher ends once the reader is started; the reader says where it runs when it has.
    for _ in $(seq 600); do [ -s "$work/started" ] && break; sleep 0.05; done
  fi
  started=$(tr -d '\r' 2>/dev/null <"$work/started" || true)
}

# Each way Windows hands a story over starts the reader in its run\ folder, with no argument.
run_folder="$(windows "$story")\\run"
for place in "$(windows "$story")" "$(windows "$story")\\" "$run_folder" "$(windows "$story")\\text\\move\\mo_000.txt" \
  "$story" "物語の森/灯台/run"; do
  run 0 "$installed/velmora-open.exe" "$place"
  [ "$started" = "$run_folder 0" ] || fail "$place started the reader as '$started', not in $run_folder"
  echo "$place: the reader started in $run_folder"
done

# No story there: status 1 and a message that names the place as it was given.
for case in "$(windows "$work/空のフォルダ")|: neither it nor the folder above it holds text\\move\\mo_000.txt" \
  "$(windows "$work/無い")|: $(windows "$work/無い") is not there" \
  "$(windows "$work/空洞")|: $(windows "$work/空洞")\\text\\move\\mo_000.txt is a folder, not a move table"; do
  place=${case%%|*} want=${case#*|}
  run 1 "$installed/velmora-open.exe" "$place"
  [ -z "$started" ] || fail "$place started a reader"
  [ "$err" = "velmora-open: no story in $place$want" ] || fail "$place: $err"
  echo "$place: $err"
done

# Could not run: status 2.
run 2 "$installed/velmora-open.exe" "$(windows "$story")" "$(windows "$story")"
grep -q 'one story at a time' <<<"$err" || fail "two stories: $err"
run 2 "$installed/velmora-open.exe" --no-such-option
run 2 "$work/only/velmora-open.exe" "$(windows "$story")"
grep -q "^velmora-open: cannot start the reader $(windows "$work/only/velmora.exe" | sed 's/\\/\\\\/g')" <<<"$err" ||
  fail "no reader beside it: $err"
run 0 "$installed/velmora-open.exe" --help
grep -q '^Exit status: 0' <<<"$out" || fail "--help does not give the exit statuses: $out"
echo "velmora-open.exe test: passed"
