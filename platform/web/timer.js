// The web backend's timers (Timer.cpp; a library for Emscripten's
// --js-library): the browser's setTimeout, armed again before each tick runs,
// so a tick that takes longer than the interval leaves one timeout due, never a
// queue of them.
//
// - Timers the visitor pauses. The page's Pause control (Module.scenePaused,
//   web/page.js) stops the timers where they stand; pressed again, it arms them
//   afresh, so the next tick comes one interval later and none are made up. A
//   timer paused before its first tick still gives that tick: a scene paused
//   from the start shows its first frame.
// - Timers in a hidden tab. Browsers slow them down (to once a second, or less
//   after a few minutes); when the tab is shown again the next tick comes when
//   its timeout falls due and the ticks go on every 100 ms from there, with the
//   missed ones not made up.
//
// For the page's tests: Module.testHooks.tickTimed(ms), where a test put it, is
// called after each tick with the time it took; Module.timersArmed() says how
// many timers have a tick to come (none while paused).
// What Emscripten and the browser give this library, and the other libraries it uses (__deps):
/* global mergeInto, LibraryManager, Module, TessarineTimers, _TessarineTimerFire, setTimeout, clearTimeout, performance */
mergeInto(LibraryManager.library, {
  $TessarineTimers__postset:
    'TessarineTimers.all = new Map();' +
    "Module['onScenePausedChanged'] = TessarineTimers.pausedChanged;" +
    "Module['timersArmed'] = TessarineTimers.armed;",
  $TessarineTimers: {
    all: null,
    ended: false,
    // Every timer that has ticked, stopped or started again as Pause says.
    pausedChanged: function () {
      for (const timer of TessarineTimers.all.values()) {
        if (!timer.fired || TessarineTimers.ended) continue;
        clearTimeout(timer.timeout);
        timer.timeout = Module['scenePaused'] ? null : setTimeout(timer.fire, timer.interval);
      }
    },
    armed: function () {
      return [...TessarineTimers.all.values()].filter((timer) => timer.timeout !== null).length;
    },
    // The program's end: no tick comes again.
    end: function () {
      TessarineTimers.ended = true;
      for (const timer of TessarineTimers.all.values()) clearTimeout(timer.timeout);
    },
  },

  TessarineArmTimer__deps: ['$TessarineTimers'],
  TessarineArmTimer: function (id, interval) {
    if (TessarineTimers.ended) return;
    const timer = {interval, timeout: null, fired: false};
    timer.fire = () => {
      timer.fired = true;
      timer.timeout = Module['scenePaused'] ? null : setTimeout(timer.fire, interval);
      const start = performance.now();
      _TessarineTimerFire(id);
      const hooks = Module['testHooks'];
      if (hooks && hooks.tickTimed) hooks.tickTimed(performance.now() - start);
    };
    timer.timeout = setTimeout(timer.fire, interval);
    TessarineTimers.all.set(id, timer);
  },

  TessarineDisarmTimer__deps: ['$TessarineTimers'],
  TessarineDisarmTimer: function (id) {
    clearTimeout(TessarineTimers.all.get(id).timeout);
    TessarineTimers.all.delete(id);
  },
});
