// The web backend's application (Application.cpp; a library for Emscripten's
// --js-library): the page it runs in, the page's title, and the loop's end.
// What Emscripten and the browser give this library, and the other libraries it uses (__deps):
/* global mergeInto, LibraryManager, UTF8ToString, TessarineDialogs, TessarineTimers, TessarineWindows, _TessarineLoopEnded, document, location, addEventListener, setTimeout */
mergeInto(LibraryManager.library, {
  TessarinePageAvailable: function () {
    return typeof document !== 'undefined';
  },

  TessarineSetPageTitle: function (title) {
    document.title = UTF8ToString(title);
  },

  // The program quits: its boxes close, its timers stop, its windows hide, and
  // `application` comes back with the loop's end once the handler that asked
  // has returned.
  TessarineEndPage__deps: ['$TessarineDialogs', '$TessarineTimers', '$TessarineWindows'],
  TessarineEndPage: function (application) {
    TessarineDialogs.closeAll();
    TessarineTimers.end();
    TessarineWindows.hideAll();
    setTimeout(() => _TessarineLoopEnded(application), 0);
  },

  // `application` comes back with the loop's end when the page goes away; a
  // page the browser kept to show again is loaded afresh when it is.
  TessarineEndWithPage: function (application) {
    addEventListener('pagehide', () => _TessarineLoopEnded(application));
    addEventListener('pageshow', (event) => {
      if (event.persisted) location.reload();
    });
  },
});
