-- Run by lsp_nvim_test.sh inside `nvim --headless` on a move table saved with
-- a UTF-8 byte-order mark in front of its CP932 text: the set-up keeps the
-- mark's bytes, the server shows it, and its quick fix applied and saved
-- leaves the file as it was without the mark.
local failures = {}
local function check(ok, what) if not ok then table.insert(failures, what) end end
local function finish()
  local out = io.open(vim.env.VELMORA_NVIM_RESULT, 'w')
  out:write(#failures == 0 and 'ok\n' or table.concat(failures, '\n') .. '\n')
  out:close()
  vim.cmd(#failures == 0 and 'qall!' or 'cquit!')
end

local function codes()
  local found = {}
  for _, d in ipairs(vim.diagnostic.get(0)) do found[d.code] = d end
  return found
end

check(vim.bo.fileencoding == 'cp932', 'fileencoding is ' .. vim.bo.fileencoding)
check(vim.api.nvim_buf_get_lines(0, 0, 1, false)[1]:find('北へ', 1, true) ~= nil, 'line 1 is not decoded')
local got = vim.wait(15000, function() return codes()['byte-order-mark'] ~= nil end, 50)
check(got, 'no byte-order-mark diagnostic: ' .. vim.inspect(vim.diagnostic.get(0)))
if not got then return finish() end
check(codes()['byte-order-mark'].lnum == 0 and codes()['byte-order-mark'].col == 0, 'the mark is not at 1:1')

local params = vim.lsp.util.make_range_params()
params.range = { start = { line = 0, character = 0 }, ['end'] = { line = 0, character = 0 } }
params.context = { diagnostics = {} }
local replies = vim.lsp.buf_request_sync(0, 'textDocument/codeAction', params, 10000) or {}
local fix
for _, reply in pairs(replies) do
  for _, action in ipairs(reply.result or {}) do
    if action.title == 'Remove the byte-order mark' then fix = action end
  end
end
check(fix ~= nil, 'no fix for the mark: ' .. vim.inspect(replies))
if not fix then return finish() end
vim.lsp.util.apply_workspace_edit(fix.edit, 'utf-16')
check(vim.wait(15000, function() return codes()['byte-order-mark'] == nil end, 50),
      'the mark is still found: ' .. vim.inspect(vim.diagnostic.get(0)))
vim.cmd('write')
local function slurp(path)
  local file = io.open(path, 'rb')
  local bytes = file:read('*a')
  file:close()
  return bytes
end
local bytes = slurp(vim.api.nvim_buf_get_name(0))
check(bytes == slurp(vim.env.VELMORA_NVIM_FIXED), 'the file saved is ' .. vim.inspect(bytes))
finish()
