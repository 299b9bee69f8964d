#!/bin/sh
# Runs a Windows program under Wine in the prefix PREFIX (made on first use),
# quietly, with the program's exit status.
#   wine-run.sh PREFIX PROGRAM.exe [ARGUMENTS...]
set -eu
export WINEPREFIX="$1"
shift
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko installer: the programs need neither.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
exec wine "$@"
