#!/usr/bin/env bash
# The Windows package as a user gets it, under Wine in Xvfb, in a stock prefix (no registry
# key a user would not have): the zip holds what it should, its texts read in any Notepad, and
# its programs need no DLL of their own and carry the reader's icon; unpacked, velmora-open.exe
# starts the reader on the sample and on a story in a folder with a Japanese name, and the tools
# run from the top folder. The installer, clicked through as a user would, puts the same files in
# place with its Start-menu entries and folder verb, and its last page starts the reader; its
# uninstaller takes away what it installed and nothing a user added or changed.
#   win32/package/package_test.sh WIN64_BUILD_FOLDER
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "$1")
version=$(sed -n 's/^project(velmora VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name="velmora-$version-win64"
zip="$build/package/$name.zip"
installer="$build/package/$name-setup.exe"
probe="$build/tests/win32/velmora-probe.exe"
shots="$build/package/shots"
rm -rf "$shots"
mkdir -p "$shots"
work=$(mktemp -d)
xserver=""
# What the test leaves running ends with it; a server already gone is no failure.
cleanup() {
  if [ -n "${WINEPREFIX:-}" ]; then wineserver -k 2>/dev/null || true; fi
  if [ -n "$xserver" ]; then kill "$xserver" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# What the zip holds, and nothing else; its texts are UTF-8 with a byte-order mark, which
# Notepad reads as such on every Windows whatever its code page, with CR LF line ends.
python3 - "$zip" "$name" <<'EOF' || fail "the zip's contents"
import sys, zipfile
path, top = sys.argv[1:]
package = zipfile.ZipFile(path)
names = sorted(n for n in package.namelist() if not n.endswith("/"))
want = [f"{top}/{n}" for n in ["LICENSE.txt", "README.txt", "licences/gcc.txt", "licences/mingw-w64.txt",
                               "licences/nlohmann-json.txt", "sample/run/README.txt", "sample/text/move/mo_000.txt",
                               "velmora.exe", "velmora-open.exe", "velmora-check.exe", "velmora-play.exe"]]
details = [n for n in names if "/sample/text/detail_m/" in n]
missing = [n for n in want if n not in names]
extra = [n for n in names if n not in want and n not in details]
if missing or extra or not details:
    sys.exit(f"missing {missing}, unexpected {extra}, {len(details)} detail texts")
for text in [n for n in names if n.endswith(".txt") and "/sample/text/" not in n]:
    data = package.read(text)
    if not data.startswith(b"\xef\xbb\xbf"):
        sys.exit(f"{text} has no byte-order mark")
    if b"\r\n" not in data or b"\n" in data.replace(b"\r\n", b"") or b"\r" in data.replace(b"\r\n", b""):
        sys.exit(f"{text}'s line ends are not CR LF")
    data.decode("utf-8")
if "ＭＳ Ｐゴシック" not in package.read(f"{top}/README.txt").decode("utf-8-sig"):
    sys.exit("README.txt does not name the reader's face")
print(f"zip: {len(names)} files, {len(details)} detail texts, its texts UTF-8 with a byte-order mark and CR LF")
EOF
python3 -c "import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])" "$zip" "$work"
unpacked="$work/$name"

# Each program imports only what every Windows has: no DLL travels beside it. The reader and
# the launcher carry the reader's icon, every size of it.
icon_sizes=$(icotool -l "$build/icon/velmora.ico")
for exe in "$unpacked/velmora.exe" "$unpacked/velmora-open.exe" "$unpacked/velmora-play.exe" \
  "$unpacked/velmora-check.exe"; do
  dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'a-z' 'A-Z' | sort | tr '\n' ' ')
  for dll in $dlls; do
    case "$dll" in
      KERNEL32.DLL | USER32.DLL | GDI32.DLL | COMCTL32.DLL | MSVCRT.DLL | ADVAPI32.DLL | SHELL32.DLL | OLE32.DLL) ;;
      *) fail "$(basename "$exe") needs $dll" ;;
    esac
  done
  echo "$(basename "$exe"): $(stat -c %s "$exe") bytes, imports $dlls"
done
for exe in "$unpacked/velmora.exe" "$unpacked/velmora-open.exe"; do
  wrestool -x --type=14 "$exe" >"$work/icon.ico" || fail "$(basename "$exe") has no icon"
  [ "$(icotool -l "$work/icon.ico")" = "$icon_sizes" ] || fail "$(basename "$exe")'s icon: $(icotool -l "$work/icon.ico")"
done
echo "velmora.exe and velmora-open.exe: the reader's icon, $(wc -l <<<"$icon_sizes") sizes"

. tests/win32/wine_x.sh
start_x "$work" 1024x768 96
copy_prefix "$build/wine" "$work/wine"
user_folder="$WINEPREFIX/drive_c/users/$(id -un)"
# The Windows name of a path here, on Wine's drive Z:.
windows() { local path=${1//\//\\}; printf 'Z:%s' "$path"; }

# opened WHAT: waits up to 20 seconds for the reader's window to show the sample's first page.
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
# closed: the reader and everything else of the prefix ended.
closed() { wineserver -k || true; }

(cd "$unpacked" && exec wine velmora-open.exe sample) >/dev/null 2>&1
opened "the unpacked zip's velmora-open.exe on sample"
closed
# A story of one's own, in a folder with a Japanese name, dropped on the launcher: its one
# argument is the folder's Windows name.
story="$work/物語の森/灯台"
mkdir -p "$story"
cp -r sample/text sample/run "$story/"
# Under a window manager with a task bar, whose buttons show the windows' icons.
icewm >/dev/null 2>&1 &
manager=$!
LC_ALL=C.UTF-8 wine "$unpacked/velmora-open.exe" "$(windows "$story")" >/dev/null 2>&1
opened "velmora-open.exe on $(windows "$story")"
[ "$(python3 -c "import json, sys; print(json.load(open(sys.argv[1]))['memo']['text'][:9])" "$work/state.json")" = "霧の濃い港町に、夕" ] ||
  fail "the reader shows another story"
import -window root "$shots/own-story-task-bar.png"
closed
kill "$manager"
wait "$manager" 2>/dev/null || true

first=$(cd "$unpacked" && printf '1\n' | wine velmora-play.exe -C 'sample\run' --json | head -n 1)
grep -q '"move":"000"' <<<"$first" || fail "velmora-play.exe: $first"
(cd "$unpacked" && wine velmora-check.exe -C 'sample\run' --no-explore >/dev/null) || fail "velmora-check.exe on the sample"
echo "the tools: velmora-play.exe plays the sample, velmora-check.exe finds no error"

[ -f "$installer" ] || { echo "Windows package test: passed (no installer to try)"; exit 0; }
installed="$user_folder/AppData/Local/Programs/Velmora"
menu="$user_folder/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Velmora"
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Velmora'
folder_verb='HKCU\Software\Classes\Directory\shell\Velmora.OpenStory'

# Clicked through: Enter on the folder page installs; once installed, the last page offers to
# run the reader, ticked, and Enter there finishes and starts it on the sample.
wine "$installer" >/dev/null 2>&1 &
for _ in $(seq 100); do xdotool search --name "^Velmora $version\$" >/dev/null 2>&1 && break; sleep 0.2; done
import -window root "$shots/installer-folder.png"
xdotool key Return
for _ in $(seq 300); do wine reg query "$uninstall_key" /v UninstallString >/dev/null 2>&1 && break; sleep 0.2; done
wine reg query "$uninstall_key" /v UninstallString >/dev/null 2>&1 || fail "the installer did not finish"
import -window root "$shots/installer-last-page.png"
# The last page may take a moment to come after the files: Enter until the reader answers.
for _ in $(seq 10); do
  xdotool key Return
  for _ in $(seq 10); do wine "$probe" state >/dev/null 2>&1 && break 2; sleep 0.2; done
done
opened "the installer's last page"
import -window root "$shots/installer-run.png"
closed

for link in Velmora.lnk "Velmora - Open a Story.lnk" README.lnk "Velmora folder.lnk" "Uninstall Velmora.lnk"; do
  [ -f "$menu/$link" ] || fail "no Start-menu entry $link"
done
[ -f "$installed/velmora.exe" ] && [ -f "$installed/velmora-open.exe" ] && [ -f "$installed/sample/run/README.txt" ] ||
  fail "the installer's files"
# The entry, as a click on it starts it.
wine start /unix "$menu/Velmora.lnk" >/dev/null 2>&1
opened "the Start-menu entry"
closed
# A folder's menu offers "read as a story": its command, with the folder for %1.
command=$(wine reg query "$folder_verb\\command" /ve | tr -d '\r' | sed -n 's/.*REG_SZ *//p')
[[ $command =~ ^\"(.*velmora-open\.exe)\"\ \"%1\"$ ]] || fail "the folder verb's command: $command"
LC_ALL=C.UTF-8 wine "${BASH_REMATCH[1]}" "$(windows "$story")" >/dev/null 2>&1
opened "the folder verb on $(windows "$story")"
closed
echo "installer: installed by its pages, started from its last page, its Start-menu entry and its folder verb"

# What the user adds or changes under the install folder is theirs: the uninstaller leaves it,
# and the folders that hold it, and takes away everything else it installed.
printf 'my notes\r\n' >"$installed/sample/notes.txt"
printf 'an edit\r\n' >>"$installed/sample/text/detail_m/dm_000.txt"
wine "$installed/uninstall.exe" /S
wineserver -w
[ -f "$installed/sample/notes.txt" ] || fail "the uninstaller removed the user's notes.txt"
tail -c 9 "$installed/sample/text/detail_m/dm_000.txt" | grep -q 'an edit' || fail "the uninstaller removed an edited sample file"
left=$(cd "$installed" && find . -mindepth 1 | sort | tr '\n' ' ')
[ "$left" = "./sample ./sample/notes.txt ./sample/text ./sample/text/detail_m ./sample/text/detail_m/dm_000.txt " ] ||
  fail "after the uninstaller, the install folder holds: $left"
[ ! -e "$menu" ] || fail "the uninstaller left the Start menu's Velmora folder: $(ls "$menu")"
for key in "$uninstall_key" "$folder_verb" 'HKCU\Software\Classes\Applications\velmora-open.exe'; do
  ! wine reg query "$key" >/dev/null 2>&1 || fail "the uninstaller left $key"
done
echo "uninstaller: the user's notes.txt and edited dm_000.txt stay, nothing installed is left"
# With nothing of the user's, nothing at all is left.
rm -rf "$installed"
wine "$installer" /S
wineserver -w
wine "$installed/uninstall.exe" /S
wineserver -w
[ ! -e "$installed" ] || fail "the uninstaller left $(cd "$installed" && find . | tr '\n' ' ')"
echo "uninstaller: an untouched install leaves no folder behind"
echo "Windows package test: passed"
