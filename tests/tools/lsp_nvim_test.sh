#!/usr/bin/env bash
# Neovim as the client: opens a story's move table through the set-up in
# docs/velmora-lsp.lua and checks what it holds (lsp_nvim_test.lua).
# Usage: lsp_nvim_test.sh VELMORA_LSP SOURCE_DIR
set -euo pipefail
server=$1
source_dir=$2
if ! command -v nvim >/dev/null; then
  echo "nvim is not installed (./dev installs it)"
  exit 1
fi
story=$(mktemp -d)
trap 'rm -rf "$story"' EXIT
mkdir -p "$story/text/move" "$story/text/detail_m" "$story/run"
# 北へ in CP932; 009 has no record, and line 3 has no "mend".
printf '000,,000,,Go,001,none,001,mend\r\n001,,001,,Back,000,none,000,\x96\x6b\x82\xd6,009,none,009,mend\r\n002,,000,,Wait\r\n001,,001,,Back,000,none,000,mend\r\n' \
  >"$story/text/move/mo_000.txt"
printf 'hall\r\n' >"$story/text/detail_m/dm_000.txt"
printf 'north\r\n' >"$story/text/detail_m/dm_001.txt"
export VELMORA_NVIM_RESULT="$story/result"
export HOME="$story"  # no user configuration or state
status=0
timeout 60 nvim --headless -u NONE -i NONE -n \
  --cmd "let g:velmora_lsp = '$server'" \
  -c "luafile $source_dir/docs/velmora-lsp.lua" \
  -c "edit $story/text/move/mo_000.txt" \
  -c "luafile $source_dir/tests/tools/lsp_nvim_test.lua" </dev/null >"$story/nvim.log" 2>&1 || status=$?
cat "$story/result" 2>/dev/null || { echo "Neovim wrote no result (status $status)"; cat "$story/nvim.log"; }
[ "$status" -eq 0 ] && [ "$(cat "$story/result")" = ok ]
