// The web backend's keys (a library for Emscripten's --js-library): the one
// place that reads the browser's key events, for the window's picture and for
// the message box.
// What Emscripten and the browser give this library, and the other libraries it uses (__deps):
/* global mergeInto, LibraryManager */
mergeInto(LibraryManager.library, {
  $TessarineKeys: {
    // Enter acts on the press and Space on the release, as on a button (a Space
    // acted on at its press would reach the box's OK button with its release).
    // `click()` runs for either; a held Enter's repeats do nothing.
    clickOnKeys: function (element, click) {
      let spaceDown = false;
      element.addEventListener('keydown', (event) => {
        if (event.key !== 'Enter' && event.key !== ' ') return;
        event.preventDefault();
        if (event.key === ' ') spaceDown = true;
        else if (!event.repeat) click();
      });
      element.addEventListener('keyup', (event) => {
        if (event.key !== ' ' || !spaceDown) return;
        spaceDown = false;
        event.preventDefault();
        click();
      });
      element.addEventListener('blur', () => {
        spaceDown = false;
      });
    },

    // Enter answers OK wherever the focus is; Escape cancels the dialog, which
    // closes it, as the browser does by itself. A held key's repeats do neither:
    // the Enter that opened the box, still held, must not close it.
    answerOnKeys: function (dialog, answer) {
      let repeating = false;
      dialog.addEventListener('keydown', (event) => {
        repeating = event.repeat;
        if (event.repeat) {
          event.preventDefault();
        } else if (event.key === 'Enter') {
          event.preventDefault();
          answer();
        }
      });
      dialog.addEventListener('keyup', () => {
        repeating = false;
      });
      dialog.addEventListener('cancel', (event) => {
        if (repeating) event.preventDefault();
      });
    },
  },
});
