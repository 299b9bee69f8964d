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
      })
    end
    vim.lsp.buf_attach_client(args.buf, client)
  end,
})
