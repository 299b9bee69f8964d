// The reader's window in a page. The engine (the runtime) does the reading and
// every rule; this script only shows what the engine hands it and passes the
// reader's choices back, as the desktop window does.
(() => {
  'use strict';
  const byId = (id) => document.getElementById(id);
  const desktop = byId('desktop');
  const memo = byId('Memo_desktop');
  const list = byId('ComboBox_name');
  const fileMenu = byId('file_select');
  const popup = fileMenu.nextElementSibling;
  const ended = byId('ended');
  const boxes = { message: byId('message_box'), error: byId('error_box') };

  // The runtime hands the stories' texts over as the desktop's controls show
  // them, decoded from CP932 by the readers' one decoder, in UTF-8.
  const decoder = new TextDecoder('utf-8');
  const shown = (bytes) => decoder.decode(bytes);

  // An entry's name as the list shows it: every blank kept (a list item's
  // label would run blanks together and drop them at its ends) and every other
  // control character as its picture, as the desktop's list shows each byte.
  const label = (bytes) => shown(bytes)
    .replace(/ /g, '\u00a0')
    .replace(/[\x01-\x1f\x7f]/g, (c) => String.fromCharCode(c === '\x7f' ? 0x2421 : 0x2400 + c.charCodeAt(0)));

  // The bytes a data element holds as base64, gzip-compressed, inflated by the
  // browser's own decoder or, in a browser that has none, by the page's own
  // inflater (velmoraGunzip, which comes before this script).
  const bytesOf = async (base64) => {
    let bytes;
    if (Uint8Array.fromBase64) {
      bytes = Uint8Array.fromBase64(base64);
    } else {
      const text = atob(base64);
      bytes = new Uint8Array(text.length);
      for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
    }
    if (typeof DecompressionStream !== 'function') return velmoraGunzip(bytes);
    const inflated = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
    return new Uint8Array(await new Response(inflated).arrayBuffer());
  };

  let runtime = null;

  // The effects the runtime's last call wrote: [kind, its text's UTF-8 bytes] each.
  const kinds = { 1: 'memo', 2: 'clear', 3: 'append', 4: 'message', 5: 'error' };
  const takeEffects = () => {
    const at = runtime._velmora_effects();
    const all = runtime.HEAPU8.slice(at, at + runtime._velmora_effects_size());
    const view = new DataView(all.buffer);
    const effects = [];
    for (let i = 0; i < all.length;) {
      const size = view.getUint32(i + 1, true);
      effects.push([kinds[all[i]], all.subarray(i + 5, i + 5 + size)]);
      i += 5 + size;
    }
    return effects;
  };

  // What is still to be shown, in order: effects, and the reader's later
  // choices, which wait until the boxes before them are closed.
  const queue = [];
  let boxOpen = false;
  let firstScreen = false;

  const showBox = (box, text) => {
    boxOpen = true;
    box.querySelector('.text').textContent = text;
    box.addEventListener('close', () => {
      boxOpen = false;
      resume();
    }, { once: true });
    box.showModal();
    box.querySelector('button').focus();
  };

  // A new text is announced to screen readers by its first lines, as a new
  // paragraph each time, so that the same text twice is announced twice.
  const announce = byId('announce');
  const kAnnouncedLines = 5;
  const kAnnouncedCharacters = 400;
  const announceText = (text) => {
    const lines = text.split('\n', kAnnouncedLines + 1);
    let first = lines.slice(0, kAnnouncedLines).join('\n');
    if (first.length > kAnnouncedCharacters) first = first.slice(0, kAnnouncedCharacters);
    const paragraph = document.createElement('p');
    paragraph.textContent = first.length < text.length ? first + '…' : first;
    announce.replaceChildren(paragraph);
  };

  // The text area shows a new text from its top, as the desktop's does; the
  // scroll waits for the next frame, so that a move forces no layout.
  let scrollPending = false;
  const showMemo = (text) => {
    memo.value = text;
    memo.setSelectionRange(0, 0);
    announceText(text);
    if (scrollPending) return;
    scrollPending = true;
    requestAnimationFrame(() => {
      scrollPending = false;
      memo.scrollTop = 0;
    });
  };

  const resume = () => {
    // Items appended one after another go into the list at once.
    let appended = null;
    const flush = () => {
      if (!appended) return;
      list.append(appended);
      // A list given items selects the first; the reader's starts with none.
      list.selectedIndex = -1;
      appended = null;
    };
    while (!boxOpen && queue.length > 0) {
      const item = queue.shift();
      if (typeof item !== 'function' && item[0] === 'append') {
        const option = document.createElement('option');
        option.textContent = label(item[1]);
        (appended ||= document.createDocumentFragment()).append(option);
        continue;
      }
      flush();
      if (typeof item === 'function') {
        item();
        continue;
      }
      const [kind, bytes] = item;
      if (kind === 'memo') {
        showMemo(shown(bytes));
      } else if (kind === 'clear') {
        list.replaceChildren();
      } else {
        showBox(boxes[kind], shown(bytes));
      }
    }
    flush();
    if (!firstScreen) {
      firstScreen = true;
      performance.mark('velmora-first-screen');
    }
  };

  // A failure of the page itself, such as a runtime that ran out of memory, in the error box.
  const failed = (failure) => showBox(boxes.error, String((failure && failure.message) || failure));

  // Runs a call into the runtime once everything before it has been shown;
  // its own effects come before anything queued after it.
  const act = (call) => {
    queue.push(() => {
      try {
        call();
      } catch (failure) {
        failed(failure);
        return;
      }
      queue.unshift(...takeEffects());
    });
    resume();
  };

  // The reader's place, kept in the tab's history entry, so that a reload, Back
  // and Forward, or a phone reloading a tab it put away, show the same screen:
  // the choices made since start-up, which the engine plays again on load, and
  // whether the story was ended. A new tab or visit starts afresh, as a run of
  // the reader does. The entry is written at once, but a browser refuses too
  // many writes (Safari more than 100 in 30 s): past a burst of 40, at most two
  // a second, the last one waiting, and whenever the page is put away.
  const place = { story: '', choices: [], ended: false };
  const kKeptBurst = 40;
  const kKeptPerMs = 2 / 1000;
  let keepTokens = kKeptBurst;
  let keptAt = performance.now();
  let keepTimer = 0;
  const writePlace = () => {
    clearTimeout(keepTimer);
    keepTimer = 0;
    const kept = { story: place.story, choices: place.choices.join(','), ended: place.ended };
    try {
      history.replaceState({ ...history.state, velmora: kept }, '');
    } catch (refused) {
      // A browser that refuses the entry loses the place at a reload, and nothing else.
    }
  };
  const keepPlace = () => {
    const now = performance.now();
    keepTokens = Math.min(kKeptBurst, keepTokens + (now - keptAt) * kKeptPerMs);
    keptAt = now;
    if (keepTokens >= 1) {
      keepTokens -= 1;
      writePlace();
    } else if (!keepTimer) {
      keepTimer = setTimeout(() => {
        keepTokens = 0;
        keptAt = performance.now();
        writePlace();
      }, (1 - keepTokens) / kKeptPerMs);
    }
  };
  const keepPendingPlace = () => { if (keepTimer) writePlace(); };
  addEventListener('pagehide', keepPendingPlace);
  document.addEventListener('visibilitychange', () => { if (document.hidden) keepPendingPlace(); });
  // The place the entry keeps for this story, if any.
  const keptPlace = () => {
    const kept = history.state && history.state.velmora;
    if (!kept || kept.story !== place.story || typeof kept.choices !== 'string') return null;
    const choices = kept.choices ? kept.choices.split(',').map(Number) : [];
    if (!choices.every(Number.isInteger)) return null;
    return { choices, ended: kept.ended === true };
  };

  // Shows a fresh window, as the desktop's is before start-up.
  const showWindow = () => {
    queue.length = 0;
    ended.hidden = true;
    desktop.hidden = false;
    memo.value = 'Memo_desktop';
    list.replaceChildren();
    memo.focus();
  };

  const start = () => {
    showWindow();
    place.choices = [];
    place.ended = false;
    keepPlace();
    act(() => runtime._velmora_start());
  };

  // The kept place: start-up and every choice played again by the engine out of
  // sight, with no box shown again, then the screen they leave.
  const restore = (kept) => {
    place.choices = kept.choices;
    if (kept.ended) {
      end();
      resume();
      return;
    }
    showWindow();
    act(() => {
      runtime._velmora_start();
      for (const index of kept.choices) runtime._velmora_choose(index);
      runtime._velmora_show_screen();
    });
    // No box was open, so the screen has been shown: the list's selection is the engine's.
    list.selectedIndex = runtime._velmora_selected();
  };

  // "end...": the page cannot close the browser's window, so it says the story has ended.
  const end = () => {
    closeMenu();
    queue.length = 0;
    desktop.hidden = true;
    ended.hidden = false;
    place.ended = true;
    keepPlace();
    byId('start_again').focus();
  };

  list.addEventListener('change', () => {
    const index = list.selectedIndex;
    place.choices.push(index);
    keepPlace();
    act(() => runtime._velmora_choose(index));
  });

  // On a touch screen a tap on the text is for reading: it gives no caret and
  // brings up no keyboard. A double tap, or a key of a keyboard that is
  // attached, asks for them, and the text area is editable again, as the
  // desktop's is; a mouse or a pen edits at once.
  let touched = matchMedia('(pointer: coarse)').matches;
  memo.readOnly = touched;
  memo.addEventListener('pointerdown', (event) => {
    touched = event.pointerType === 'touch';
    if (!touched) memo.readOnly = false;
    else if (document.activeElement !== memo) memo.readOnly = true;
  });
  // Focused again once editable, which is what brings up a phone's keyboard.
  const askForKeyboard = () => {
    if (!memo.readOnly) return;
    memo.blur();
    memo.readOnly = false;
    memo.focus();
  };
  memo.addEventListener('dblclick', askForKeyboard);
  // Not every browser makes a double tap a double click: two taps close in time and place are one.
  const kDoubleTapMs = 400;
  const kDoubleTapPx = 24;
  let lastTap = null;
  memo.addEventListener('pointerup', (event) => {
    if (event.pointerType !== 'touch') return;
    const tap = { at: event.timeStamp, x: event.clientX, y: event.clientY };
    if (lastTap && tap.at - lastTap.at < kDoubleTapMs &&
        Math.hypot(tap.x - lastTap.x, tap.y - lastTap.y) < kDoubleTapPx) {
      lastTap = null;
      askForKeyboard();
      return;
    }
    lastTap = tap;
  });
  memo.addEventListener('keydown', (event) => {
    if (event.ctrlKey || event.altKey || event.metaKey) return;
    if (event.key.length === 1 || ['Enter', 'Backspace', 'Delete'].includes(event.key)) memo.readOnly = false;
  });
  memo.addEventListener('blur', () => { if (touched) memo.readOnly = true; });

  // A letter typed on the closed list selects the next name that starts with
  // it as shown, after the selected one and round to the first, as the
  // desktop's list does; the browser's own search would look past its blanks.
  list.addEventListener('keydown', (event) => {
    if (event.key.length !== 1 || event.key === ' ' || event.isComposing) return;
    if (event.ctrlKey || event.altKey || event.metaKey) return;
    event.preventDefault();
    const letter = event.key.toLowerCase();
    const count = list.options.length;
    for (let step = 1; step <= count; step++) {
      const index = (list.selectedIndex + step + count) % count;
      if (list.options[index].textContent.toLowerCase().startsWith(letter)) {
        if (index === list.selectedIndex) return;
        list.selectedIndex = index;
        list.dispatchEvent(new Event('change'));
        return;
      }
    }
  });

  for (const box of Object.values(boxes)) {
    box.querySelector('button').addEventListener('click', () => box.close());
  }

  const openMenu = () => {
    popup.hidden = false;
    fileMenu.setAttribute('aria-expanded', 'true');
    byId('end_select').focus();
  };
  const closeMenu = () => {
    popup.hidden = true;
    fileMenu.setAttribute('aria-expanded', 'false');
  };
  fileMenu.addEventListener('click', () => (popup.hidden ? openMenu() : closeMenu()));
  byId('end_select').addEventListener('click', end);
  byId('start_again').addEventListener('click', start);
  const menu = fileMenu.parentElement;
  document.addEventListener('pointerdown', (event) => {
    if (!popup.hidden && !menu.contains(event.target)) closeMenu();
  });
  // Focus leaving the open menu, by Tab or otherwise, closes it. A press on
  // one of its buttons may move the focus away first (some browsers focus no
  // button that is pressed), so the menu waits for that press to end.
  let pressInMenu = false;
  menu.addEventListener('pointerdown', () => { pressInMenu = true; });
  document.addEventListener('pointerup', () => { setTimeout(() => { pressInMenu = false; }); });
  menu.addEventListener('focusout', (event) => {
    if (popup.hidden || pressInMenu || menu.contains(event.relatedTarget)) return;
    closeMenu();
  });
  // F10, or Alt with the menu's first letter, opens "file", as on the desktop.
  document.addEventListener('keydown', (event) => {
    if (desktop.hidden || boxOpen) return;
    const f10 = event.key === 'F10' && !event.altKey && !event.ctrlKey && !event.shiftKey;
    const altF = event.altKey && !event.ctrlKey && event.code === 'KeyF';
    if (f10 || altF) {
      event.preventDefault();
      openMenu();
    } else if (event.key === 'Escape' && !popup.hidden) {
      event.preventDefault();
      closeMenu();
      fileMenu.focus();
    }
  });

  // The runtime's module, then the runtime over it and the story it reads, then start-up
  // (or the kept place). Both are inflated side by side; the module is compiled at once where
  // the browser allows it for a module of its size, which saves a round through the event loop.
  const storyData = byId('story').textContent;
  // The story's own mark: the end of its data holds the checksum and size of the story inflated.
  place.story = storyData.length + ':' + storyData.slice(-16);
  const story = bytesOf(storyData);
  story.catch(() => {});  // a story that cannot be inflated is reported once, below
  bytesOf(byId('runtime_module').textContent).then((module) => VelmoraRuntime({
    instantiateWasm: (imports, receive) => {
      try {
        const instance = new WebAssembly.Instance(new WebAssembly.Module(module), imports);
        receive(instance);
        return instance.exports;
      } catch (tooLargeHere) {
        WebAssembly.instantiate(module, imports).then((made) => receive(made.instance), failed);
        return {};
      }
    },
  })).then((loaded) => story.then((pack) => {
    runtime = loaded;
    const at = runtime._malloc(Math.max(pack.length, 1));
    runtime.HEAPU8.set(pack, at);
    const opened = runtime._velmora_open(at, pack.length);
    runtime._free(at);
    if (!opened) {
      queue.push(...takeEffects());
      resume();
      return;
    }
    const kept = keptPlace();
    if (kept && (kept.choices.length > 0 || kept.ended)) restore(kept);
    else start();
  })).catch(failed);
})();
