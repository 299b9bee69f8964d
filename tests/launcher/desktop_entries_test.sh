#!/usr/bin/env bash
# The two menu entries as a desktop installs and runs them, for install prefixes that a
# command line would split or expand: valid, each started by GIO as a menu or a file
# manager starts it (velmora-open on a story folder, the reader's entry on the sample),
# and, in an XDG environment with no file manager, no folder's default application.
#   desktop_entries_test.sh VELMORA_OPEN SAMPLE_FOLDER VELMORA_DESKTOP_ENTRIES_CMAKE
set -euo pipefail
launcher=$1 sample=$(realpath "$2") entries=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# started WANT: waits for the stand-in reader that GIO started, in the background, to say
# where it runs, and requires it to be WANT.
started() {
  for _ in $(seq 600); do [ -s "$work/started" ] && break; sleep 0.05; done
  [ "$(cat "$work/started" 2>/dev/null)" = "$1 0" ] || fail "the reader started as '$(cat "$work/started" 2>/dev/null)', not in $1"
  rm -f "$work/started"
}

for name in "my games" "Tom's \$tories & (more)"; do
  prefix="$work/$name"
  apps="$prefix/share/applications"
  mkdir -p "$prefix/bin" "$prefix/games" "$prefix/share/velmora/sample" "$work/home"
  cp "$launcher" "$prefix/bin/velmora-open"
  printf '#!/bin/sh\necho "$PWD $#" >"%s/started"\n' "$work" >"$prefix/games/velmora"
  chmod +x "$prefix/games/velmora"
  cp -r "$sample/text" "$sample/run" "$prefix/share/velmora/sample/"
  cmake -DPREFIX="$prefix" -DBINDIR=bin -DDATADIR=share -DOUTPUT_DIR="$apps" -P "$entries"
  grep '^Exec=' "$apps/velmora.desktop" "$apps/velmora-open.desktop"
  desktop-file-validate "$apps/velmora.desktop" "$apps/velmora-open.desktop" || fail "the entries for '$name' are not valid"
  update-desktop-database "$apps"

  # A desktop of nothing but these entries: no file manager, no defaults, no desktop named.
  clean=(env -i "PATH=$PATH" "HOME=$work/home" "XDG_DATA_HOME=$work/home/.local/share"
    "XDG_CONFIG_HOME=$work/home/.config" "XDG_CONFIG_DIRS=$work/etc/xdg" "XDG_DATA_DIRS=$prefix/share")
  default=$("${clean[@]}" xdg-mime query default inode/directory)
  [ -z "$default" ] || fail "with '$name', xdg-mime opens every folder with $default"
  gio_default=$("${clean[@]}" gio mime inode/directory 2>&1 || true)
  ! grep -q velmora <<<"$gio_default" || fail "with '$name', GIO has velmora for folders: $gio_default"

  # A file manager's "Open with" hands the folder to velmora-open's entry.
  "${clean[@]}" gio launch "$apps/velmora-open.desktop" "$sample"
  started "$sample/run"
  "${clean[@]}" gio launch "$apps/velmora.desktop"
  started "$(realpath "$prefix/share/velmora/sample/run")"
  echo "prefix '$name': both entries start the reader where they should; folders have no default"
done
echo "desktop entries test: passed"
