// Starts velmora-lsp for Velmora's story files; the server finds each story
// from the files opened, so one server serves them all.
const vscode = require('vscode');
const { LanguageClient } = require('vscode-languageclient/node');

const kPlay = 'velmora.playFromHere';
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

function activate(context) {
  const command = vscode.workspace.getConfiguration('velmora').get('server') || 'velmora-lsp';
  context.subscriptions.push(vscode.workspace.registerTextDocumentContentProvider(kScheme, {
    provideTextDocumentContent: (uri) => screens.get(uri.toString()) || '',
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
  return client.start();
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
