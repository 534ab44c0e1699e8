// When the page's retraces fall due, by the pace the C++ side chooses
// (web_pace.cpp, the rule of every live display) from ?refresh=, the
// buttons and the display's rate, which is measured here from the
// animation frames' times: on the page's clock, or one retrace every k
// animation frames of the display.
'use strict';

var ZykPacing = (function () {
  // Past this many periods late the schedule starts again from now rather
  // than racing to catch up (a stall, a hidden spell).
  var kStallPeriods = 8;
  // Animation frames further apart than this are a pause, not the display.
  var kPauseMs = 250;

  var intervals = [];  // [time, ms since the frame before] over the last second
  var lastFrame = -1;
  var measuredHz = 0;  // what was last told to the C++ side, 0 while not known
  var measuring = true;
  var onChange = null;
  var waiter = null, framesSinceRetrace = 0, looping = false;
  var schedule = { hz: 0, start: 0, first: -1 };

  function hooks() { return typeof window.zykTest === 'object' && window.zykTest ? window.zykTest : null; }

  // The pace as the C++ side chose it: { hz, display, frames } where
  // `display` means one retrace every `frames` animation frames.
  function pace() {
    var frames = Module._ZykPaceFrames();
    return { hz: Module._ZykPaceHz(), display: frames > 0, frames: frames };
  }

  function tell(hz) {
    var before = pace();
    measuredHz = hz;
    Module._ZykDisplayMeasured(hz);
    var after = pace();
    if (before.display !== after.display || before.hz !== after.hz) paceChanged();
    if (onChange) onChange();
  }

  // After the pace changed, by a new rate or a button: the clock's schedule
  // starts anew, and a retrace waiting for the display, which may no longer
  // keep the time, goes on the clock instead; else the run would wait for
  // ever.
  function paceChanged() {
    schedule.first = -1;
    if (waiter && !pace().display) {
      var wake = waiter;
      waiter = null;
      wake();
    }
    keepLooping();
  }

  // The mean of the middle half: as robust as the median, and finer than
  // the clock's rounding of each frame's time.
  function middleMean(values) {
    var sorted = values.slice().sort(function (a, b) { return a - b; });
    var from = sorted.length >> 2, to = sorted.length - from, sum = 0;
    for (var k = from; k < to; ++k) sum += sorted[k];
    return sum / (to - from);
  }

  // The typical interval over the last second: one slow frame, or a few,
  // cannot move it, and a new display shows within half a second. A test
  // may stand in for the display with a rate of its own.
  function measure(now) {
    var test = hooks();
    if (test && typeof test.displayHz === 'number') {
      if (test.displayHz !== measuredHz) tell(test.displayHz);
      return;
    }
    if (lastFrame >= 0 && now - lastFrame < kPauseMs) intervals.push([now, now - lastFrame]);
    lastFrame = now;
    while (intervals.length && now - intervals[0][0] > 1000) intervals.shift();
    if (intervals.length < 10 || now - intervals[0][0] < 500) return;
    var hz = 1000 / middleMean(intervals.map(function (entry) { return entry[1]; }));
    // A rate that only jitters keeps its figure, so the pace holds still.
    if (!measuredHz || Math.abs(hz - measuredHz) > 0.005 * measuredHz) tell(hz);
  }

  // Every animation frame the page sees comes here, its own drawing's
  // included: by the VGA's pace those are the measure, and no loop of
  // animation frames runs for nothing. By the display's, the loop here runs
  // and wakes the retrace every k frames.
  function frame(now) {
    if (now === lastFrame) return;
    if (measuring) measure(now);
    ++framesSinceRetrace;
    var current = pace();
    if (waiter && current.display && framesSinceRetrace >= current.frames) {
      var wake = waiter;
      waiter = null;
      framesSinceRetrace = 0;
      wake();
    }
    keepLooping();
  }

  function keepLooping() {
    if (looping || !pace().display || (!measuring && !waiter)) return;
    looping = true;
    requestAnimationFrame(function (now) {
      looping = false;
      frame(now);
    });
  }

  // Resolves when retrace `n` is due. By the display: at an animation frame;
  // the picture it brings is drawn in that frame (pacedByDisplay).
  function untilRetrace(n) {
    return new Promise(function (resolve) {
      var current = pace();
      if (current.display) {
        waiter = resolve;
        keepLooping();
        return;
      }
      var period = 1000 / current.hz, now = performance.now();
      if (schedule.first < 0 || n < schedule.first || schedule.hz !== current.hz) {
        schedule = { hz: current.hz, start: now, first: n };
      }
      var due = schedule.start + (n - schedule.first) * period;
      if (now - due > kStallPeriods * period) {
        schedule = { hz: current.hz, start: now, first: n };
        due = now;
      }
      // A timer may fire a little early: then it only waits again. A
      // retrace due already still waits for a task of its own: where a
      // retrace's work takes longer than its period, the run would else
      // never hand the browser back its thread, and the page would draw
      // nothing and take no key.
      (function check(fromTimer) {
        var left = due - performance.now();
        if (left > 0) setTimeout(function () { check(true); }, Math.ceil(left));
        else if (fromTimer) resolve();
        else afterATask(resolve);
      })(false);
    });
  }

  // Calls `then` from a task of its own, at once: unlike a timer's, one
  // that is never held back to 4 ms where timers nest.
  var taskChannel = null, afterTask = [];
  function afterATask(then) {
    if (!taskChannel) {
      taskChannel = new MessageChannel();
      taskChannel.port1.onmessage = function () { afterTask.shift()(); };
    }
    afterTask.push(then);
    taskChannel.port2.postMessage(0);
  }

  // 'vga' or 'display', from the buttons.
  function choose(what) {
    Module._ZykChoosePace(what === 'display' ? 2 : 1);
    paceChanged();
    if (onChange) onChange();
  }

  // While nothing moves (the end screen), the frames the page draws now and
  // then are no measure of the display: the last good one stands.
  function setMeasuring(on) {
    measuring = on;
    lastFrame = -1;
    intervals = [];
    keepLooping();
  }

  return {
    start: function (changed) {
      onChange = changed;
      // The first animation frames measure the display even before a
      // picture is drawn, or where none moves (the reduced-motion start):
      // over more than the half second a measure needs.
      var first = 45;
      requestAnimationFrame(function measureFirst(now) {
        frame(now);
        if (--first > 0) requestAnimationFrame(measureFirst);
      });
    },
    frame: frame,
    choose: choose,
    setMeasuring: setMeasuring,
    pace: pace,
    // 0 the default, 1 the VGA's, 2 the display's, 3 a rate of its own.
    choice: function () { return Module._ZykPaceChoice(); },
    displayUnknown: function () { return Module._ZykPaceDisplayUnknown() !== 0; },
    vgaHz: function () { return Module._ZykVgaHz(); },
    // The rate last measured (or given by a test), before the rule judged it.
    measuredHz: function () { return measuredHz; },
    // The display's rate as the pace believes it, 0 while unknown.
    displayHz: function () { return Module._ZykDisplayHz(); },
    // The display's own pace, one retrace every k frames, or 0 while unknown.
    displayPace: function () { return Module._ZykDisplayPaceHz(); },
    untilRetrace: untilRetrace,
  };
})();
