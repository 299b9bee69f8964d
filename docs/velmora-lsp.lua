-- Velmora stories in Neovim (0.7 or later): the files read and written as
-- CP932, and velmora-lsp checking them as you type.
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
vim.api.nvim_create_autocmd('BufReadPost', {
  group = group, pattern = story_files,
  callback = function() if saved then vim.o.fileencodings = saved; saved = nil end end,
})

-- One server for every story: it finds each one from the file opened.
local client
vim.api.nvim_create_autocmd({ 'BufReadPost', 'BufNewFile' }, {
  group = group, pattern = story_files,
  callback = function(args)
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
