#!/bin/sh
# Runs a Windows program under Wine with an X server and a Wine prefix of its
# own (a copy of the build's prefix BASE), so that programs with windows run
# side by side without sharing a desktop. The prefix is as Wine makes it, with
# no font linked or put in another's place, so the tests see what a reader
# sees there; with VELMORA_DESIGN_FACE=1 "ＭＳ Ｐゴシック" is there too, as on a
# Windows with Japanese fonts, drawn by the Japanese face installed here.
#   in_x.sh BASE PROGRAM.exe [ARGUMENTS...]
set -eu
base=$1
shift
work=$(mktemp -d)
xserver=""
cleanup() {
  WINEPREFIX="$work/wine" wineserver -k 2>/dev/null || true
  [ -n "$xserver" ] && kill "$xserver" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

. "$(dirname "$0")/wine_x.sh"
start_x "$work" 1024x768 96
copy_prefix "$base" "$work/wine"
[ "${VELMORA_DESIGN_FACE:-0}" = 1 ] && provide_face "ＭＳ Ｐゴシック"
wine "$@"
