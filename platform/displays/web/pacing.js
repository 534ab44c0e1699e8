// When the page's retraces fall due: at the VGA's 70.086 Hz on the page's
// clock, at a rate ?refresh= gives, or one every k animation frames of the
// display, k the whole number that brings the display's rate nearest the
// VGA's. The display's rate is measured from the animation frames' times.
'use strict';

var ZykPacing = (function () {
  var kVgaHz = 125875 / 1796;
  // Past this many periods late the schedule starts again from now rather
  // than racing to catch up (a stall, a hidden spell).
  var kStallPeriods = 8;
  // The default follows the display where its pace is this close to the VGA's.
  var kNearVga = 0.03;
  // Animation frames further apart than this are a pause, not the display.
  var kPauseMs = 250;
  // Rates outside these are no display's.
  var kLowestHz = 24, kHighestHz = 500;

  // What the page was asked for: 'vga', 'display', a rate, or null (the default).
  var choice = null;
  var intervals = [];  // [time, ms since the frame before] over the last second
  var lastFrame = -1;
  var displayHz = 0;   // 0 while not known
  var onChange = null;
  var waiter = null, framesSinceRetrace = 0, looping = false;
  var schedule = { hz: 0, start: 0, first: -1 };

  // ?refresh=vga|display|HZ; anything else warns once and is the default.
  function readParameter() {
    var text = new URLSearchParams(location.search).get('refresh');
    if (text === null) return;
    if (text === 'vga' || text === 'display') {
      choice = text;
    } else if (/^[0-9]+(\.[0-9]+)?$/.test(text) && +text >= 50 && +text <= 250) {
      choice = +text;
    } else {
      console.warn('zyk: ignoring refresh=' + JSON.stringify(text) + ': it takes vga, display or a rate from 50 to 250 Hz');
    }
  }

  // The display's frames per retrace.
  function framesPerRetrace(hz) {
    var k = Math.max(1, Math.floor(hz / kVgaHz));
    return Math.abs(hz / (k + 1) - kVgaHz) < Math.abs(hz / k - kVgaHz) ? k + 1 : k;
  }

  // The pace as it is now: { hz, display } where `display` means one
  // retrace every `frames` animation frames.
  function pace() {
    if (typeof choice === 'number') return { hz: choice, display: false };
    if (choice !== 'vga' && displayHz) {
      var frames = framesPerRetrace(displayHz), hz = displayHz / frames;
      if (choice === 'display' || Math.abs(hz / kVgaHz - 1) <= kNearVga) return { hz: hz, display: true, frames: frames };
    }
    return { hz: kVgaHz, display: false };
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
  // cannot move it, and a new display shows within half a second.
  function measure(now) {
    if (lastFrame >= 0 && now - lastFrame < kPauseMs) intervals.push([now, now - lastFrame]);
    lastFrame = now;
    while (intervals.length && now - intervals[0][0] > 1000) intervals.shift();
    var hz = 0;
    if (intervals.length >= 10 && now - intervals[0][0] >= 500) {
      hz = 1000 / middleMean(intervals.map(function (entry) { return entry[1]; }));
      if (!(hz >= kLowestHz && hz <= kHighestHz)) hz = 0;
    }
    // A rate that only jitters keeps its figure, so the pace holds still.
    if (!hz) return;
    if (!displayHz || Math.abs(hz - displayHz) > 0.005 * displayHz) {
      var before = pace();
      displayHz = hz;
      var after = pace();
      if (before.display !== after.display || before.hz !== after.hz) schedule.first = -1;
      if (onChange) onChange();
    }
  }

  // Every animation frame the page sees comes here, its own drawing's
  // included: by the VGA's pace those are the measure, and no loop of
  // animation frames runs for nothing. By the display's, the loop here runs
  // and wakes the retrace every k frames.
  function frame(now) {
    if (now === lastFrame) return;
    measure(now);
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
    if (looping || !pace().display) return;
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
      // A timer may fire a little early: then it only waits again.
      (function check() {
        var left = due - performance.now();
        if (left <= 0) resolve();
        else setTimeout(check, Math.ceil(left));
      })();
    });
  }

  function choose(what) {
    choice = what;
    schedule.first = -1;
    // A retrace waiting for the display goes on the clock instead.
    if (waiter && !pace().display) {
      var wake = waiter;
      waiter = null;
      wake();
    }
    keepLooping();
    if (onChange) onChange();
  }

  return {
    vgaHz: kVgaHz,
    start: function (changed) {
      onChange = changed;
      readParameter();
      // The first animation frames measure the display even before a
      // picture is drawn.
      var first = 30;
      requestAnimationFrame(function measureFirst(now) {
        frame(now);
        if (--first > 0) requestAnimationFrame(measureFirst);
      });
    },
    frame: frame,
    choose: choose,
    choice: function () { return choice; },
    pace: pace,
    displayHz: function () { return displayHz; },
    // The display's own pace, one retrace every k frames, or 0 while unknown.
    displayPace: function () { return displayHz ? displayHz / framesPerRetrace(displayHz) : 0; },
    untilRetrace: untilRetrace,
  };
})();
