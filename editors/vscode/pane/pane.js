// The play pane as the editor's webview shows it: the server's playthrough
// (velmora.playthrough) drawn from what it answers, and each click sent back
// to the extension, which asks the server.
(function () {
  const vscode = acquireVsCodeApi();
  const $ = (id) => document.getElementById(id);
  const send = (message) => vscode.postMessage(message);

  function element(tag, text, className) {
    const e = document.createElement(tag);
    if (text !== undefined) e.textContent = text;
    if (className) e.className = className;
    return e;
  }

  function stepText(step) {
    if (step.step === 0) return `${step.move === null ? 'no move' : step.move}`;
    if (!step.taken) return step.why;
    let text = `${step.input} ${step.picked} → ${step.target !== null && step.target !== step.move
      ? `${step.target} (no record: stays at ${step.move})` : step.move}`;
    for (const box of step.boxes) text += ` [${box.type}: ${box.text}]`;
    return text;
  }

  function render(pane) {
    const start = pane.start === null ? 'start-up'
      : `move ${pane.start.move}${pane.start.events.length ? `, ${pane.start.events.join(', ')} ended` : ''}`;
    const count = pane.steps.length - 1;
    $('head').textContent = `Playthrough from ${start}, ${count} ${count === 1 ? 'choice' : 'choices'}` +
      (pane.saved === null ? '' : `, saved as ${pane.saved}`);
    const divergence = $('divergence');
    divergence.textContent = pane.divergence === null ? 'As agreed: every choice goes the way it went.'
      : pane.divergence.text;
    divergence.className = pane.divergence === null ? 'note' : 'differs';
    $('steps').replaceChildren(...pane.steps.map((step) => {
      const li = element('li', step.step === 0 ? `${start} → ${stepText(step)}` : stepText(step),
        (step.differs ? 'differs ' : '') + (step.taken ? '' : 'untaken'));
      li.title = 'go back to here';
      li.addEventListener('click', () => send({ action: 'back', step: step.step }));
      return li;
    }));
    const screen = pane.screen;
    $('where').textContent = `move ${screen.move}, ` + (screen.events.length ? `${screen.events.join(', ')} ended` : 'no event ended') +
      (screen.line === null ? '' : ` (mo_000.txt:${screen.line + 1})`);
    $('boxes').replaceChildren(...screen.boxes.map((box) => element('li', `[${box.type}] ${box.text}`)));
    $('text').textContent = screen.text;
    const entries = screen.entries.map((entry, i) => {
      const li = element('li');
      const b = element('button', entry.name === '' ? '(no name: it cannot be taken)' : entry.name);
      b.type = 'button';
      b.addEventListener('click', () => send({ action: 'choose', entry: i + 1 }));
      li.append(b, element('span', ` → ${entry.move}` + (entry.alternate ? `, its alternate: event ${entry.key} has ended` : '') +
        (entry.line === null ? ': no record has it' : ''), 'note'));
      return li;
    });
    if (entries.length === 0) entries.push(element('li', '(no entries: the story ends here)', 'note'));
    $('entries').replaceChildren(...entries);
  }

  $('back').addEventListener('click', () => send({ action: 'back' }));
  $('agree').addEventListener('click', () => send({ action: 'agree' }));
  $('save').addEventListener('click', () => send({ action: 'save' }));
  $('load').addEventListener('click', () => send({ action: 'load' }));
  $('restart').addEventListener('click', () => send({ action: 'back', step: 0 }));
  window.addEventListener('message', (e) => {
    if (e.data && e.data.type === 'velmora.pane') render(e.data.pane);
  });
  send({ action: 'ready' });
})();
