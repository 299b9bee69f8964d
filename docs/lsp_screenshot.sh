#!/usr/bin/env bash
# Makes docs/images/nvim-velmora-lsp.png: Neovim in an xterm under Xvfb, on a
# copy of the sample story with two mistakes planted, set up as docs/velmora-lsp.lua
# says. Needs xvfb, xterm, imagemagick, neovim and fonts-ipafont-gothic.
# Usage: docs/lsp_screenshot.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
server="$PWD/$1/tools/lsp/velmora-lsp"
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
cp -r sample/text sample/run "$work/"
table="$work/text/move/mo_000.txt"
# Entry 2 of move 001 leads to 040, which no record has, and move 003 loses its "mend".
iconv -f cp932 -t utf-8 "$table" | sed -e '2s/,港へ戻る,000,/,港へ戻る,040,/' -e '4s/,mend\r$/\r/' |
  iconv -f utf-8 -t cp932 >"$work/table" && mv "$work/table" "$table"
Xvfb :97 -screen 0 1100x400x24 -nolisten tcp &
sleep 1
# The move table's lines are long: show the first records, and the finding
# under the cursor in Neovim's float, as an author sees it on pausing there.
DISPLAY=:97 HOME="$work" xterm -geometry 120x18+0+0 -fa 'DejaVu Sans Mono' -fd 'IPAGothic' -fs 10 \
  -bg '#fdf6e3' -fg '#202020' \
  -e nvim -u NONE -i NONE -n --cmd "let g:velmora_lsp = '$server'" --cmd 'set nowrap' \
     -c "luafile docs/velmora-lsp.lua" -c "edit $table" -c 'call cursor(2, 50)' \
     -c 'lua vim.defer_fn(function() vim.diagnostic.open_float() end, 2500)' &
sleep 5
mkdir -p docs/images
DISPLAY=:97 import -window root -trim docs/images/nvim-velmora-lsp.png
echo "wrote docs/images/nvim-velmora-lsp.png"
