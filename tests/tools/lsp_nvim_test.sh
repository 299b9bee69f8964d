#!/usr/bin/env bash
# Neovim as the client: opens a story's move table through the set-up in
# docs/velmora-lsp.lua and checks what it holds (lsp_nvim_test.lua), and a
# table saved with a byte-order mark, whose fix it applies (lsp_nvim_bom_test.lua), and
# the play pane, whose saved playthrough velmora-play then replays (lsp_nvim_pane_test.lua),
# and :VelmoraMap's page as a browser is served it (lsp_nvim_map_test.lua).
# Usage: lsp_nvim_test.sh VELMORA_LSP SOURCE_DIR VELMORA_PLAY VELMORA_MAP
set -euo pipefail
server=$1
source_dir=$2
player=$3
mapper=$4
if ! command -v nvim >/dev/null; then
  echo "nvim is not installed (./dev installs it)"
  exit 1
fi
story=$(mktemp -d)
trap 'rm -rf "$story"' EXIT
export HOME="$story"  # no user configuration or state

# Runs Neovim on the table TABLE (bytes, as printf writes them) of a story of
# its own with the script LUA; fails unless LUA wrote "ok".
run() {
  local name=$1 table=$2 lua=$3
  local root="$story/$name"
  mkdir -p "$root/text/move" "$root/text/detail_m" "$root/run"
  printf "$table" >"$root/text/move/mo_000.txt"
  printf 'hall\r\n' >"$root/text/detail_m/dm_000.txt"
  printf 'north\r\n' >"$root/text/detail_m/dm_001.txt"
  export VELMORA_NVIM_RESULT="$root/result"
  local status=0
  timeout 60 nvim --headless -u NONE -i NONE -n \
    --cmd "let g:velmora_lsp = '$server'" --cmd "let g:velmora_map = '$mapper'" \
    --cmd "let g:velmora_browser = '$story/browser'" \
    -c "luafile $source_dir/docs/velmora-lsp.lua" \
    -c "edit $root/text/move/mo_000.txt" \
    -c "luafile $source_dir/tests/tools/$lua" </dev/null >"$root/nvim.log" 2>&1 || status=$?
  echo "$name: $(cat "$root/result" 2>/dev/null || echo "Neovim wrote no result (status $status)")"
  [ -f "$root/result" ] || cat "$root/nvim.log"
  [ "$status" -eq 0 ] && [ "$(cat "$root/result")" = ok ]
}

failed=0
# 北へ in CP932; 009 has no record, and line 3 has no "mend".
run table '000,,000,,Go,001,none,001,mend\r\n001,,001,,Back,000,none,000,\x96\x6b\x82\xd6,009,none,009,mend\r\n002,,000,,Wait\r\n001,,001,,Back,000,none,000,mend\r\n' \
  lsp_nvim_test.lua || failed=1
# The play pane on the same table; the playthrough it saves replays as velmora-play's own.
export VELMORA_NVIM_SAVED="$story/pane/playthroughs/go"
mkdir -p "$story/pane/playthroughs"
if run pane '000,,000,,Go,001,none,001,mend\r\n001,,001,,Back,000,none,000,mend\r\n002,,000,,Wait,000,none,000,mend\r\n' \
  lsp_nvim_pane_test.lua; then
  replayed=$("$player" -C "$story/pane/run" --strict --expect "$story/pane/playthroughs") || failed=1
  echo "pane: velmora-play --expect: $replayed"
  [ "$replayed" = "1 passed, 0 failed" ] || failed=1
else
  failed=1
fi
# :VelmoraMap, the browser stood in for by a script that keeps the address it is given.
export VELMORA_NVIM_URL="$story/map-url"
printf '#!/bin/sh\necho "$1" >"$VELMORA_NVIM_URL"\n' >"$story/browser"
chmod +x "$story/browser"
run map '000,,000,,Go,001,none,001,mend\r\n001,,001,,Back,000,none,000,mend\r\n002,,000,,Wait,000,none,000,mend\r\n001,,001,,Back,000,none,000,mend\r\n' \
  lsp_nvim_map_test.lua || failed=1
# A table saved with a UTF-8 byte-order mark in front, and what it is without.
fixed='000,,000,,\x96\x6b\x82\xd6,001,none,001,mend\r\n001,,001,,Back,000,none,000,mend\r\n'
printf "$fixed" >"$story/fixed"
export VELMORA_NVIM_FIXED="$story/fixed"
run bom "\xef\xbb\xbf$fixed" lsp_nvim_bom_test.lua || failed=1
exit $failed
