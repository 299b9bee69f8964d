// Starts velmora-lsp for Velmora's story files; the server finds each story
// from the files opened, so one server serves them all.
const vscode = require('vscode');
const { LanguageClient } = require('vscode-languageclient/node');

let client;

function activate(context) {
  const command = vscode.workspace.getConfiguration('velmora').get('server') || 'velmora-lsp';
  client = new LanguageClient(
    'velmora', 'Velmora',
    { command, args: ['--stdio'] },
    { documentSelector: [{ scheme: 'file', language: 'velmora' }] });
  context.subscriptions.push({ dispose: () => client.stop() });
  return client.start();
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
