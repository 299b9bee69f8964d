-- Run by lsp_nvim_test.sh inside `nvim --headless` on a story's move table:
-- the diagnostics Neovim holds, where its go-to-definition lands, and the
-- screen "Play from here" shows.
local failures = {}
local function check(ok, what) if not ok then table.insert(failures, what) end end

local got = vim.wait(15000, function() return #vim.diagnostic.get(0) > 0 end, 50)
check(got, 'no diagnostics arrived')
local codes = {}
for _, d in ipairs(vim.diagnostic.get(0)) do codes[d.code .. '@' .. d.lnum .. ':' .. d.col] = d.message end
-- Line 2's entry 2 leads to 009, which no record has: Neovim counts columns in UTF-8 bytes.
check(codes['no-record@1:35'] ~= nil, 'no no-record finding at 2:36: ' .. vim.inspect(codes))
check(codes['missing-mend@2:14'] ~= nil, 'no missing-mend finding at 3:15: ' .. vim.inspect(codes))

-- The buffer holds the text decoded from CP932.
check(vim.bo.fileencoding == 'cp932', 'fileencoding is ' .. vim.bo.fileencoding)
check(vim.api.nvim_buf_get_lines(0, 1, 2, false)[1]:find('北へ', 1, true) ~= nil, 'line 2 is not decoded')

-- Go to definition on line 1's target 001: the last record of 001, line 4.
vim.api.nvim_win_set_cursor(0, { 1, 13 })
vim.lsp.buf.definition()
local moved = vim.wait(10000, function() return vim.api.nvim_win_get_cursor(0)[1] ~= 1 end, 50)
check(moved and vim.api.nvim_win_get_cursor(0)[1] == 4,
      'definition went to ' .. vim.inspect(vim.api.nvim_win_get_cursor(0)))

-- Play from here: the lens on the record 001 shows (line 4) opens its screen below.
local table_buf = vim.api.nvim_get_current_buf()
vim.lsp.codelens.refresh()
local lensed = vim.wait(10000, function()
  for _, lens in ipairs(vim.lsp.codelens.get(table_buf)) do
    if lens.range.start.line == 3 and lens.command then return true end
  end
  return false
end, 50)
check(lensed, 'no lens on line 4: ' .. vim.inspect(vim.lsp.codelens.get(table_buf)))
local function screen_shown()
  local found
  vim.wait(10000, function()
    for _, buf in ipairs(vim.api.nvim_list_bufs()) do
      if vim.api.nvim_buf_get_name(buf):find('velmora://play/', 1, true) then found = buf end
    end
    return found ~= nil
  end, 50)
  if not found then return nil end
  local lines = vim.api.nvim_buf_get_lines(found, 0, -1, false)
  vim.api.nvim_buf_delete(found, { force = true })
  vim.api.nvim_set_current_buf(table_buf)
  return table.concat(lines, '\n')
end
vim.api.nvim_win_set_cursor(0, { 4, 0 })
vim.lsp.codelens.run()
local shown = screen_shown() or ''
check(shown:find('north', 1, true) ~= nil and shown:find('1. Back → 000 (line 1)', 1, true) ~= nil,
      'the lens showed ' .. vim.inspect(shown))
-- :VelmoraPlayHere does the same for the record under the cursor: 000's hall.
vim.api.nvim_win_set_cursor(0, { 1, 0 })
vim.cmd('VelmoraPlayHere')
shown = screen_shown() or ''
check(shown:find('hall', 1, true) ~= nil and shown:find('1. Go → 001 (line 4)', 1, true) ~= nil,
      ':VelmoraPlayHere showed ' .. vim.inspect(shown))

local out = io.open(vim.env.VELMORA_NVIM_RESULT, 'w')
out:write(#failures == 0 and 'ok\n' or table.concat(failures, '\n') .. '\n')
out:close()
vim.cmd(#failures == 0 and 'qall!' or 'cquit!')
