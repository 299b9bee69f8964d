#!/bin/sh
# Inside a clean Debian root: installs the package with apt as a user would, then starts
# each program on the installed sample.
#   installed_test.sh PATH_TO_DEB
set -eu
export DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8
sample=/usr/share/velmora/sample/run
xserver="" reader=""
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# Nothing may outlive the test: mmdebstrap waits for every process of its hooks.
trap 'for p in $reader $xserver; do kill "$p" 2>/dev/null || true; done' EXIT

apt-get update -qq
# No recommends: what the package depends on must be enough.
apt-get install -y -qq --no-install-recommends "$1" >/tmp/install.log || { cat /tmp/install.log; fail "apt-get install"; }
echo "installed: $(dpkg-query -W -f='${Package} ${Version} ${Status}' velmora)"

# Every library of every program and of Qt's X11 plugin is there, before anything else is added.
grep -qx "Exec=/usr/bin/velmora-open $sample" /usr/share/applications/velmora.desktop ||
  fail "the menu entry does not start velmora-open on the sample: $(grep Exec= /usr/share/applications/velmora.desktop)"
# Offered for a folder by "Open with", never any folder's default: it lists no type of its own.
grep -qx 'Exec=/usr/bin/velmora-open %f' /usr/share/applications/velmora-open.desktop ||
  fail "velmora-open's entry takes no folder: $(grep Exec= /usr/share/applications/velmora-open.desktop)"
! grep -q '^MimeType=' /usr/share/applications/velmora-open.desktop || fail "velmora-open's entry claims a type"
for object in /usr/games/velmora /usr/bin/velmora-open /usr/bin/velmora-play /usr/bin/velmora-check /usr/bin/velmora-map \
  /usr/bin/velmora-lsp /usr/bin/velmora-publish \
  /usr/lib/*/qt6/plugins/platforms/libqxcb.so; do
  if ldd "$object" | grep 'not found'; then fail "$object misses a library"; fi
done

velmora-check -C "$sample" >/tmp/check.txt || fail "velmora-check exited $?: $(cat /tmp/check.txt)"
echo "velmora-check: $(tail -n 1 /tmp/check.txt)"
velmora-map -C "$sample" --explored --format svg -o /tmp/map.svg || fail "velmora-map exited $?"
grep -q '<svg' /tmp/map.svg || fail "velmora-map wrote no SVG"
echo "velmora-map: $(wc -c </tmp/map.svg) bytes of SVG"
printf '1\n' | velmora-play -C "$sample" >/tmp/play.txt || fail "velmora-play exited $?"
grep -q '扉を開けようとする' /tmp/play.txt || fail "velmora-play did not reach the lighthouse: $(cat /tmp/play.txt)"
echo "velmora-play: took choice 1"
# The language server answers an editor's first request and ends cleanly.
frame() { printf 'Content-Length: %d\r\n\r\n%s' "${#1}" "$1"; }
{ frame '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{}}'
  frame '{"jsonrpc":"2.0","id":2,"method":"shutdown"}'
  frame '{"jsonrpc":"2.0","method":"exit"}'; } | velmora-lsp >/tmp/lsp.txt || fail "velmora-lsp exited $?"
grep -q '"name":"velmora-lsp"' /tmp/lsp.txt || fail "velmora-lsp did not answer initialize: $(cat /tmp/lsp.txt)"
echo "velmora-lsp: $(velmora-lsp --version)"
# The page's runtime is installed: the installed velmora-publish finds it by itself.
velmora-publish -C "$sample" -o /tmp/sample.html 2>/tmp/publish.txt || fail "velmora-publish exited $?: $(cat /tmp/publish.txt)"
grep -q 'wasm-unsafe-eval' /tmp/sample.html || fail "velmora-publish wrote no page: $(cat /tmp/publish.txt)"
cmp -s /tmp/sample.html /usr/share/velmora/sample/sample.html || fail "the installed sample page is not the one the installed tools make"
echo "velmora-publish: $(wc -c </tmp/sample.html) bytes of page, as installed"

# The reader, in an X server installed only now, on the sample as the menu entry starts it.
apt-get install -y -qq --no-install-recommends xvfb xauth xdotool >/tmp/install-x.log || { cat /tmp/install-x.log; fail "installing Xvfb"; }
# A free display of Xvfb's own choosing: the root shares the machine's abstract X sockets, so a
# display number fixed here could reach another X server's windows.
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 >/tmp/xvfb.log 2>&1 3>/tmp/display &
xserver=$!
for _ in $(seq 100); do [ -s /tmp/display ] && break; sleep 0.05; done
[ -s /tmp/display ] || fail "Xvfb did not start: $(cat /tmp/xvfb.log)"
DISPLAY=":$(head -n 1 /tmp/display)"
export DISPLAY
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done
# The menu entry's command, from elsewhere: velmora-open finds the reader installed beside it
# (a root shell has no /usr/games on its PATH) and becomes it in the sample's working folder.
cd /
/usr/bin/velmora-open "$sample" >/tmp/reader.log 2>&1 &
reader=$!
window=""
for _ in $(seq 200); do
  for w in $(xdotool search --onlyvisible --name '^velmora$' 2>/dev/null); do
    [ "$(xdotool getwindowname "$w")" = velmora ] && window=$w
  done
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || fail "the reader opened no window: $(cat /tmp/reader.log)"
for w in $(xdotool search --onlyvisible --name '^velmora$' 2>/dev/null); do
  [ "$(xdotool getwindowname "$w")" = Velmora ] && fail "the reader showed an error box"
done
[ "$(readlink /proc/$reader/cwd)" = "$sample" ] || fail "the reader runs in $(readlink /proc/$reader/cwd)"
echo "velmora: window $window open on the sample, started by velmora-open"
# "file", "end..." from the keyboard ends it with status 0.
xdotool key F10 Return
for _ in $(seq 100); do kill -0 "$reader" 2>/dev/null || break; sleep 0.1; done
kill -0 "$reader" 2>/dev/null && fail "the reader is still running after F10, Enter"
status=0
wait "$reader" || status=$?
[ "$status" -eq 0 ] || fail "the reader ended with status $status: $(cat /tmp/reader.log)"
reader=""
echo "velmora: ended with status 0"
