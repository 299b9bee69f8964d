-- Run by lsp_nvim_test.sh inside `nvim --headless` on a story's move table:
-- the diagnostics Neovim holds, and where its go-to-definition lands.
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

local out = io.open(vim.env.VELMORA_NVIM_RESULT, 'w')
out:write(#failures == 0 and 'ok\n' or table.concat(failures, '\n') .. '\n')
out:close()
vim.cmd(#failures == 0 and 'qall!' or 'cquit!')
