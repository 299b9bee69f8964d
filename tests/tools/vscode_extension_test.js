// The VS Code extension (editors/vscode/extension.js) without VS Code: its `vscode` module is a
// stand-in that records what the extension asks of the editor, and its language client speaks
// to the real velmora-lsp over pipes, so that the pane and the map are driven as VS Code would
// drive them, against the server's own answers and notifications.
// Usage: node vscode_extension_test.js EXTENSION_DIR VELMORA_LSP VELMORA_MAP
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const childProcess = require('child_process');
const fs = require('fs');
const Module = require('module');
const os = require('os');
const path = require('path');

const [extensionDir, lspPath, mapPath] = process.argv.slice(2).map((p) => path.resolve(p));

// A story of our own: 000 leads on to 001 or 002.
const root = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-vscode-'));
for (const folder of ['text/move', 'text/detail_m', 'run', 'playthroughs']) fs.mkdirSync(path.join(root, folder), { recursive: true });
const table = '000,,000,,North,001,none,001,South,002,none,002,mend\r\n001,,001,,Back,000,none,000,mend\r\n002,,002,,mend\r\n';
const tablePath = path.join(root, 'text/move/mo_000.txt');
fs.writeFileSync(tablePath, table);
for (const id of ['000', '001', '002']) fs.writeFileSync(path.join(root, `text/detail_m/dm_${id}.txt`), `page ${id}\r\n`);
const tableUri = `file://${tablePath}`;

// The language client: JSON-RPC over the server's pipes.
class LanguageClient {
  constructor() { LanguageClient.last = this; this.nextId = 1; this.waiting = new Map(); this.handlers = new Map(); this.buffer = Buffer.alloc(0); }
  start() {
    this.child = childProcess.spawn(lspPath, ['--stdio'], { stdio: ['pipe', 'pipe', 'inherit'] });
    this.child.stdout.on('data', (bytes) => this.read(bytes));
    return this.sendRequest('initialize', { processId: null, capabilities: {} }).then(() => {
      this.sendNotification('initialized', {});
      this.sendNotification('textDocument/didOpen',
        { textDocument: { uri: tableUri, languageId: 'velmora', version: 1, text: table } });
    });
  }
  stop() { this.child.kill(); }
  read(bytes) {
    this.buffer = Buffer.concat([this.buffer, bytes]);
    for (;;) {
      const end = this.buffer.indexOf('\r\n\r\n');
      if (end < 0) return;
      const length = Number(/Content-Length: (\d+)/.exec(this.buffer.subarray(0, end).toString())[1]);
      if (this.buffer.length < end + 4 + length) return;
      const message = JSON.parse(this.buffer.subarray(end + 4, end + 4 + length).toString());
      this.buffer = this.buffer.subarray(end + 4 + length);
      if (message.id !== undefined && this.waiting.has(message.id)) {
        const { resolve, reject } = this.waiting.get(message.id);
        this.waiting.delete(message.id);
        if (message.error) reject(new Error(message.error.message)); else resolve(message.result);
      } else if (message.method && this.handlers.has(message.method)) {
        this.handlers.get(message.method)(message.params);
      }
    }
  }
  send(message) {
    const body = Buffer.from(JSON.stringify({ jsonrpc: '2.0', ...message }));
    this.child.stdin.write(Buffer.concat([Buffer.from(`Content-Length: ${body.length}\r\n\r\n`), body]));
  }
  sendRequest(method, params) {
    const id = this.nextId++;
    return new Promise((resolve, reject) => { this.waiting.set(id, { resolve, reject }); this.send({ id, method, params }); });
  }
  sendNotification(method, params) { this.send({ method, params }); }
  onNotification(method, handler) { this.handlers.set(method, handler); return { dispose() {} }; }
}

// The editor: what the extension registers, opens and posts, as plain records.
const editor = {
  vscode: null,
  commands: {}, panels: [], errors: [], selection: [], saves: [],
  document: { uri: { toString: () => tableUri }, languageId: 'velmora' },
  cursor: 0,
};
function uri(fsPath) { return { fsPath, toString: () => `file://${fsPath}` }; }
function makePanel(viewType) {
  const panel = {
    viewType, posted: [], disposed: false, listeners: [],
    webview: {
      html: '', cspSource: 'vscode-resource:',
      asWebviewUri: (u) => `vscode-resource:${u.fsPath}`,
      postMessage(message) { panel.posted.push(message); panel.listeners.forEach((f) => f(message)); return Promise.resolve(true); },
      onDidReceiveMessage(f) { panel.receive = f; return { dispose() {} }; },
    },
    onDidDispose(f) { panel.onDispose = f; return { dispose() {} }; },
    dispose() { panel.disposed = true; if (panel.onDispose) panel.onDispose(); },
    // The next message posted that `match` accepts.
    next(match) {
      return new Promise((resolve) => {
        const f = (m) => { if (match(m)) { panel.listeners.splice(panel.listeners.indexOf(f), 1); resolve(m); } };
        panel.listeners.push(f);
      });
    },
  };
  editor.panels.push(panel);
  return panel;
}
const savedAs = path.join(root, 'playthroughs', 'north.choices');
editor.vscode = {
  Uri: { joinPath: (base, ...parts) => uri(path.join(base.fsPath, ...parts)), from: (parts) => uri(parts.path) },
  ViewColumn: { Beside: -2 },
  window: {
    get activeTextEditor() { return { document: editor.document, selection: { active: { line: editor.cursor } } }; },
    createWebviewPanel: (viewType) => makePanel(viewType),
    showErrorMessage: (message) => { editor.errors.push(message); },
    showSaveDialog: async () => uri(savedAs),
    showOpenDialog: async () => [uri(savedAs)],
    onDidChangeTextEditorSelection: (f) => { editor.selection.push(f); return { dispose() {} }; },
  },
  workspace: {
    getConfiguration: () => ({ get: (name) => ({ server: lspPath, map: mapPath })[name] }),
    registerTextDocumentContentProvider: () => ({ dispose() {} }),
    onDidSaveTextDocument: (f) => { editor.saves.push(f); return { dispose() {} }; },
  },
  commands: { registerCommand: (name, f) => { editor.commands[name] = f; return { dispose() {} }; } },
};
const load = Module._load;
Module._load = function (request, ...rest) {
  if (request === 'vscode') return editor.vscode;
  if (request === 'vscode-languageclient/node') return { LanguageClient };
  return load.call(this, request, ...rest);
};
const extension = require(path.join(extensionDir, 'extension.js'));
const context = { subscriptions: [], extensionUri: uri(extensionDir), extensionPath: extensionDir };

test('the extension drives the play pane and the map through the server', async (t) => {
  await extension.activate(context);
  t.after(() => { for (const s of context.subscriptions) if (s.dispose) s.dispose(); fs.rmSync(root, { recursive: true, force: true }); });

  await t.test('the pane opens beside the table on the server\'s playthrough', async () => {
    await editor.commands['velmora.playPane']();
    const panel = editor.panels.find((p) => p.viewType === 'velmora.pane');
    assert.ok(panel, 'no pane was opened');
    assert.match(panel.webview.html, /content="default-src 'none'; style-src vscode-resource:; script-src vscode-resource:"/);
    assert.match(panel.webview.html, /src="vscode-resource:[^"]*pane[/\\]pane\.js"/);
    const opened = panel.posted.at(-1);
    assert.strictEqual(opened.type, 'velmora.pane');
    assert.deepStrictEqual(opened.pane.steps.map((s) => s.move), ['000']);
    assert.strictEqual(opened.pane.uri, tableUri);
  });

  const panel = editor.panels.find((p) => p.viewType === 'velmora.pane');
  await t.test('a click in the page takes the entry', async () => {
    await panel.receive({ action: 'choose', entry: 1 });
    assert.deepStrictEqual(panel.posted.at(-1).pane.steps.map((s) => s.move), ['000', '001']);
  });

  await t.test('an unsaved edit reaches the page as the server tells it', async () => {
    const told = panel.next((m) => m.pane && m.pane.divergence !== null);
    LanguageClient.last.sendNotification('textDocument/didChange', {
      textDocument: { uri: tableUri, version: 2 },
      contentChanges: [{ text: table.replace('North,001,none,001', 'North,002,none,002') }],
    });
    const m = await told;
    assert.strictEqual(m.pane.divergence.text, "choice 1 ('North') now leads to 002, it led to 001");
    LanguageClient.last.sendNotification('textDocument/didChange', {
      textDocument: { uri: tableUri, version: 3 }, contentChanges: [{ text: table }],
    });
    await panel.next((m) => m.pane && m.pane.divergence === null);
  });

  await t.test('save goes through the save dialog to velmora-play\'s files', async () => {
    await panel.receive({ action: 'save' });
    assert.deepStrictEqual(editor.errors, []);
    assert.strictEqual(panel.posted.at(-1).pane.saved, savedAs.replace(/\.choices$/, ''));
    assert.ok(fs.readFileSync(savedAs, 'utf8').includes('\n1  # North\n'));
    assert.ok(fs.existsSync(savedAs.replace(/\.choices$/, '.jsonl')));
  });

  await t.test('the map is velmora-map\'s page, following the cursor and drawn again on save', async () => {
    await editor.commands['velmora.map']();
    const map = editor.panels.find((p) => p.viewType === 'velmora.map');
    assert.ok(map, 'no map was opened');
    assert.match(map.webview.html, /<meta name="generator" content="velmora-map">/);
    assert.deepStrictEqual(await map.next((m) => m.type === 'velmora.select'), { type: 'velmora.select', line: 1 });
    editor.cursor = 1;
    const followed = map.next((m) => m.type === 'velmora.select');
    for (const f of editor.selection) f({ textEditor: editor.vscode.window.activeTextEditor });
    assert.deepStrictEqual(await followed, { type: 'velmora.select', line: 2 });
    map.webview.html = '';
    const reselected = map.next((m) => m.type === 'velmora.select');
    for (const f of editor.saves) f(editor.document);
    assert.deepStrictEqual(await reselected, { type: 'velmora.select', line: 2 });
    assert.match(map.webview.html, /content="velmora-map"/);
  });

  await t.test('closing the pane tells the server', async () => {
    panel.dispose();
    await assert.rejects(LanguageClient.last.sendRequest('workspace/executeCommand',
      { command: 'velmora.playthrough', arguments: [{ uri: tableUri, action: 'show' }] }), /no playthrough/);
  });
});
