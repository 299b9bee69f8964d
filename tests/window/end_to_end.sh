#!/usr/bin/env bash
# The real program in a real X server: it opens on the sample, its window is
# titled "velmora" at about 460 x 280, and "file" then "end..." ends it with status 0.
#   end_to_end.sh VELMORA_BINARY SAMPLE_RUN_FOLDER
set -euo pipefail

if [ "${1:-}" != --inside ]; then
  # -a: a free server number, so parallel runs do not meet.
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" --inside "$@"
fi
shift
binary=$1
run_folder=$2

fail() {
  echo "FAIL: $*" >&2
  [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null
  exit 1
}

cd "$run_folder"
"$binary" &
pid=$!

wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^velmora$' | head -n 1) || fail "no window titled velmora"
[ "$(xdotool getwindowname "$wid")" = velmora ] || fail "title is '$(xdotool getwindowname "$wid")'"

# "About 460 x 280": the design's outer size. Plain xvfb-run has no window
# manager, so there is no frame and the window is exactly that; under a
# window manager the frame's share is taken off, which leaves a window no
# larger than the design and at most 60 pixels smaller each way.
eval "$(xdotool getwindowgeometry --shell "$wid")"
echo "window $wid at $X,$Y size ${WIDTH}x$HEIGHT"
{ [ "$WIDTH" -le 460 ] && [ "$WIDTH" -ge 400 ] && [ "$HEIGHT" -le 280 ] && [ "$HEIGHT" -ge 220 ]; } ||
  fail "size ${WIDTH}x$HEIGHT is not about 460x280"
win_x=$X
win_y=$Y

# "file" is the menu bar's first item, at the window's top left.
xdotool mousemove --sync $((win_x + 14)) $((win_y + 9)) click 1
popup=""
for _ in $(seq 50); do
  for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
    [ "$w" = "$wid" ] || popup=$w
  done
  [ -n "$popup" ] && break
  sleep 0.1
done
[ -n "$popup" ] || fail "the file menu did not open"
eval "$(xdotool getwindowgeometry --shell "$popup")"
echo "menu $popup at $X,$Y size ${WIDTH}x$HEIGHT"
# "end..." is the menu's only item.
xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1

for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "still running after end..."
status=0
wait "$pid" || status=$?
pid=""
[ "$status" -eq 0 ] || fail "ended with status $status"
echo "ended with status 0"
