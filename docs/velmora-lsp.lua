-- Velmora stories in Neovim (0.7 or later): the files read and written as
-- CP932, velmora-lsp checking them as you type, and "Play from here".
-- Load it from your init.lua:  dofile('/usr/share/doc/velmora/velmora-lsp.lua')
-- or copy it there. Set vim.g.velmora_lsp to the server's path if it is not
-- on your PATH.
local story_files = { '*/text/move/mo_000.txt', '*/text/detail_m/dm_*.txt' }
local group = vim.api.nvim_create_augroup('velmora', { clear = true })

-- Read these files as CP932 alone. 'fileformats' stays "unix,dos", so a file
-- with a lone LF shows it and the server sees the bytes the reader reads.
local saved
vim.api.nvim_create_autocmd('BufReadPre', {
  group = group, pattern = story_files,
  callback = function() saved = vim.o.fileencodings; vim.o.fileencodings = 'cp932' end,
})
-- A file with bytes that are not CP932 (a byte-order mark saved in front of
-- the text, a damaged byte) fails that reading, and Neovim would read it
-- with each such byte made '?', losing it at the next save: read it again as
-- CP932 keeping those bytes as they are, for the server to show and fix.
vim.api.nvim_create_autocmd('BufReadPost', {
  group = group, pattern = story_files, nested = true,
  callback = function(args)
    if saved then vim.o.fileencodings = saved; saved = nil end
    if vim.bo[args.buf].fileencoding ~= 'cp932' then
      vim.cmd('edit! ++enc=cp932 ++bad=keep')
      -- The failed reading made it read-only; now every byte is kept, and a
      -- save that cannot write one back as CP932 is refused (E513).
      vim.bo[args.buf].readonly = vim.fn.filewritable(args.file) ~= 1
    end
  end,
})

-- "Play from here": the screen a record's move shows, as the reader would
-- see it coming there, in a window of its own below.
local function show_screen(result)
  local buf = vim.api.nvim_create_buf(false, true)
  local text = result.shown:gsub('\r\n', '\n'):gsub('\r', '\n')
  local lines = vim.split(text, '\n', { plain = true })
  if lines[#lines] == '' then table.remove(lines) end
  vim.api.nvim_buf_set_lines(buf, 0, -1, false, lines)
  vim.api.nvim_buf_set_name(buf, 'velmora://play/' .. buf .. '/' .. result.move)
  vim.bo[buf].modifiable = false
  vim.bo[buf].bufhidden = 'wipe'
  vim.cmd('botright split')
  vim.api.nvim_win_set_buf(0, buf)
end

local function play(command, ctx)
  local c = vim.lsp.get_client_by_id(ctx.client_id)
  if not c then return end
  c.request('workspace/executeCommand', { command = command.command, arguments = command.arguments },
    function(err, result)
      if err then return vim.notify('velmora-lsp: ' .. err.message, vim.log.levels.ERROR) end
      show_screen(result)
    end, ctx.bufnr)
end

-- The play pane: a playthrough the server keeps for the story, played again
-- after every change of the text, shown in a window of its own below. In it,
-- 1 to 9 and 0 take that entry of the screen it ends on, Enter takes the entry
-- under the cursor (or goes back to the step under it), Backspace goes back one
-- choice, = agrees on the way as it goes now, and q closes it.
local client
local pane = {}

local function pane_window()
  for _, win in ipairs(vim.api.nvim_list_wins()) do
    if vim.api.nvim_win_get_buf(win) == pane.buf then return win end
  end
end

local pane_do

-- The story of the current file, or the pane's from the pane itself.
local function story_uri()
  if pane.buf and vim.api.nvim_get_current_buf() == pane.buf then return pane.uri end
  return vim.uri_from_bufnr(0)
end

local function pane_show(result)
  if result.closed then
    if pane.buf and vim.api.nvim_buf_is_valid(pane.buf) then vim.api.nvim_buf_delete(pane.buf, { force = true }) end
    pane = {}
    return
  end
  pane.result, pane.uri = result, result.uri
  if not (pane.buf and vim.api.nvim_buf_is_valid(pane.buf)) then
    pane.buf = vim.api.nvim_create_buf(false, true)
    vim.api.nvim_buf_set_name(pane.buf, 'velmora://pane')
    vim.bo[pane.buf].bufhidden = 'hide'
    local function map(key, action)
      vim.keymap.set('n', key, action, { buffer = pane.buf, nowait = true, silent = true })
    end
    for n = 1, 10 do map(tostring(n % 10), function() pane_do({ action = 'choose', entry = n }) end) end
    map('<CR>', function()
      local line, r = vim.api.nvim_win_get_cursor(0)[1] - 1, pane.result
      if r.entry_line ~= vim.NIL and line >= r.entry_line then
        pane_do({ action = 'choose', entry = line - r.entry_line + 1 })
      elseif line >= r.step_line and line < r.step_line + #r.steps then
        pane_do({ action = 'back', step = line - r.step_line })
      end
    end)
    map('<BS>', function() pane_do({ action = 'back' }) end)
    map('=', function() pane_do({ action = 'agree' }) end)
    map('q', function() pane_do({ action = 'close' }) end)
  end
  local lines = vim.split(result.shown, '\n', { plain = true })
  if lines[#lines] == '' then table.remove(lines) end
  vim.bo[pane.buf].modifiable = true
  vim.api.nvim_buf_set_lines(pane.buf, 0, -1, false, lines)
  vim.bo[pane.buf].modifiable = false
  if not pane_window() then
    local from = vim.api.nvim_get_current_win()
    vim.cmd('botright split')
    vim.api.nvim_win_set_buf(0, pane.buf)
    vim.api.nvim_set_current_win(from)
  end
end

-- Runs the pane's command on the server, for the pane's story or the current file's.
pane_do = function(argument)
  local c = client and vim.lsp.get_client_by_id(client)
  if not c then return vim.notify('velmora-lsp is not running') end
  argument.uri = argument.uri or pane.uri or story_uri()
  c.request('workspace/executeCommand', { command = 'velmora.playthrough', arguments = { argument } },
    function(err, result)
      if err then return vim.notify('velmora-lsp: ' .. err.message, vim.log.levels.ERROR) end
      pane_show(result)
    end)
end

-- :VelmoraPlay opens the pane at the story's start-up, :VelmoraPlay here at the
-- record under the cursor; :VelmoraPlaySave NAME and :VelmoraPlayLoad NAME keep
-- it as NAME.choices and NAME.jsonl, which velmora-play --expect replays.
vim.api.nvim_create_user_command('VelmoraPlay', function(opts)
  local argument = { action = 'open', uri = story_uri() }
  if opts.args == 'here' then argument.line = vim.api.nvim_win_get_cursor(0)[1] - 1 end
  pane_do(argument)
end, { nargs = '?', complete = function() return { 'here' } end })
vim.api.nvim_create_user_command('VelmoraPlaySave', function(opts)
  pane_do({ action = 'save', path = vim.fn.fnamemodify(opts.args, ':p') })
end, { nargs = 1, complete = 'file' })
vim.api.nvim_create_user_command('VelmoraPlayLoad', function(opts)
  pane_do({ action = 'load', path = vim.fn.fnamemodify(opts.args, ':p'), uri = story_uri() })
end, { nargs = 1, complete = 'file' })

-- :VelmoraMap: velmora-map's page of the story in the browser, following the
-- cursor and drawn again on each save. Neovim serves it itself on 127.0.0.1,
-- under a path no other page can guess: a page that frames the map and hears,
-- by server-sent events, which move the cursor is on and when the map is new.
-- Set vim.g.velmora_map to velmora-map's path and vim.g.velmora_browser to the
-- browser's (xdg-open by default).
local map = { listeners = {} }
local map_host = [[<!DOCTYPE html><html><head><meta charset="utf-8"><title>velmora-map</title></head>
<body style="margin:0"><iframe id="map" src="map.html" style="border:0;width:100vw;height:100vh"></iframe>
<script>
const frame = document.getElementById('map');
let line = null;
const select = () => { if (line !== null) frame.contentWindow.postMessage({ type: 'velmora.select', line }, '*'); };
frame.addEventListener('load', select);
const events = new EventSource('events');
events.addEventListener('select', (e) => { line = Number(e.data); select(); });
events.addEventListener('redraw', () => { frame.src = 'map.html?' + Date.now(); });
</script></body></html>]]

local function map_send(event, data)
  for c in pairs(map.listeners) do
    if c:is_closing() then map.listeners[c] = nil else c:write('event: ' .. event .. '\ndata: ' .. data .. '\n\n') end
  end
end

local function map_answer(c, request)
  local path = request:match('^GET (%S+)') or ''
  local prefix = '/' .. map.token .. '/'
  local name = path:sub(1, #prefix) == prefix and path:sub(#prefix + 1):gsub('%?.*', '') or nil
  local function reply(status, kind, body)
    c:write('HTTP/1.1 ' .. status .. '\r\nContent-Type: ' .. kind .. '\r\nContent-Length: ' .. #body ..
            '\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n' .. body, function() c:close() end)
  end
  if name == '' then return reply('200 OK', 'text/html; charset=utf-8', map_host) end
  if name == 'map.html' then
    local f = io.open(map.file, 'rb')
    if not f then return reply('404 Not Found', 'text/plain', 'not drawn yet') end
    local body = f:read('*a'); f:close()
    return reply('200 OK', 'text/html; charset=utf-8', body)
  end
  if name == 'events' then
    c:write('HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n\r\n')
    map.listeners[c] = true
    if map.line then c:write('event: select\ndata: ' .. map.line .. '\n\n') end
    return
  end
  reply('404 Not Found', 'text/plain', 'no such page')
end

local function map_serve()
  map.server = vim.loop.new_tcp()
  map.server:bind('127.0.0.1', 0)
  map.server:listen(16, function()
    local c = vim.loop.new_tcp()
    map.server:accept(c)
    local request = ''
    c:read_start(function(_, chunk)
      if not chunk then map.listeners[c] = nil; if not c:is_closing() then c:close() end; return end
      request = request .. chunk
      if request:find('\r\n\r\n', 1, true) and not request:find('^answered') then
        map_answer(c, request)
        request = 'answered'
      end
    end)
  end)
  map.token = vim.fn.sha256(tostring(vim.loop.hrtime()) .. vim.fn.getpid() .. math.random()):sub(1, 32)
  map.url = 'http://127.0.0.1:' .. map.server:getsockname().port .. '/' .. map.token .. '/'
end

local function map_draw()
  vim.fn.jobstart({ vim.g.velmora_map or 'velmora-map', '-C', map.folder, '--format', 'html', '-o', map.file }, {
    stderr_buffered = true,
    on_stderr = function(_, lines) map.why = table.concat(lines, '\n') end,
    on_exit = function(_, code)
      if code ~= 0 then return vim.notify('velmora-map: ' .. (map.why or code), vim.log.levels.ERROR) end
      map_send('redraw', '')
    end,
  })
end

-- Asks the server which move the cursor is on; `draw` starts the map there.
local function map_follow(draw)
  local c = client and vim.lsp.get_client_by_id(client)
  if not c or not map.server then return end
  local argument = { uri = vim.uri_from_bufnr(0), line = vim.api.nvim_win_get_cursor(0)[1] - 1 }
  c.request('workspace/executeCommand', { command = 'velmora.recordAt', arguments = { argument } }, function(err, at)
    if err or not at then return end
    if draw then
      map.folder = at.folder
      map_draw()
    end
    if at.line ~= vim.NIL and at.line ~= map.line then
      map.line = at.line
      map_send('select', tostring(at.line))
    end
  end)
end

vim.api.nvim_create_user_command('VelmoraMap', function()
  if not map.server then
    map_serve()
    map.file = vim.fn.tempname() .. '-map.html'
    vim.api.nvim_create_autocmd('CursorMoved', { group = group, pattern = story_files, callback = function() map_follow(false) end })
    vim.api.nvim_create_autocmd('BufWritePost', { group = group, pattern = story_files, callback = map_draw })
  end
  map_follow(true)
  vim.fn.jobstart({ vim.g.velmora_browser or 'xdg-open', map.url }, { detach = true })
end, {})

-- One server for every story: it finds each one from the file opened.
vim.api.nvim_create_autocmd({ 'BufReadPost', 'BufNewFile' }, {
  group = group, pattern = story_files,
  callback = function(args)
    -- A file read again as CP932 above is attached by that reading.
    if vim.bo[args.buf].fileencoding ~= 'cp932' and args.event == 'BufReadPost' then return end
    if not client or not vim.lsp.get_client_by_id(client) then
      client = vim.lsp.start_client({
        name = 'velmora-lsp',
        cmd = { vim.g.velmora_lsp or 'velmora-lsp' },
        root_dir = vim.fn.fnamemodify(args.file, ':p:h'),
        commands = { ['velmora.playFromHere'] = play },
        handlers = { ['velmora/playthrough'] = function(_, result) pane_show(result) end },
        -- The lenses follow the text as it is typed and the exploration after each save.
        on_attach = function(_, bufnr)
          vim.api.nvim_create_autocmd({ 'BufEnter', 'InsertLeave', 'BufWritePost', 'DiagnosticChanged' }, {
            group = group, buffer = bufnr,
            callback = function()
              if vim.api.nvim_get_current_buf() == bufnr then vim.lsp.codelens.refresh() end
            end,
          })
          vim.lsp.codelens.refresh()
        end,
      })
    end
    vim.lsp.buf_attach_client(args.buf, client)
  end,
})

-- :VelmoraPlayHere plays the record under the cursor, as its lens does
-- (vim.lsp.codelens.run() runs the lens of the cursor's line).
vim.api.nvim_create_user_command('VelmoraPlayHere', function()
  if not client or not vim.lsp.get_client_by_id(client) then return vim.notify('velmora-lsp is not running') end
  local line = vim.api.nvim_win_get_cursor(0)[1] - 1
  play({ command = 'velmora.playFromHere', arguments = { { uri = vim.uri_from_bufnr(0), line = line } } },
       { client_id = client, bufnr = vim.api.nvim_get_current_buf() })
end, {})
