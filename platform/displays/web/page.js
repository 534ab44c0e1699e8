// The page around the emulated PC: the canvas and its sharp 4:3 scaling,
// full screen, keys and taps, the status line, ?clock=, and the waits that
// the C++ side hands back to the browser (web_page.cpp).
'use strict';

var ZykPage = (function () {
  var area, canvas, context, statusLine, fullScreenButton, vgaButton, displayButton, playButton;
  // With prefers-reduced-motion the page holds its first picture until Play.
  var played = false, waitingForPlay = null;
  var drawScheduled = false, layoutNeeded = true, canvasCleared = true;
  // The emulated screen's latest picture, and the one the canvas shows.
  // Pictures are counted apart from retraces: the end screens show new
  // pictures (the cursor blinking) after the last retrace.
  var pictureWidth = 0, pictureHeight = 0, presented = -1, pictures = 0, drawnPictures = 0;
  var shownRows = 0;
  var running = true, exitCode = 0, touched = false;
  var screenDescription = 'The ZYK intro, starting.';  // what the screen shows, from the C++ side
  var wakeRestart = null, wakeVisible = null;
  var clockParameter = null;  // ?clock=, read by the C++ side as zyk-capture reads --clock

  // The test hooks: a test's init script makes window.zykTest an object
  // before the page loads; without it the page keeps to itself. A WebDriver
  // client, which cannot run a script before the page's, hands them over in
  // the address's fragment instead, and finds the page's errors among them.
  // An address is anyone's to write, so the fragment is taken only whole
  // and well formed, and its holds last only until the visitor's first key
  // or tap (lapseAddressHooks).
  var kRecorded = 4096;  // the most of each kind that the page keeps for tests
  var addressHooks = false;

  // The hooks a fragment may set, each with the values it takes.
  var kAddressHooks = {
    holdAfter: function (value) { return Number.isSafeInteger(value) && value >= 0; },
    holdEnd: function (value) { return typeof value === 'boolean'; },
    skipDrawing: function (value) { return typeof value === 'boolean'; },
    displayHz: function (value) { return typeof value === 'number' && isFinite(value) && value > 0; },
  };

  // '#zykTest=' and a JSON object of known hooks, URI-encoded: a fresh
  // object of them, or null.
  function hooksFromFragment(fragment) {
    var value;
    try {
      value = JSON.parse(decodeURIComponent(fragment));
    } catch (error) {
      return null;
    }
    if (typeof value !== 'object' || value === null || Array.isArray(value)) return null;
    var taken = {};
    for (var name in value) {
      if (!Object.prototype.hasOwnProperty.call(value, name)) continue;
      if (!Object.prototype.hasOwnProperty.call(kAddressHooks, name) || !kAddressHooks[name](value[name])) return null;
      taken[name] = value[name];
    }
    return taken;
  }

  function record(list, entry) {
    list.push(entry);
    if (list.length > kRecorded) list.splice(0, list.length - kRecorded);
  }

  if (window.zykTest === undefined && (location.hash === '#zykTest' || location.hash.indexOf('#zykTest=') === 0)) {
    var fromAddress = location.hash.indexOf('#zykTest=') === 0 ? hooksFromFragment(location.hash.slice('#zykTest='.length)) : null;
    if (fromAddress) {
      addressHooks = true;
      fromAddress.errors = [];
      window.zykTest = fromAddress;
      window.addEventListener('error', function (event) { record(fromAddress.errors, String(event.message)); });
      window.addEventListener('unhandledrejection', function (event) { record(fromAddress.errors, String(event.reason)); });
    } else {
      console.warn('zyk: ignoring the address\'s #zykTest: it takes a JSON object of ' + Object.keys(kAddressHooks).join(', '));
    }
  }

  function hooks() { return typeof window.zykTest === 'object' && window.zykTest ? window.zykTest : null; }

  // The largest 4:3 rectangle in the area, in device pixels, as the C++
  // fits it for every display. The canvas has the picture's own columns and
  // one row for each row of device pixels it covers (web_display.cpp makes
  // those rows); CSS widens the columns to the rectangle without smoothing,
  // so each is whole device pixels wide.
  function layout() {
    layoutNeeded = false;
    var ratio = window.devicePixelRatio || 1;
    var areaWidth = Math.round(area.clientWidth * ratio), areaHeight = Math.round(area.clientHeight * ratio);
    var width = Math.max(Module._ZykFourThirdsWidth(areaWidth, areaHeight), 1);
    var height = Math.max(Module._ZykFourThirdsHeight(areaWidth, areaHeight), 1);
    // Below the picture's own height the browser scales the rows down.
    var rows = Math.max(height, pictureHeight);
    if (canvas.width !== pictureWidth || canvas.height !== rows) {
      canvas.width = pictureWidth;
      canvas.height = rows;
      canvasCleared = true;
    }
    shownRows = rows;
    canvas.style.width = width / ratio + 'px';
    canvas.style.height = height / ratio + 'px';
    canvas.style.left = Math.floor((areaWidth - width) / 2) / ratio + 'px';
    canvas.style.top = Math.floor((areaHeight - height) / 2) / ratio + 'px';
    var test = hooks();
    if (test) test.laidOutFor = area.clientWidth + 'x' + area.clientHeight;
  }

  // The latest picture onto the canvas, made for its size on the screen.
  function drawLatest() {
    if (layoutNeeded) layout();
    var cleared = canvasCleared;
    canvasCleared = false;
    Module._ZykDrawPicture(shownRows, cleared ? 1 : 0);
    drawnPictures = pictures;
    var test = hooks();
    if (test) {
      test.undrawn = 0;
      test.shown = presented;
      test.shownWidth = pictureWidth;
      test.shownHeight = pictureHeight;
    }
  }

  function draw(now) {
    drawScheduled = false;
    ZykPacing.frame(now);
    if (pictureWidth && (drawnPictures !== pictures || layoutNeeded)) drawLatest();
  }

  function scheduleDraw() {
    if (drawScheduled) return;
    drawScheduled = true;
    requestAnimationFrame(draw);
  }

  function relayout() {
    layoutNeeded = true;
    scheduleDraw();
  }

  function fullScreenElement() { return document.fullscreenElement || document.webkitFullscreenElement || null; }

  // Where the page may not go full screen (no Fullscreen API for it, as on
  // an iPhone, or a frame not allowed it), the picture fills the browser's
  // viewport instead.
  function canGoFullScreen() {
    var root = document.documentElement;
    return !!((root.requestFullscreen && document.fullscreenEnabled !== false) ||
              (root.webkitRequestFullscreen && document.webkitFullscreenEnabled !== false));
  }

  function toggleFullScreen() {
    var root = document.documentElement;
    if (!canGoFullScreen()) {
      document.body.classList.toggle('filled');
      relayout();
    } else if (fullScreenElement()) {
      (document.exitFullscreen || document.webkitExitFullscreen).call(document);
    } else if (root.requestFullscreen) {
      root.requestFullscreen().catch(function () {});
    } else {
      root.webkitRequestFullscreen();
    }
  }

  function setStatus(text) { statusLine.textContent = text; }

  // A touch screen's visitor taps: the page says so once it has seen a tap,
  // or where the pointer is a finger.
  function touchScreen() {
    return touched || (!!window.matchMedia && window.matchMedia('(pointer: coarse)').matches);
  }

  // The status and the canvas's label say what ends the run or starts the
  // next; the label also says what the screen shows (describe).
  function sayWhatEnds() {
    var touch = touchScreen();
    if (!running) setStatus('Exit code ' + exitCode + '. ' + (touch ? 'A tap' : 'A key or a click') + ' starts it again.');
    var action = running ? (touch ? 'A tap ends it.' : 'Any key ends it.')
                         : (touch ? 'A tap starts it again.' : 'A key or a click starts it again.');
    canvas.setAttribute('aria-label', screenDescription + ' ' + action);
  }

  function reducedMotion() { return !!window.matchMedia && window.matchMedia('(prefers-reduced-motion: reduce)').matches; }

  function play() {
    played = true;
    playButton.hidden = true;
    canvas.focus();
    if (waitingForPlay) {
      var wake = waitingForPlay;
      waitingForPlay = null;
      wake();
    }
  }

  // ---- The pace control ------------------------------------------------------

  function formatHz(hz) { return (Math.round(hz * 10) / 10).toString() + ' Hz'; }

  // The two paces on their buttons, the one in force pressed.
  function showPace() {
    var current = ZykPacing.pace(), displayPace = ZykPacing.displayPace(), vgaHz = ZykPacing.vgaHz();
    vgaButton.textContent = formatHz(vgaHz) + ' (VGA)';
    vgaButton.setAttribute('aria-pressed', String(!current.display && current.hz === vgaHz));
    // Shown once there is a rate to show.
    displayButton.hidden = !displayPace;
    displayButton.parentNode.classList.toggle('both', !!displayPace);
    if (displayPace) displayButton.textContent = formatHz(displayPace) + ' (this screen)';
    displayButton.setAttribute('aria-pressed', String(current.display));
    var test = hooks();
    if (test) test.pace = { hz: current.hz, display: current.display, frames: current.frames, displayHz: ZykPacing.displayHz(),
                             measuredHz: ZykPacing.measuredHz() };
  }

  // Asked for the display's pace, the page says once when it cannot learn it.
  function warnIfDisplayUnknown() {
    if (ZykPacing.displayUnknown() && running)
      setStatus("This screen's refresh rate is not known: the VGA's " + formatHz(ZykPacing.vgaHz()) + '.');
  }

  // Ctrl+F5, as in DOSBox: the screen as the emulated PC holds it, a PNG
  // the browser saves. Made on the page, so nothing is fetched.
  function saveScreenshot() { Module._ZykSaveScreenshot(); }

  function saveRgba(rgba, width, height) {
    var picture = document.createElement('canvas');
    picture.width = width;
    picture.height = height;
    picture.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(rgba), width, height), 0, 0);
    picture.toBlob(function (blob) {
      if (!blob) return;
      var link = document.createElement('a');
      link.href = URL.createObjectURL(blob);
      link.download = 'zyk.png';
      document.body.appendChild(link);
      link.click();
      link.remove();
      setTimeout(function () { URL.revokeObjectURL(link.href); }, 0);
    }, 'image/png');
  }

  // ---- Input ---------------------------------------------------------------

  // Key presses go through the shared key table (key_press.cpp), named by
  // the few keys it tells apart (key_press.h's Key).
  var OTHER = 0, MODIFIER = 1, LOCK = 2, ENTER = 3, F5 = 4, PAUSE = 5;
  var namedKeys = {
    Shift: MODIFIER, Control: MODIFIER, Alt: MODIFIER, AltGraph: MODIFIER, Meta: MODIFIER, OS: MODIFIER,
    Super: MODIFIER, Hyper: MODIFIER, Fn: MODIFIER, Symbol: MODIFIER,
    CapsLock: LOCK, NumLock: LOCK, ScrollLock: LOCK, FnLock: LOCK, SymbolLock: LOCK,
    Enter: ENTER, F5: F5, Pause: PAUSE,
    Cancel: PAUSE,  // Windows names Ctrl+Pause by what it does (Break)
  };
  // What ZykKeyPress answers (web_display.cpp's PageKeyAnswer).
  var IGNORED = 0, TAKEN = 1, FULL_SCREEN = 2, SCREENSHOT = 3;

  function isLetter(event, letter) { return event.code === 'Key' + letter || String(event.key).toUpperCase() === letter; }

  // The browser's own full screen and developer tools, as Alt+Enter is the
  // window's: the browser does its job and the run never sees the key.
  function browsersOwn(event) {
    return event.key === 'F11' || event.key === 'F12' ||
           (event.ctrlKey && event.shiftKey && !event.altKey && isLetter(event, 'I')) ||  // developer tools
           (event.metaKey && event.altKey && isLetter(event, 'I')) ||  // the same on a Mac
           (event.metaKey && event.ctrlKey && isLetter(event, 'F'));   // a Mac's full screen
  }

  // A reload is the browser's too, and still a keystroke: the run it ends
  // starts again on the new page anyway. (Ctrl+F5 is the screenshot.)
  function reloads(event) {
    return (event.key === 'F5' && !event.ctrlKey) || (event.ctrlKey && !event.altKey && isLetter(event, 'R'));
  }

  function onKeyDown(event) {
    if (browsersOwn(event)) return;
    var key = Object.prototype.hasOwnProperty.call(namedKeys, event.key) ? namedKeys[event.key] : OTHER;
    var answer = Module._ZykKeyPress(key, event.ctrlKey ? 1 : 0, event.altKey ? 1 : 0, event.repeat ? 1 : 0);
    if (answer === TAKEN) lapseAddressHooks();
    if (event.metaKey) return;  // the system's and the browser's own shortcuts keep it too
    if (answer === IGNORED && !event.repeat) return;  // a modifier or lock key alone
    if (!reloads(event) || answer === FULL_SCREEN || answer === SCREENSHOT) event.preventDefault();
    if (answer === FULL_SCREEN) toggleFullScreen();
    if (answer === SCREENSHOT) saveScreenshot();
  }

  // Alt alone would take some browsers to their menu bar.
  function onKeyUp(event) {
    if (event.key === 'Alt') event.preventDefault();
  }

  function keystroke() { Module._ZykKeystroke(); }

  function onPointerDown(event) {
    if (event.target === fullScreenButton || event.target === playButton) return;
    if (event.pointerType === 'mouse' && event.button !== 0) return;
    canvas.focus();
    if (event.pointerType === 'touch' && !touched) {
      touched = true;
      sayWhatEnds();
    }
    // A tap types Space, as a key would; a mouse click only starts a new
    // run, so that a double-click (full screen) does not end this one.
    if (!running || event.pointerType !== 'mouse') keystroke();
    lapseAddressHooks();
  }

  // The visitor's first key or tap ends what the address's fragment asked
  // for: a hold lets go and the pictures are drawn, as on a page without it.
  function lapseAddressHooks() {
    if (!addressHooks) return;
    addressHooks = false;
    var test = hooks();
    if (!test) return;
    delete test.holdAfter;
    delete test.holdEnd;
    delete test.skipDrawing;
    if (test.held !== null && test.held !== undefined && typeof test.release === 'function') test.release();
    scheduleDraw();
  }

  function start() {
    area = document.getElementById('area');
    canvas = document.getElementById('screen');
    statusLine = document.getElementById('status');
    fullScreenButton = document.getElementById('full-screen');
    playButton = document.getElementById('play');
    vgaButton = document.getElementById('pace-vga');
    displayButton = document.getElementById('pace-display');
    context = canvas.getContext('2d', { alpha: false });
    // Without the script the controls would do nothing: they show with it.
    document.getElementById('controls').hidden = false;
    sayWhatEnds();
    clockParameter = new URLSearchParams(location.search).get('clock');

    window.addEventListener('keydown', onKeyDown, true);
    window.addEventListener('keyup', onKeyUp, true);
    window.addEventListener('resize', relayout);
    if (typeof ResizeObserver === 'function') new ResizeObserver(relayout).observe(area);
    document.addEventListener('fullscreenchange', relayout);
    document.addEventListener('visibilitychange', function () {
      if (!document.hidden && wakeVisible) {
        var wake = wakeVisible;
        wakeVisible = null;
        wake();
      }
    });
    area.addEventListener('pointerdown', onPointerDown);
    area.addEventListener('dblclick', toggleFullScreen);
    playButton.addEventListener('click', play);
    fullScreenButton.addEventListener('click', function () {
      toggleFullScreen();
      canvas.focus();
    });
    // A click on the pace is no keystroke: it only sets the pace, and gives
    // the keys back to the picture.
    vgaButton.addEventListener('click', function () {
      ZykPacing.choose('vga');
      canvas.focus();
    });
    displayButton.addEventListener('click', function () {
      ZykPacing.choose('display');
      canvas.focus();
    });
    ZykPacing.start(showPace);
    // The pace is the C++ side's, there once the runtime is.
    Module.onRuntimeInitialized = showPace;
    setTimeout(warnIfDisplayUnknown, 2000);
    // In another page's frame the keys come after a click into it; on its
    // own the page takes them at once.
    if (window.self === window.top) {
      canvas.focus();
      window.focus();
    }
  }

  return {
    start: start,
    toggleFullScreen: toggleFullScreen,
    saveScreenshot: saveScreenshot,

    // ---- Called by the C++ side ------------------------------------------
    // A parameter's text into the C++ side's `buffer` of `size` bytes, any
    // character beyond ASCII as 0xFF, so that the C++ reading refuses it;
    // -1 when there is none. A text too long for the buffer is cut short and
    // marked so, as no value it could hold would fit.
    copyParameter: function (text, buffer, size) {
      if (text == null) return -1;
      if (text.length >= size) text = text.slice(0, size - 2) + '\u00ff';
      for (var k = 0; k < text.length; ++k) {
        var c = text.charCodeAt(k);
        HEAPU8[buffer + k] = c > 0 && c < 128 ? c : 255;
      }
      HEAPU8[buffer + text.length] = 0;
      return 0;
    },
    pictureReady: function (width, height, retrace) {
      var test = hooks();
      if (test) {
        test.presented = retrace;
        if (!Array.isArray(test.presentTimes)) test.presentTimes = [];
        record(test.presentTimes, performance.now());
      }
      presented = retrace;
      ++pictures;
      if (test) test.undrawn = pictures - drawnPictures;
      if (pictureWidth !== width || pictureHeight !== height) {
        pictureWidth = width;
        pictureHeight = height;
        layoutNeeded = true;
      }
      // The benchmark's way to tell the page's own work from the drawing.
      if (test && test.skipDrawing) return;
      // Paced by the display, the retrace came with this animation frame.
      if (ZykPacing.pace().display) drawLatest();
      else scheduleDraw();
    },
    // rgba: a view of the wasm memory, valid during the call only.
    putRows: function (rgba, width, height, x, y, w, h) {
      context.putImageData(new ImageData(rgba, width, height), 0, 0, x, y, w, h);
    },
    saveRgba: saveRgba,
    // What the screen shows, in words, for the canvas's label.
    describe: function (text) {
      screenDescription = text;
      sayWhatEnds();
    },
    ended: function (code) {
      running = false;
      exitCode = code;
      ZykPacing.setMeasuring(false);
      document.body.dataset.exitCode = String(code);
      sayWhatEnds();
    },
    restart: function () {
      running = true;
      ZykPacing.setMeasuring(true);
      delete document.body.dataset.exitCode;
      setStatus('');
      sayWhatEnds();
      if (wakeRestart) {
        var wake = wakeRestart;
        wakeRestart = null;
        wake();
      }
    },
    clockParameter: function () { return clockParameter; },
    untilVisible: function () {
      var test = hooks();
      if (test) test.waitingForVisible = true;
      return new Promise(function (resolve) {
        wakeVisible = function () {
          if (test) test.waitingForVisible = false;
          resolve();
        };
      });
    },
    untilRestart: function (ms) {
      var test = hooks();
      return new Promise(function (resolve) {
        // A test's holdEnd keeps each picture of the blinking end screen
        // until it calls releaseEnd: a machine too busy to read the canvas
        // between two blinks still reads one picture whole.
        if (test && test.holdEnd && ms >= 0 && test.endLetGo !== presented) {
          var held = presented;
          test.endHeld = held;
          var wake = function () {
            test.endHeld = null;
            resolve();
          };
          test.releaseEnd = function () {
            test.endLetGo = held;
            wakeRestart = null;
            wake();
          };
          wakeRestart = wake;
          return;
        }
        var timer = ms >= 0 ? setTimeout(function () { wakeRestart = null; resolve(); }, ms) : 0;
        wakeRestart = function () { clearTimeout(timer); resolve(); };
      });
    },
    // A test's hold, or the first picture for one who asked for less motion.
    holdsAfter: function (retrace) {
      var test = hooks();
      return (!!test && test.holdAfter === retrace) || (!played && reducedMotion());
    },
    untilReleased: function () {
      var test = hooks();
      return new Promise(function (resolve) {
        if (test && test.holdAfter === presented) {
          test.held = presented;
          test.release = function () {
            test.held = null;
            resolve();
          };
        } else {
          playButton.hidden = false;
          waitingForPlay = resolve;
        }
      });
    },
  };
})();

Module.preRun = [ZykPage.start];
