#!/bin/sh
# Makes the Wine prefix PREFIX that a build's Windows programs run in, once,
# and marks it made with STAMP: no crash dialog (a test that fails must end,
# not wait for a click).
#   wine-prefix.sh PREFIX STAMP
set -eu
prefix=$1
stamp=$2
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine wineboot --init
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null
wineserver -w
touch "$stamp"
