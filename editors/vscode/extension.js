// Starts velmora-lsp for Velmora's story files; the server finds each story
// from the files opened, so one server serves them all.
const childProcess = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const vscode = require('vscode');
const { LanguageClient } = require('vscode-languageclient/node');

const kPlay = 'velmora.playFromHere';
const kPane = 'velmora.playthrough';
const kRecordAt = 'velmora.recordAt';
const kScheme = 'velmora-play';

let client;
// The screens "Play from here" answered, by the URI each is shown under.
const screens = new Map();

// Shows a screen beside the table, read-only, as its own document.
async function showScreen(result) {
  const uri = vscode.Uri.from({ scheme: kScheme, path: `/move ${result.move}.txt`, query: String(screens.size) });
  screens.set(uri.toString(), result.shown);
  const doc = await vscode.workspace.openTextDocument(uri);
  await vscode.window.showTextDocument(doc, { viewColumn: vscode.ViewColumn.Beside, preview: true, preserveFocus: true });
}

function setting(name, fallback) {
  return vscode.workspace.getConfiguration('velmora').get(name) || fallback;
}

function server(command, argument) {
  return client.sendRequest('workspace/executeCommand', { command, arguments: [argument] });
}

// The play pane: a webview beside the table showing the playthrough the server
// keeps for the story; the server sends it anew whenever an edit changes it.
const pane = { panel: undefined, uri: undefined };

function paneHtml(context, webview) {
  const folder = vscode.Uri.joinPath(context.extensionUri, 'pane');
  const html = fs.readFileSync(path.join(context.extensionPath, 'pane', 'pane.html'), 'utf8');
  return html
    .replace('{{policy}}', `default-src 'none'; style-src ${webview.cspSource}; script-src ${webview.cspSource}`)
    .replace('{{style}}', String(webview.asWebviewUri(vscode.Uri.joinPath(folder, 'pane.css'))))
    .replace('{{script}}', String(webview.asWebviewUri(vscode.Uri.joinPath(folder, 'pane.js'))));
}

function showPane(result) {
  if (!pane.panel) return;
  if (result.closed) return pane.panel.dispose();
  pane.uri = result.uri;
  pane.panel.webview.postMessage({ type: 'velmora.pane', pane: result });
}

async function paneDo(argument) {
  try {
    showPane(await server(kPane, { uri: pane.uri, ...argument }));
  } catch (e) {
    vscode.window.showErrorMessage(`velmora-lsp: ${e.message}`);
  }
}

// What the pane's page asks for: the server's actions, save and load through the file dialogs.
async function paneMessage(message) {
  if (message.action === 'ready') return paneDo({ action: 'show' });
  if (message.action === 'save' || message.action === 'load') {
    const filters = { 'Velmora playthrough': ['choices'] };
    const chosen = message.action === 'save'
      ? await vscode.window.showSaveDialog({ filters })
      : (await vscode.window.showOpenDialog({ filters, canSelectMany: false }) || [])[0];
    if (!chosen) return undefined;
    return paneDo({ action: message.action, path: chosen.fsPath });
  }
  return paneDo(message);
}

async function openPane(context, here) {
  const editor = vscode.window.activeTextEditor;
  if (!editor || editor.document.languageId !== 'velmora') return;
  const argument = { action: 'open', uri: editor.document.uri.toString() };
  if (here) argument.line = editor.selection.active.line;
  if (!pane.panel) {
    pane.panel = vscode.window.createWebviewPanel('velmora.pane', 'Velmora: play', { viewColumn: vscode.ViewColumn.Beside, preserveFocus: true },
      { enableScripts: true, localResourceRoots: [vscode.Uri.joinPath(context.extensionUri, 'pane')] });
    pane.panel.webview.html = paneHtml(context, pane.panel.webview);
    pane.panel.webview.onDidReceiveMessage(paneMessage);
    pane.panel.onDidDispose(() => {
      if (pane.uri) server(kPane, { uri: pane.uri, action: 'close' }).catch(() => {});
      pane.panel = undefined;
      pane.uri = undefined;
    });
  }
  pane.uri = argument.uri;
  return paneDo(argument);
}

// The map: velmora-map's page in a webview beside the table, drawn again on
// each save and following the cursor: the server names the move under it by
// the line the page knows it by.
const map = { panel: undefined, folder: undefined, line: undefined, file: undefined };

function drawMap() {
  return new Promise((resolve) => {
    childProcess.execFile(setting('map', 'velmora-map'), ['-C', map.folder, '--format', 'html', '-o', map.file],
      (error, stdout, stderr) => {
        if (!map.panel) return resolve();
        if (error) {
          vscode.window.showErrorMessage(`velmora-map: ${String(stderr).trim() || error.message}`);
          return resolve();
        }
        map.panel.webview.html = fs.readFileSync(map.file, 'utf8');
        // The page drawn anew selects the move the cursor was on once it has loaded.
        setTimeout(() => selectOnMap(map.line, true), 0);
        resolve();
      });
  });
}

function selectOnMap(line, again) {
  if (!map.panel || line === null || line === undefined || (line === map.line && !again)) return;
  map.line = line;
  map.panel.webview.postMessage({ type: 'velmora.select', line });
}

async function followCursor(editor) {
  if (!map.panel || !editor || editor.document.languageId !== 'velmora') return;
  const at = await server(kRecordAt, { uri: editor.document.uri.toString(), line: editor.selection.active.line });
  if (at) selectOnMap(at.line, false);
}

async function openMap(context) {
  const editor = vscode.window.activeTextEditor;
  if (!editor || editor.document.languageId !== 'velmora') return;
  const at = await server(kRecordAt, { uri: editor.document.uri.toString(), line: editor.selection.active.line });
  map.folder = at.folder;
  map.line = at.line;
  map.file = map.file || path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-map-')), 'map.html');
  if (!map.panel) {
    map.panel = vscode.window.createWebviewPanel('velmora.map', 'Velmora: map', { viewColumn: vscode.ViewColumn.Beside, preserveFocus: true },
      { enableScripts: true, retainContextWhenHidden: true, localResourceRoots: [] });
    map.panel.onDidDispose(() => { map.panel = undefined; });
  }
  return drawMap();
}

function activate(context) {
  const command = vscode.workspace.getConfiguration('velmora').get('server') || 'velmora-lsp';
  context.subscriptions.push(vscode.workspace.registerTextDocumentContentProvider(kScheme, {
    provideTextDocumentContent: (uri) => screens.get(uri.toString()) || '',
  }));
  context.subscriptions.push(
    vscode.commands.registerCommand('velmora.playPane', () => openPane(context, false)),
    vscode.commands.registerCommand('velmora.playPaneHere', () => openPane(context, true)),
    vscode.commands.registerCommand('velmora.map', () => openMap(context)),
    vscode.window.onDidChangeTextEditorSelection((e) => followCursor(e.textEditor)),
    vscode.workspace.onDidSaveTextDocument((doc) => {
      if (map.panel && doc.languageId === 'velmora') drawMap();
    }));
  client = new LanguageClient(
    'velmora', 'Velmora',
    { command, args: ['--stdio'] },
    {
      documentSelector: [{ scheme: 'file', language: 'velmora' }],
      middleware: {
        // The server answers "Play from here" with the screen; the lens and
        // the command palette (the record under the cursor) both show it.
        executeCommand: async (name, args, next) => {
          if (name !== kPlay) return next(name, args);
          if (!args || args.length === 0) {
            const editor = vscode.window.activeTextEditor;
            if (!editor) return undefined;
            args = [{ uri: editor.document.uri.toString(), line: editor.selection.active.line }];
          }
          const result = await next(name, args);
          if (result && result.shown) await showScreen(result);
          return result;
        },
      },
    });
  context.subscriptions.push({ dispose: () => client.stop() });
  return client.start().then(() => {
    context.subscriptions.push(client.onNotification('velmora/playthrough', showPane));
  });
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
