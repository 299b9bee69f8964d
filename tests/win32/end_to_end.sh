#!/usr/bin/env bash
# velmora.exe under Wine in Xvfb, driven and measured as a reader would: in a
# Wine desktop with a task bar, the sample story opened from its run/ folder,
# picks by keyboard and mouse, "full event!!" and the error boxes, the layout
# at a 500 x 300 client area, "file" > "end...", at 96 and at 192 pixels per
# inch. The window is read from outside by velmora-probe.exe; the screen is
# shot at each step.
#   end_to_end.sh VELMORA_EXE PROBE_EXE SAMPLE_FOLDER WINE_PREFIX [SHOTS_FOLDER]
set -euo pipefail

exe=$1
probe=$2
sample=$3
base=$4
shots=${5:-$PWD/end_to_end_shots}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$shots"
work=$(mktemp -d)
xserver="" reader=""

cleanup() {
  [ -n "$reader" ] && kill "$reader" 2>/dev/null
  [ -n "${WINEPREFIX:-}" ] && wineserver -k 2>/dev/null
  [ -n "$xserver" ] && kill "$xserver" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/state.json" ] && { echo "last state:" >&2; cat "$work/state.json" >&2; }
  exit 1
}

. "$here/wine_x.sh"
start_x "$work" 1024x768 96
# A prefix as Wine makes it: no font linked or put in another's place.
copy_prefix "$base" "$work/wine"
# Every program of the prefix in one Wine desktop named "shell", which has a task bar.
wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d shell /f >/dev/null
wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v shell /d 1024x768 /f >/dev/null

# The stories: the sample as shipped, velmora.exe in its run/ folder; one of ten
# entries whose tenth records event 11, past the table; and two with none.
cp -r "$sample" "$work/sample"
cp "$exe" "$work/sample/run/velmora.exe"
ten="$work/ten"
mkdir -p "$ten/text/move" "$ten/text/detail_m" "$ten/run" "$work/no_folder/run" "$work/no_table/text/move" \
  "$work/no_table/run"
{
  printf '000,,000,,'
  for i in 1 2 3 4 5 6 7 8 9; do printf 'choice %d,001,none,001,' "$i"; done
  printf 'far,001,011e,001,mend\r\n001,,001,,back,000,none,000,mend\r\n'
} >"$ten/text/move/mo_000.txt"
printf 'Ten ways on.\r\n' >"$ten/text/detail_m/dm_000.txt"
printf 'One.\r\n' >"$ten/text/detail_m/dm_001.txt"

# state: the reader's windows into state.json; false when there is no main window.
state() { wine "$probe" state >"$work/state.json" 2>/dev/null; }

# holds EXPR: the Python expression EXPR holds of the state `s`.
holds() {
  python3 - "$work/state.json" "$1" <<'EOF'
import json, sys
s = json.load(open(sys.argv[1]))
sys.exit(0 if eval(sys.argv[2]) else 1)
EOF
}

# expect EXPR WHAT: waits up to 20 seconds for EXPR to hold.
expect() {
  for _ in $(seq 100); do
    state && holds "$1" && return 0
    sleep 0.2
  done
  fail "$2"
}

shot() { import -window root "$shots/$1.png"; }

# list_pixels FILE: the closed list as the screen shows it now, cut from a shot.
list_pixels() {
  state
  import -window root -crop "$(at "s['list']['rect'][2], s['list']['rect'][3], s['origin'][0] + s['list']['rect'][0], s['origin'][1] + s['list']['rect'][1]" |
    awk '{ printf "%dx%d+%d+%d", $1, $2, $3, $4 }')" +repage "$1"
}

# key KEYS...: typed on the Wine desktop (the X focus follows the pointer,
# which is over it), which passes them to the focused window.
key() {
  xdotool key --delay 80 "$@"
  sleep 0.3
}

# click X Y: the left button at screen position X, Y.
click() {
  xdotool mousemove --sync "$1" "$2" click 1
  sleep 0.3
}

# at EXPR: the integers "X Y" that the Python expression EXPR gives of the state.
at() { python3 -c "import json; s = json.load(open('$work/state.json')); print(*($1))"; }

# start_reader FOLDER: the reader in FOLDER, as a double-click there starts it.
start_reader() {
  (cd "$1" && exec wine "$work/sample/run/velmora.exe") >"$work/reader.log" 2>&1 &
  reader=$!
}

# ended WHAT: the reader ends within ten seconds, with status 0.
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

# end_by_menu: "file", then "end...", with the mouse: "file" stands at the
# left of the menu bar, just above the client area; "end..." is the first
# item of the menu it opens.
end_by_menu() {
  state || fail "no window to end"
  click $(at "s['origin'][0] + 12, s['origin'][1] - 6")
  expect "s['menu'] is not None" "the file menu did not open"
  shot "$1-menu"
  click $(at "s['menu'][0] + s['menu'][2] // 2, s['menu'][1] + 10")
  ended "$1: file > end..."
}

# The detail text move ID shows and the names of its entries, as the table has them.
model() {
  python3 - "$1" "$2" <<'EOF'
import json, sys
root, move = sys.argv[1:]
lines = open(f"{root}/text/move/mo_000.txt", "rb").read().split(b"\r\n")
record = [l for l in lines if l.split(b",")[0] == move.encode()][-1].split(b",")
detail = open(f"{root}/text/detail_m/dm_{record[2].decode()}.txt", "rb").read()
text = "".join(l.decode("cp932") + "\r\n" for l in detail.split(b"\r\n")[:-1 if detail.endswith(b"\r\n") else None])
names = []
for i in range(10):
    name = record[4 + 4 * i]
    if name == b"mend":
        break
    names.append(name.decode("cp932"))
print(json.dumps({"text": text, "items": names}))
EOF
}

# shows FOLDER MOVE WHAT: the window shows move MOVE of the story at FOLDER, with no selection.
shows() {
  local m
  m=$(model "$1" "$2")
  expect "s['memo']['text'] == $m['text'] and s['list']['items'] == $m['items'] and s['list']['selected'] == -1" "$3"
}

# opened FOLDER WHAT: the reader opened on move 000 of FOLDER, in front with the text area focused.
opened() {
  shows "$1" 000 "$2"
  expect "s['active'] and s['focus'] == 'memo'" "$2: the window is not in front with the text area focused"
}

# --- The sample at 96 pixels per inch -------------------------------------
start_reader "$work/sample/run"
expect "s['caption'] == 'velmora'" "no window titled velmora: $(cat "$work/reader.log")"
opened "$work/sample" "the sample on move 000"
holds "s['owner_caption'] == 'Velmora' and not s['system_menu']" || fail "the task bar's title or the border icons"
holds "s['outer'][2:] == [460, 280]" || fail "outer size $(at "s['outer'][2:]"), not 460 x 280"
holds "abs(2 * s['outer'][0] + 460 - s['screen'][0]) <= 1 and abs(2 * s['outer'][1] + 280 - s['screen'][1]) <= 1" ||
  fail "the window is not centred"
holds "s['memo']['rect'] == [5, 5, s['client'][0] - 10, s['client'][1] - 35]" || fail "the text area's layout"
holds "s['list']['rect'][:2] == [5, s['client'][1] - 25] and s['list']['rect'][2] == 145" || fail "the list's layout"
shot sample-96
echo "sample at 96 dpi: $(at "s['outer']") outer, client $(at "s['client']")"

# Tab reaches the list; Down on the closed list takes entry 1.
key Tab
expect "s['focus'] == 'list'" "Tab did not reach the list"
first=$(python3 -c "
import sys
lines = open('$work/sample/text/move/mo_000.txt', 'rb').read().split(b'\\r\\n')
print([l for l in lines if l.split(b',')[0] == b'000'][-1].split(b',')[5].decode())")
key Down
shows "$work/sample" "$first" "Down on the closed list did not take entry 1 (move $first)"
shot sample-after-down
echo "Down on the closed list: move $first"
# F10 or Alt alone opens the menu bar's "file" for the keyboard, from the list too, and
# Down its menu; Esc twice closes them.
for opener in F10 alt; do
  key "$opener"
  key Down
  expect "s['menu'] is not None" "$opener and Down did not open the file menu"
  shot "sample-$opener"
  key Escape
  key Escape
  expect "s['menu'] is None" "Esc did not close the file menu"
done
end_by_menu sample-96

# --- Ten entries: the open list's 8 rows, "full event!!" --------------------
start_reader "$ten/run"
opened "$ten" "the ten-entry story"
click $(at "s['origin'][0] + 30, s['origin'][1] + s['list']['rect'][1] + s['list']['rect'][3] // 2")
expect "s['list']['dropped']" "a click did not open the list"
holds "abs(s['list']['drop'][3] - 8 * 12) <= 4" || fail "the open list is $(at "s['list']['drop'][3]") pixels high, not 8 rows"
shot ten-open-list
# Its second row, by the mouse.
click $(at "s['list']['drop'][0] + 20, s['list']['drop'][1] + 12 + 6")
shows "$ten" 001 "a click on the second row did not take it"
key Down
shows "$ten" 000 "back did not go back"
click $(at "s['origin'][0] + 30, s['origin'][1] + s['list']['rect'][1] + s['list']['rect'][3] // 2")
expect "s['list']['dropped']" "a click did not open the list again"
# The wheel over the open list scrolls it to its tenth row, the last shown.
xdotool mousemove --sync $(at "s['list']['drop'][0] + 20, s['list']['drop'][1] + s['list']['drop'][3] // 2")
xdotool click --repeat 3 --delay 100 5
click $(at "s['list']['drop'][0] + 20, s['list']['drop'][1] + s['list']['drop'][3] - 8")
expect "len(s['boxes']) == 1" "no full event!! box"
holds "s['boxes'][0]['caption'] == 'Velmora' and s['boxes'][0]['texts'] == ['full event!!', 'OK'] and s['boxes'][0]['owner'] and not s['enabled']" ||
  fail "the full event!! box"
holds "abs(2 * s['boxes'][0]['rect'][0] + s['boxes'][0]['rect'][2] - s['screen'][0]) <= 1" || fail "the box is not centred"
shot ten-full-event
key Return
shows "$ten" 001 "after full event!!, the move"
holds "s['boxes'] == [] and s['enabled']" || fail "the box stayed"

# --- A 500 x 300 client area --------------------------------------------------
# The list, moved, is drawn at its new place as it was at its old one.
list_pixels "$work/list-before.png"
wine "$probe" client 500 300
expect "s['client'] == [500, 300]" "the client area is not 500 x 300"
holds "s['memo']['rect'] == [5, 5, 490, 265] and s['list']['rect'][:2] == [5, 275]" ||
  fail "the layout at 500 x 300: $(at "s['memo']['rect'], s['list']['rect']")"
for _ in $(seq 25); do
  list_pixels "$work/list-after.png"
  compare -metric AE "$work/list-before.png" "$work/list-after.png" null: 2>/dev/null && break
  sleep 0.2
done
shot ten-500x300
compare -metric AE "$work/list-before.png" "$work/list-after.png" null: 2>/dev/null ||
  fail "the list moved is not drawn as before (see ten-500x300.png)"
echo "500 x 300: text area $(at "s['memo']['rect']"), list at $(at "s['list']['rect'][:2]")"
end_by_menu ten

# --- The error boxes of the start -------------------------------------------
for case in "no_folder:不正なﾌｧｲﾙ名です." "no_table:ﾌｧｲﾙが見つかりません."; do
  folder=${case%%:*} text=${case#*:}
  start_reader "$work/$folder/run"
  expect "len(s['boxes']) == 1 and s['boxes'][0]['caption'] == 'Velmora' and '$text' in s['boxes'][0]['texts']" \
    "no error box '$text' for $folder"
  holds "s['boxes'][0]['owner'] and not s['enabled']" || fail "the error box is not the window's"
  shot "error-$folder"
  key Return
  expect "s['boxes'] == [] and s['memo']['text'] == 'Memo_desktop' and s['list']['items'] == []" \
    "after the error box, the window as FormCreate left it"
  end_by_menu "error-$folder"
done

# --- The sample at 192 pixels per inch ----------------------------------------
wineserver -k || true
set_dpi 192
start_reader "$work/sample/run"
opened "$work/sample" "the sample at 192 dpi"
holds "s['outer'][2:] == [460, 280] and s['list']['rect'][2] == 290" ||
  fail "at 192 dpi: outer $(at "s['outer'][2:]"), list $(at "s['list']['rect']")"
holds "s['memo']['rect'] == [10, 10, s['client'][0] - 20, s['client'][1] - 70] and s['list']['rect'][:2] == [10, s['client'][1] - 50] and s['list']['rect'][1] + s['list']['rect'][3] <= s['client'][1]" ||
  fail "the layout at 192 dpi: $(at "s['memo']['rect'], s['list']['rect'], s['client']")"
shot sample-192
echo "sample at 192 dpi: list $(at "s['list']['rect']")"
end_by_menu sample-192

# A name's first letter on the list takes it: "far", whose event is past the
# table. The box is drawn at the screen's size too: its button twice the design's.
start_reader "$ten/run"
opened "$ten" "the ten-entry story at 192 dpi"
key Tab
key f
expect "len(s['boxes']) == 1" "f on the list did not take far: no full event!! box"
holds "s['boxes'][0]['caption'] == 'Velmora' and s['boxes'][0]['texts'] == ['full event!!', 'OK'] and s['boxes'][0]['owner']" ||
  fail "the full event!! box at 192 dpi"
holds "s['boxes'][0]['rect'][2] >= 2 * 75 + 2 * 24 and abs(2 * s['boxes'][0]['rect'][0] + s['boxes'][0]['rect'][2] - s['screen'][0]) <= 1" ||
  fail "the box at 192 dpi is $(at "s['boxes'][0]['rect']"): not grown or not centred"
shot ten-192-full-event
key Return
shows "$ten" 001 "after full event!! at 192 dpi, the move"
end_by_menu ten-192

echo "end to end: passed"
