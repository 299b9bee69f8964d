-- Run by lsp_nvim_test.sh inside `nvim --headless` on a story's move table: the play
-- pane opened, a choice taken in it, an unsaved edit told in it and the playthrough saved.
local failures = {}
local function check(ok, what) if not ok then table.insert(failures, what) end end
local table_buf = vim.api.nvim_get_current_buf()
check(vim.wait(15000, function() return #vim.diagnostic.get(0) > 0 end, 50), 'no diagnostics arrived')

local function pane_buf()
  for _, buf in ipairs(vim.api.nvim_list_bufs()) do
    if vim.api.nvim_buf_get_name(buf):find('velmora://pane', 1, true) then return buf end
  end
end
local function pane_text()
  local buf = pane_buf()
  return buf and table.concat(vim.api.nvim_buf_get_lines(buf, 0, -1, false), '\n') or ''
end
-- Waits until the pane shows `text`; false, noting what it showed, if it never does.
local function shows(text, what)
  local ok = vim.wait(10000, function() return pane_text():find(text, 1, true) ~= nil end, 50)
  check(ok, what .. ': the pane shows ' .. vim.inspect(pane_text()))
  return ok
end

vim.cmd('VelmoraPlay')
shows('  0. start-up → 000', ':VelmoraPlay')
-- The pane opens below and leaves the cursor in the table.
check(vim.api.nvim_get_current_buf() == table_buf, 'the cursor left the table')
for _, win in ipairs(vim.api.nvim_list_wins()) do
  if vim.api.nvim_win_get_buf(win) == pane_buf() then vim.api.nvim_set_current_win(win) end
end
vim.api.nvim_feedkeys('1', 'x', false)
shows('  1. 1 Go → 001', 'the key 1 in the pane')

-- An unsaved edit that sends Go elsewhere is told at choice 1, and undone, is gone.
vim.api.nvim_set_current_buf(table_buf)
local first = vim.api.nvim_buf_get_lines(table_buf, 0, 1, false)[1]
vim.api.nvim_buf_set_lines(table_buf, 0, 1, false, { (first:gsub('Go,001', 'Go,002')) })
shows("! choice 1 ('Go') now leads to 002, it led to 001", 'the edit')
vim.api.nvim_buf_set_lines(table_buf, 0, 1, false, { first })
shows('As agreed: every choice goes the way it went.', 'the edit undone')

vim.cmd('VelmoraPlaySave ' .. vim.env.VELMORA_NVIM_SAVED)
shows(', saved as ' .. vim.env.VELMORA_NVIM_SAVED, ':VelmoraPlaySave')

local out = io.open(vim.env.VELMORA_NVIM_RESULT, 'w')
out:write(#failures == 0 and 'ok\n' or table.concat(failures, '\n') .. '\n')
out:close()
vim.cmd(#failures == 0 and 'qall!' or 'cquit!')
