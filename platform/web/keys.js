// The web backend's keys (a library for Emscripten's --js-library): the one
// place that reads the browser's key events, for the window's picture and for
// the message box. A key goes to the program as its index in kKeys (Page.h's
// KeyOf reads it; -1: any other key); what a key does there, the class library
// says (Enter as it goes down and Space as it comes up press the picture; a
// held key's repeats do not reach a box that opened under it).
// What Emscripten and the browser give this library:
/* global mergeInto, LibraryManager, TessarineKeys, _TessarineKeyDown, _TessarineKeyUp, _TessarineFocusLost,
   _TessarineBoxKeyDown, _TessarineBoxKeyUp */
mergeInto(LibraryManager.library, {
  $TessarineKeys: {
    kKeys: ['Enter', ' '],
    index: function (event) {
      return TessarineKeys.kKeys.indexOf(event.key);
    },

    // The picture's keys, told to the window `id`; the picture's own keys do not
    // scroll the page.
    reportKeys: function (element, id) {
      element.addEventListener('keydown', (event) => {
        const key = TessarineKeys.index(event);
        if (key >= 0) event.preventDefault();
        _TessarineKeyDown(id, key, event.repeat);
      });
      element.addEventListener('keyup', (event) => {
        const key = TessarineKeys.index(event);
        if (key >= 0) event.preventDefault();
        _TessarineKeyUp(id, key);
      });
      element.addEventListener('blur', () => _TessarineFocusLost(id));
    },

    // Enter answers OK wherever the focus is; Escape cancels the dialog, which
    // closes it, as the browser does by itself. Either only where the class
    // library lets the dialog act on the key (`keys`): the Enter that opened the
    // box, still held, must not close it.
    answerOnKeys: function (dialog, keys, answer) {
      let refused = false;
      dialog.addEventListener('keydown', (event) => {
        const key = TessarineKeys.index(event);
        refused = !_TessarineBoxKeyDown(keys, key, event.repeat);
        if (refused) {
          event.preventDefault();
        } else if (key === 0) {
          event.preventDefault();
          answer();
        }
      });
      dialog.addEventListener('keyup', (event) => {
        refused = !_TessarineBoxKeyUp(keys, TessarineKeys.index(event));
        if (refused) event.preventDefault();
      });
      dialog.addEventListener('cancel', (event) => {
        if (refused) event.preventDefault();
      });
    },
  },
});
