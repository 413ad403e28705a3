// The web backend's message boxes (Application.cpp's ShowMessageBox; a library
// for Emscripten's --js-library): an HTML <dialog> shown modally, with the
// caption, the text, the stop icon where asked for and an OK button. It stays
// open until OK, Enter or Escape closes it (keys.js), while the page goes on;
// `keys` (the box's events in the program) is freed as it closes.
// What Emscripten and the browser give this library, and the other libraries it uses (__deps):
/* global mergeInto, LibraryManager, UTF8ToString, TessarineDialogs, TessarineKeys, _TessarineBoxClosed, document */
mergeInto(LibraryManager.library, {
  $TessarineDialogs__postset: 'TessarineDialogs.open = new Set();',
  $TessarineDialogs: {
    open: null,
    closeAll: function () {
      for (const dialog of TessarineDialogs.open) dialog.close();
    },
  },

  TessarineOpenDialog__deps: ['$TessarineDialogs', '$TessarineKeys'],
  TessarineOpenDialog: function (keys, text, caption, stopIcon) {
    const dialog = document.createElement('dialog');
    dialog.className = 'message-box';
    dialog.setAttribute('aria-label', UTF8ToString(caption));
    const captionBar = document.createElement('div');
    captionBar.className = 'caption';
    captionBar.textContent = UTF8ToString(caption);
    const body = document.createElement('div');
    body.className = 'body';
    if (stopIcon) {
      const icon = document.createElement('span');
      icon.className = 'icon stop';
      icon.setAttribute('role', 'img');
      icon.setAttribute('aria-label', 'Stop');
      body.append(icon);
    }
    const message = document.createElement('p');
    message.className = 'text';
    message.textContent = UTF8ToString(text);
    body.append(message);
    const form = document.createElement('form');
    form.method = 'dialog';
    const ok = document.createElement('button');
    ok.textContent = 'OK';
    ok.value = 'ok';
    form.append(ok);
    dialog.append(captionBar, body, form);
    TessarineKeys.answerOnKeys(dialog, keys, () => dialog.close('ok'));
    TessarineDialogs.open.add(dialog);
    dialog.addEventListener('close', () => {
      TessarineDialogs.open.delete(dialog);
      dialog.remove();
      _TessarineBoxClosed(keys);
    });
    document.body.append(dialog);
    dialog.showModal();
    ok.focus();
  },
});
