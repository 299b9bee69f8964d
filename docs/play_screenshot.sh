#!/usr/bin/env bash
# Makes docs/images/nvim-play-from-here.png: Neovim in an xterm under Xvfb on
# the sample story, set up as docs/velmora-lsp.lua says, with "Play from here"
# run on move 001 once the key (event 001) has been bought, as its lens offers.
# Needs xvfb, xterm, imagemagick, neovim and fonts-ipafont-gothic.
# Usage: docs/play_screenshot.sh BUILD_DIR [DISPLAY_NUMBER]
set -euo pipefail
cd "$(dirname "$0")/.."
server="$PWD/$1/tools/lsp/velmora-lsp"
display=:${2:-143}
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
cp -r sample/text sample/run "$work/"
table="$work/text/move/mo_000.txt"
# Once the exploration has run, the lens of line 2 that has event 001 ended.
cat >"$work/play.lua" <<'LUA'
vim.defer_fn(function()
  vim.lsp.codelens.refresh()
  vim.defer_fn(function()
    for _, lens in ipairs(vim.lsp.codelens.get(0)) do
      local args = lens.command and lens.command.arguments[1]
      if lens.range.start.line == 1 and args.events and args.events[1] == '001' then
        vim.lsp.get_client_by_id(next(vim.lsp.buf_get_clients(0))).commands[lens.command.command](
          lens.command, { client_id = next(vim.lsp.buf_get_clients(0)), bufnr = 0 })
        return
      end
    end
  end, 800)
end, 2000)
LUA
Xvfb "$display" -screen 0 1100x600x24 -nolisten tcp &
sleep 1
DISPLAY=$display HOME="$work" xterm -geometry 120x28+0+0 -fa 'DejaVu Sans Mono' -fd 'IPAGothic' -fs 10 \
  -bg '#fdf6e3' -fg '#202020' \
  -e nvim -u NONE -i NONE -n --cmd "let g:velmora_lsp = '$server'" --cmd 'set nowrap' \
     -c "luafile docs/velmora-lsp.lua" -c "edit $table" -c 'call cursor(2, 1)' -c "luafile $work/play.lua" &
sleep 6
mkdir -p docs/images
DISPLAY=$display import -window root -trim docs/images/nvim-play-from-here.png
echo "wrote docs/images/nvim-play-from-here.png"
