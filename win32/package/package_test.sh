#!/usr/bin/env bash
# The Windows package as a user gets it, under Wine in Xvfb: the zip holds what it should
# and programs that need no DLL of their own; unpacked, velmora.exe started in the sample's
# run/ folder opens on the sample, and the tools run from the top folder. The installer, run
# silently, puts the same files in place with a Start-menu entry that starts the reader in
# the sample's run/ folder, and its uninstaller takes them away again.
#   win32/package/package_test.sh WIN64_BUILD_FOLDER
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "$1")
version=$(sed -n 's/^project(velmora VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name="velmora-$version-win64"
zip="$build/package/$name.zip"
installer="$build/package/$name-setup.exe"
probe="$build/tests/win32/velmora-probe.exe"
work=$(mktemp -d)
xserver=""
cleanup() {
  [ -n "${WINEPREFIX:-}" ] && wineserver -k 2>/dev/null
  [ -n "$xserver" ] && kill "$xserver" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# What the zip holds, and nothing else.
python3 - "$zip" "$name" <<'EOF' || fail "the zip's contents"
import sys, zipfile
path, top = sys.argv[1:]
names = sorted(n for n in zipfile.ZipFile(path).namelist() if not n.endswith("/"))
want = [f"{top}/{n}" for n in ["LICENSE.txt", "README.txt", "licences/gcc.txt", "licences/mingw-w64.txt",
                               "licences/nlohmann-json.txt", "sample/run/README", "sample/run/velmora.exe",
                               "sample/text/move/mo_000.txt", "velmora-check.exe", "velmora-play.exe"]]
details = [n for n in names if "/sample/text/detail_m/" in n]
missing = [n for n in want if n not in names]
extra = [n for n in names if n not in want and n not in details]
if missing or extra or not details:
    sys.exit(f"missing {missing}, unexpected {extra}, {len(details)} detail texts")
text = zipfile.ZipFile(path).read(f"{top}/README.txt")
if b"\r\n" not in text or b"\n" in text.replace(b"\r\n", b""):
    sys.exit("README.txt's line ends are not CR LF")
print(f"zip: {len(names)} files, {len(details)} detail texts")
EOF
python3 -c "import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])" "$zip" "$work"
unpacked="$work/$name"

# Each program imports only what every Windows has: no DLL travels beside it.
for exe in "$unpacked/sample/run/velmora.exe" "$unpacked/velmora-play.exe" "$unpacked/velmora-check.exe"; do
  dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'a-z' 'A-Z' | sort | tr '\n' ' ')
  for dll in $dlls; do
    case "$dll" in
      KERNEL32.DLL | USER32.DLL | GDI32.DLL | COMCTL32.DLL | MSVCRT.DLL | ADVAPI32.DLL | SHELL32.DLL) ;;
      *) fail "$(basename "$exe") needs $dll" ;;
    esac
  done
  echo "$(basename "$exe"): $(stat -c %s "$exe") bytes, imports $dlls"
done

. tests/win32/wine_x.sh
start_x "$work" 1024x768 96
copy_prefix "$build/wine" "$work/wine"
provide_face "Yu Gothic UI"

# state WHAT: waits up to 20 seconds for the reader's window to show the sample's first page.
opened() {
  for _ in $(seq 100); do
    if wine "$probe" state >"$work/state.json" 2>/dev/null &&
      python3 -c "import json, sys; s = json.load(open(sys.argv[1])); sys.exit(s['caption'] != 'velmora' or '灯台' not in s['memo']['text'])" "$work/state.json"; then
      echo "$1: the reader opened on the sample"
      return 0
    fi
    sleep 0.2
  done
  fail "$1: no window on the sample's first page"
}

(cd "$unpacked/sample/run" && exec wine velmora.exe) >/dev/null 2>&1 &
opened "the unpacked zip"
wineserver -k || true

first=$(cd "$unpacked" && printf '1\n' | wine velmora-play.exe -C 'sample\run' --json | head -n 1)
grep -q '"move":"000"' <<<"$first" || fail "velmora-play.exe: $first"
(cd "$unpacked" && wine velmora-check.exe -C 'sample\run' --no-explore >/dev/null) || fail "velmora-check.exe on the sample"
echo "the tools: velmora-play.exe plays the sample, velmora-check.exe finds no error"

if [ -f "$installer" ]; then
  wine "$installer" /S
  installed="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/Programs/Velmora"
  [ -f "$installed/sample/run/velmora.exe" ] && [ -f "$installed/velmora-check.exe" ] || fail "the installer's files"
  link="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Velmora/Velmora.lnk"
  [ -f "$link" ] || fail "no Start-menu entry"
  # The entry, as a click on it starts it: the reader must find the sample from where it starts.
  wine start /unix "$link" >/dev/null 2>&1
  opened "the Start-menu entry"
  wineserver -k || true
  wine "$installed/uninstall.exe" /S
  for _ in $(seq 50); do [ -e "$installed/velmora-check.exe" ] || break; sleep 0.2; done
  [ ! -e "$installed/sample" ] && [ ! -e "$link" ] || fail "the uninstaller left files"
  echo "installer: installed, started from the Start menu, uninstalled"
fi
echo "Windows package test: passed"
