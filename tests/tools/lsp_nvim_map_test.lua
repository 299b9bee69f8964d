-- Run by lsp_nvim_test.sh inside `nvim --headless` on a story's move table: :VelmoraMap's
-- page as a browser asks for it from the address Neovim hands the browser, the move under
-- the cursor told to it as the cursor moves, and a new map told after a save.
local failures = {}
local function check(ok, what) if not ok then table.insert(failures, what) end end
check(vim.wait(15000, function() return #vim.diagnostic.get(0) > 0 end, 50), 'no diagnostics arrived')

vim.cmd('VelmoraMap')
local url
check(vim.wait(10000, function()
  local f = io.open(vim.env.VELMORA_NVIM_URL)
  if f then url = f:read('*l'); f:close() end
  return url ~= nil
end, 50), 'the browser was never started')
local port, prefix = (url or ''):match('^http://127%.0%.0%.1:(%d+)(/%x+/)$')
check(port ~= nil, 'the address is ' .. tostring(url))

-- What a browser's request for `path` is answered, as it comes.
local function get(path)
  local got = { text = '' }
  local c = vim.loop.new_tcp()
  c:connect('127.0.0.1', tonumber(port), function()
    c:write('GET ' .. path .. ' HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n')
    c:read_start(function(_, chunk) if chunk then got.text = got.text .. chunk else c:close() end end)
  end)
  return got
end
-- Waits until `text` is in the answer `times` times (once by default).
local function answered(got, text, what, times)
  local function count()
    local n, at = 0, 1
    while true do
      local found = got.text:find(text, at, true)
      if not found then return n end
      n, at = n + 1, found + #text
    end
  end
  check(vim.wait(10000, function() return count() >= (times or 1) end, 20), what .. ': ' .. vim.inspect(got.text))
end

if port then
  local events = get(prefix .. 'events')
  answered(get(prefix), 'EventSource', 'the host page')
  -- The page is told once velmora-map has drawn the map.
  answered(events, 'event: redraw\n', 'the first drawing')
  answered(get(prefix .. 'map.html'), '<meta name="generator" content="velmora-map">', 'the map')
  answered(get('/' .. string.rep('0', 32) .. '/map.html'), '404 Not Found', 'another path')
  answered(events, 'event: select\ndata: 1\n', 'the start')
  -- Line 2 is a record of 001, whose last record, line 4, is the move the map shows.
  vim.api.nvim_win_set_cursor(0, { 2, 0 })
  vim.api.nvim_exec_autocmds('CursorMoved', {})
  answered(events, 'event: select\ndata: 4\n', 'the cursor on line 2')
  vim.cmd('write')
  answered(events, 'event: redraw\n', 'the save', 2)
end

local out = io.open(vim.env.VELMORA_NVIM_RESULT, 'w')
out:write(#failures == 0 and 'ok\n' or table.concat(failures, '\n') .. '\n')
out:close()
vim.cmd(#failures == 0 and 'qall!' or 'cquit!')
