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

-- One server for every story: it finds each one from the file opened.
local client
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
