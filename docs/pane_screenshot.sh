#!/usr/bin/env bash
# Makes docs/images/nvim-play-pane.png: Neovim in an xterm under Xvfb on the sample story,
# set up as docs/velmora-lsp.lua says, with the play pane open below the table: five choices
# made in it (the key bought, then the lighthouse's door), then an unsaved edit that makes
# buying the key end no event, which the pane tells at the choice it first changes.
# Needs xvfb, xterm, imagemagick, neovim and fonts-ipafont-gothic.
# Usage: docs/pane_screenshot.sh BUILD_DIR [DISPLAY_NUMBER]
set -euo pipefail
cd "$(dirname "$0")/.."
server="$PWD/$1/tools/lsp/velmora-lsp"
display=:${2:-144}
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
cp -r sample/text sample/run "$work/"
table="$work/text/move/mo_000.txt"
cat >"$work/pane.lua" <<'LUA'
local function after(ms, f) vim.defer_fn(f, ms) end
local table_win = vim.api.nvim_get_current_win()
local function in_pane(keys)
  for _, win in ipairs(vim.api.nvim_list_wins()) do
    if vim.api.nvim_buf_get_name(vim.api.nvim_win_get_buf(win)):find('velmora://pane', 1, true) then
      vim.api.nvim_set_current_win(win)
      vim.api.nvim_feedkeys(keys, 'x', false)
    end
  end
  vim.api.nvim_set_current_win(table_win)
end
after(1500, function()
  vim.cmd('VelmoraPlay')
  local keys = { '2', '1', '1', '2', '1' }
  local function next_key(k)
    if k > #keys then
      -- Buying the key (line 6) ends no event any more: unsaved.
      after(400, function()
        local line = vim.api.nvim_buf_get_lines(0, 5, 6, false)[1]
        vim.api.nvim_buf_set_lines(0, 5, 6, false, { (line:gsub('001e', 'none')) })
        vim.api.nvim_win_set_cursor(0, { 6, 0 })
      end)
      return
    end
    after(300, function() in_pane(keys[k]); next_key(k + 1) end)
  end
  next_key(1)
end)
LUA
Xvfb "$display" -screen 0 1100x720x24 -nolisten tcp &
sleep 1
DISPLAY=$display HOME="$work" xterm -geometry 110x40+0+0 -fa 'DejaVu Sans Mono' -fd 'IPAGothic' -fs 10 \
  -bg '#fdf6e3' -fg '#202020' \
  -e nvim -u NONE -i NONE -n --cmd "let g:velmora_lsp = '$server'" --cmd 'set nowrap' \
     -c "luafile docs/velmora-lsp.lua" -c "edit $table" -c "luafile $work/pane.lua" &
sleep 7
mkdir -p docs/images
DISPLAY=$display import -window root -trim docs/images/nvim-play-pane.png
echo "wrote docs/images/nvim-play-pane.png"
