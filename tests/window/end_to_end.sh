#!/usr/bin/env bash
# The real program in real X servers, driven and measured as a reader would:
# bare Xvfb, then openbox and icewm (the window's outer size and centring,
# both boxes centred, the 8-row list, F10 and Alt, a close from the manager, a
# window destroyed from outside), then screens of 120, 144 and 192 pixels per
# inch, with and without Qt scaling of its own.
#   end_to_end.sh VELMORA_BINARY SAMPLE_RUN_FOLDER [SHOTS_FOLDER]
# Screenshots of each step go to SHOTS_FOLDER (./end_to_end_shots by default).
set -euo pipefail

binary=$1
sample_run=$2
shots=${3:-$PWD/end_to_end_shots}
mkdir -p "$shots"
work=$(mktemp -d)
xserver="" manager="" reader=""

cleanup() {
  for p in $reader $manager $xserver; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# A story of ten entries: nine lead to move 001, the tenth records event 11, which is past
# the table, so it shows "full event!!" first.
story="$work/story"
mkdir -p "$story/text/move" "$story/text/detail_m" "$story/run" "$work/empty/run"
{
  printf '000,,000,,'
  for i in 1 2 3 4 5 6 7 8 9; do printf 'choice %d,001,none,001,' "$i"; done
  printf 'far,001,011e,001,mend\r\n001,,001,,back,000,none,000,mend\r\n'
} >"$story/text/move/mo_000.txt"
printf 'Ten ways on.\r\n' >"$story/text/detail_m/dm_000.txt"
printf 'One.\r\n' >"$story/text/detail_m/dm_001.txt"

screen_w=1024 screen_h=768

# start_x DPI [XFT_DPI]: a fresh server on a free display; with XFT_DPI the desktop's Xft.dpi too.
start_x() {
  stop_x
  Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 ${screen_w}x${screen_h}x24 -dpi "$1" \
    >"$work/xvfb.log" 2>&1 3>"$work/display" &
  xserver=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
  [ -s "$work/display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  export DISPLAY=":$(head -n 1 "$work/display")"
  rm -f "$work/display"
  if [ -n "${2:-}" ]; then echo "Xft.dpi: $2" | xrdb -nocpp -merge; fi
}

stop_x() {
  [ -n "$manager" ] && { kill "$manager" 2>/dev/null || true; wait "$manager" 2>/dev/null || true; }
  [ -n "$xserver" ] && { kill "$xserver" 2>/dev/null || true; wait "$xserver" 2>/dev/null || true; }
  manager="" xserver=""
}

# start_manager openbox|icewm: waits until the manager has taken the root window.
start_manager() {
  "$1" >"$work/$1.log" 2>&1 &
  manager=$!
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    sleep 0.1
  done
  fail "$1 did not start: $(cat "$work/$1.log")"
}

# find_window TITLE: the visible window titled exactly TITLE (xdotool's own match ignores
# case, and the boxes' "Velmora" is not the window's "velmora"), waiting up to 20 seconds.
# Searches are repeated rather than synced: a window that goes away mid-search makes xdotool fail.
find_window() {
  local w
  for _ in $(seq 200); do
    for w in $(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null); do
      [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$1" ] && { echo "$w"; return 0; }
    done
    sleep 0.1
  done
  return 1
}

# start_reader FOLDER TITLE: the reader in FOLDER; waits for its visible window titled TITLE
# and sets wid to it.
start_reader() {
  (cd "$1" && exec "$binary") >"$work/reader.log" 2>&1 &
  reader=$!
  wid=$(find_window "$2") ||
    fail "no window titled $2: $(cat "$work/reader.log")"
  settle "$wid"
}

# Waits until a window's frame extents and place have stopped changing.
settle() {
  local last="" now
  for _ in $(seq 40); do
    now="$(xwininfo -id "$1" 2>/dev/null | grep -E 'Absolute|Width|Height' | tr -d ' \n')$(extents "$1")"
    [ -n "$last" ] && [ "$now" = "$last" ] && return 0
    last=$now
    sleep 0.15
  done
}

# extents WID: "left right top bottom" of the manager's frame, "0 0 0 0" without one.
extents() {
  local e
  e=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ,)
  echo "${e:-0 0 0 0}"
}

# frame WID: sets fx fy fw fh to the frame's rectangle (the window itself without a manager).
frame() {
  local info left right top bottom
  info=$(xwininfo -id "$1")
  read -r left right top bottom <<<"$(extents "$1")"
  fx=$(($(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info") - left))
  fy=$(($(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info") - top))
  fw=$(($(sed -n 's/^ *Width: *//p' <<<"$info") + left + right))
  fh=$(($(sed -n 's/^ *Height: *//p' <<<"$info") + top + bottom))
}

# check_centred WHAT WID: the frame's centre within a pixel of the screen's.
check_centred() {
  frame "$2"
  local dx=$((2 * fx + fw - screen_w)) dy=$((2 * fy + fh - screen_h))
  echo "$1: frame ${fw}x$fh at $fx,$fy"
  { [ "${dx#-}" -le 2 ] && [ "${dy#-}" -le 2 ]; } || fail "$1 is not centred: frame ${fw}x$fh at $fx,$fy"
}

# check_outer WIDTH HEIGHT: the reader's frame, title bar and border included.
check_outer() {
  frame "$wid"
  { [ $((fw - $1)) -ge -1 ] && [ $((fw - $1)) -le 1 ] && [ $((fh - $2)) -ge -1 ] && [ $((fh - $2)) -le 1 ]; } ||
    fail "outer size ${fw}x$fh, not $1x$2"
}

shot() { import -window root "$shots/$1.png"; }

# other_window: a visible window of the reader's other than its main window, if any.
other_window() {
  local w found=""
  for w in $(xdotool search --onlyvisible --pid "$reader" 2>/dev/null); do [ "$w" = "$wid" ] || found=$w; done
  echo "$found"
}

# popup WHAT: waits for another window of the reader (a menu, the open list) into popup_id.
popup() {
  for _ in $(seq 50); do
    popup_id=$(other_window)
    [ -n "$popup_id" ] && return 0
    sleep 0.1
  done
  fail "$1 did not open"
}

# no_popup WHAT: waits until the reader shows its main window alone.
no_popup() {
  for _ in $(seq 30); do
    [ -z "$(other_window)" ] && return 0
    sleep 0.1
  done
  fail "$1 stayed open"
}

# ended WHAT: the reader ends within ten seconds with status 0.
ended() {
  for _ in $(seq 100); do
    kill -0 "$reader" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$reader" 2>/dev/null && fail "still running after $1"
  local status=0
  wait "$reader" || status=$?
  reader=""
  [ "$status" -eq 0 ] || fail "ended with status $status after $1"
  echo "$1: ended with status 0"
}

# The box the reader has open, titled with the application's title, and above every other
# window where a manager stacks them (a modal box hidden under the window freezes the reader).
# Sets box_owner to the window it is transient for.
box() {
  box_id=$(find_window Velmora) || fail "no box titled Velmora"
  settle "$box_id"
  local stacking
  stacking=$(xprop -root _NET_CLIENT_LIST_STACKING 2>/dev/null | sed -n 's/.*# *//p' | tr -d ' ')
  [ -z "$stacking" ] || [ $((${stacking##*,})) -eq $((box_id)) ] || fail "the box is not on top: $stacking"
  box_owner=$(xprop -id "$box_id" WM_TRANSIENT_FOR | sed -n 's/.*window id # *//p')
  [ -n "$box_owner" ] || fail "the box is transient for no window"
}

# owned_by WHAT WID: the last box was transient for the reader's window, not for Qt's hidden one.
owned_by() {
  [ $((box_owner)) -eq $(($2)) ] || fail "$1 is transient for $box_owner, not the window $2"
  echo "$1: transient for the window"
}

# The window's own icon, at the sizes task bars draw.
check_icon() {
  local icon
  icon=$(xprop -len 100000000 -id "$wid" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | tr '\n' ' ')
  for size in 16 32 48; do
    grep -q "Icon ($size x $size)" <<<"$icon" || fail "_NET_WM_ICON has no $size x $size icon: $icon"
  done
  echo "$1: _NET_WM_ICON $icon"
}

# Opens the choice list with a click on it, at the client area's bottom left.
click_list() {
  local info x y h
  info=$(xwininfo -id "$wid")
  x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
  y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
  h=$(sed -n 's/^ *Height: *//p' <<<"$info")
  xdotool mousemove --sync $((x + 30)) $((y + h - 15)) click 1
}

# The reader's window manager run: everything a reader sees of the frame and the boxes.
manager_run() {
  local wm=$1
  start_x 96
  start_manager "$wm"

  # The error box at the start, with nothing to read.
  start_reader "$work/empty/run" Velmora
  box
  shot "$wm-error-box"
  check_centred "$wm error box" "$box_id"
  xdotool key Return
  wid=$(find_window velmora) || fail "no window after the box"
  settle "$wid"
  # Shown before the window was: still its box.
  owned_by "$wm error box at the start" "$wid"
  xdotool key F10 Return
  ended "$wm: F10, Enter"

  start_reader "$story/run" velmora
  shot "$wm-window"
  check_outer 460 280
  check_centred "$wm window" "$wid"
  [ "$(xprop -id "$wid" WM_CLASS)" = 'WM_CLASS(STRING) = "velmora", "Velmora"' ] || fail "WM_CLASS is $(xprop -id "$wid" WM_CLASS)"
  xprop -id "$wid" _NET_WM_ICON_NAME | grep -q '= "Velmora"$' || fail "icon name is $(xprop -id "$wid" _NET_WM_ICON_NAME)"
  check_icon "$wm window"

  # The list: 8 rows of 12 pixels and a scroll bar for the other two.
  click_list
  popup "the list"
  eval "$(xdotool getwindowgeometry --shell "$popup_id")"
  shot "$wm-list"
  echo "$wm list: ${WIDTH}x$HEIGHT"
  { [ "$HEIGHT" -ge $((8 * 12)) ] && [ "$HEIGHT" -lt $((9 * 12)) ]; } || fail "the open list is $HEIGHT high, not 8 rows of 12"
  xdotool key Escape
  no_popup "the list"

  # F10 and Alt alone open "file".
  xdotool key F10
  popup "F10's menu"
  shot "$wm-f10"
  xdotool key Escape
  no_popup "F10's menu"
  xdotool key alt
  popup "Alt's menu"
  xdotool key Escape
  no_popup "Alt's menu"

  # The tenth entry from the keyboard (the click left the focus on the list): "full event!!"
  # first, centred.
  xdotool key End
  box
  shot "$wm-full-event"
  check_centred "$wm full event box" "$box_id"
  owned_by "$wm full event box" "$wid"
  xdotool key Return
  no_popup "the full event box"
}

# --- No window manager: the frame is the window itself.
start_x 96
start_reader "$sample_run" velmora
shot plain-window
check_outer 460 280
check_centred "plain window" "$wid"
frame "$wid"
# "file" is the menu bar's first item, at the window's top left; "end..." its only item.
xdotool mousemove --sync $((fx + 14)) $((fy + 9)) click 1
popup "the file menu"
eval "$(xdotool getwindowgeometry --shell "$popup_id")"
xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
ended "file, end..."

# --- openbox shows a close button whatever the window asks: it ends the run like "end...".
manager_run openbox
read -r _ right top _ <<<"$(extents "$wid")"
frame "$wid"
xdotool mousemove --sync $((fx + fw - right - 10)) $((fy + top / 2)) click 1
ended "openbox's close button"

# --- icewm honours the bare title bar: nothing to minimise, maximise or close with.
manager_run icewm
allowed=$(xprop -id "$wid" _NET_WM_ALLOWED_ACTIONS)
for action in CLOSE MINIMIZE MAXIMIZE_HORZ MAXIMIZE_VERT; do
  grep -q "_NET_WM_ACTION_$action\b" <<<"$allowed" && fail "icewm allows $action: $allowed"
done
# Destroyed from outside, the window cannot come back: the run ends.
xdotool windowclose "$wid"
ended "the window destroyed from outside"

# --- Screens of more pixels per inch. The list is drawn 145 wide at 96, its text 12 high;
# both grow with the screen, while the outer size stays 460 x 280 screen pixels.
# list_width SHOT ROW: the choice list's width, measured across the screenshot ROW screen
# pixels above the window's bottom (the middle of the list).
list_width() {
  frame "$wid"
  # The span between the first and the last pixel not of the window's own colour.
  convert "$shots/$1.png" -crop "${fw}x1+$fx+$((fy + fh - $2))" +repage txt:- |
    awk -F'[,: ]+' 'NR == 2 { bg = $0; sub(/^[^#]*/, "", bg); sub(/ .*/, "", bg) }
                    NR > 1 { c = $0; sub(/^[^#]*/, "", c); sub(/ .*/, "", c);
                             if (c != bg) { if (first == "") first = $1; last = $1 } }
                    END { print (first == "" ? 0 : last - first + 1) }'
}
# text_height: the height of the first line in the text area, found as the silver area's content.
text_height() {
  frame "$wid"
  local column top left
  # The text area's first silver row, down the middle of the window, and its first silver
  # pixel along the row below.
  column=$(convert "$shots/$1.png" -crop "1x${fh}+$((fx + fw / 2))+$fy" +repage txt:- | grep -m 1 'C0C0C0' | cut -d, -f2 | cut -d: -f1)
  top=$((fy + column))
  left=$(convert "$shots/$1.png" -crop "$((fw / 2))x1+$fx+$((top + 1))" +repage txt:- | grep -m 1 'C0C0C0' | cut -d, -f1)
  convert "$shots/$1.png" -crop "$((fw / 2))x$((fh / 3))+$((fx + left + 1))+$((top + 1))" +repage -trim -format '%h' info:
}

# Each case: pixels per inch, the list's width, the text's height, and the list's middle above
# the bottom (its margin there grows with it: 5, 6, 8 and 10 pixels, then half its height).
for case in "96 145 12 15" "120 181 15 18" "144 218 18 23" "192 290 24 30"; do
  read -r dpi list text middle <<<"$case"
  start_x "$dpi"
  start_reader "$story/run" velmora
  shot "dpi-$dpi"
  check_outer 460 280
  measured_list=$(list_width "dpi-$dpi" "$middle")
  measured_text=$(text_height "dpi-$dpi")
  echo "$dpi pixels per inch: list $measured_list wide, text $measured_text high"
  [ $((measured_list - list)) -ge -2 ] && [ $((measured_list - list)) -le 2 ] ||
    fail "at $dpi pixels per inch the list is $measured_list wide, not $list"
  # Glyphs stand within their cell: at least two thirds of the text height, at most all of it.
  { [ $((3 * measured_text)) -ge $((2 * text)) ] && [ "$measured_text" -le "$text" ]; } ||
    fail "at $dpi pixels per inch the text is $measured_text high, for $text-pixel text"
  kill "$reader"
  wait "$reader" 2>/dev/null || true
  reader=""
done

# list_inside SHOT: at 192 pixels per inch the 40-pixel list stands wholly inside the client
# area. Up a column through the list from the client area's bottom: rows of the window's own
# colour (the bottom margin), then the list's bottom outline, and 40 rows up its top outline in
# the same colour (the face between is a gradient that passes through the window's colour).
list_inside() {
  local info x y h margin rows
  info=$(xwininfo -id "$wid")
  x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
  y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
  h=$(sed -n 's/^ *Height: *//p' <<<"$info")
  read -r margin rows < <(convert "$shots/$1.png" -crop "1x$((h / 2))+$((x + 60))+$((y + h - h / 2))" +repage txt:- |
    awk 'NR > 1 { c = $0; sub(/^[^#]*/, "", c); sub(/ .*/, "", c); col[NR - 1] = c; n = NR - 1 }
         END { bg = col[n]; i = n; while (i > 0 && col[i] == bg) i--; margin = n - i
               j = i - 1; while (j > 0 && col[j] != col[i]) j--; print margin, i - j + 1 }')
  echo "$1: the list's $rows rows end $margin pixels above the client area's bottom"
  [ "$margin" -ge 5 ] || fail "$1: the list reaches the client area's bottom ($margin pixels of margin)"
  { [ "$rows" -ge 37 ] && [ "$rows" -le 43 ]; } || fail "$1: $rows rows of the list show, not 40"
  # Its open list drops from it, inside the window rather than below its edge.
  click_list
  popup "$1's list"
  eval "$(xdotool getwindowgeometry --shell "$popup_id")"
  shot "$1-open"
  [ "$Y" -lt $((y + h)) ] || fail "$1: the open list starts at $Y, below the window's edge at $((y + h))"
  xdotool key Escape
  no_popup "$1's list"
}

for wm in openbox icewm; do
  start_x 192
  start_manager "$wm"
  start_reader "$story/run" velmora
  shot "$wm-dpi-192"
  list_inside "$wm-dpi-192"
  xdotool key F10 Return
  ended "F10, Enter under $wm at 192 pixels per inch"
done

# Xft.dpi 192: Qt scales by 2 itself, so the window is 460 x 280 of its pixels, 920 x 560 of
# the screen's, and nothing is scaled a second time (the list 290 screen pixels, not 580).
start_x 192 192
start_reader "$story/run" velmora
shot xft-192
check_outer 920 560
measured_list=$(list_width xft-192 30)
echo "Xft.dpi 192: list $measured_list wide"
[ $((measured_list - 290)) -ge -2 ] && [ $((measured_list - 290)) -le 2 ] || fail "with Xft.dpi 192 the list is $measured_list wide, not 290"
xdotool key F10 Return
ended "F10, Enter at Xft.dpi 192"
stop_x
echo "screenshots in $shots"
