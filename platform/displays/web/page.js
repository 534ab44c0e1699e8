// The page around the emulated PC: the canvas and its sharp 4:3 scaling,
// full screen, keys and taps, the status line, ?clock=, and the waits that
// the C++ side hands back to the browser (web_page.cpp).
'use strict';

var ZykPage = (function () {
  var area, canvas, context, statusLine, fullScreenButton;
  var source = document.createElement('canvas');
  var sourceContext = source.getContext('2d');
  var drawScheduled = false, layoutNeeded = true;
  var presented = -1;
  var running = true;
  var wakeRestart = null, wakeVisible = null;
  var clockParameter = null;  // ?clock=, read by the C++ side as zyk-capture reads --clock

  // The test hooks: a test's init script makes window.zykTest an object
  // before the page loads; without it the page keeps to itself.
  function hooks() { return typeof window.zykTest === 'object' && window.zykTest ? window.zykTest : null; }

  // The largest 4:3 rectangle in the area, in device pixels; the canvas
  // holds the picture blown up by whole pixels to at least that size, and
  // the browser's smooth scaling brings it to the rectangle.
  function layout() {
    layoutNeeded = false;
    var ratio = window.devicePixelRatio || 1;
    var areaWidth = Math.round(area.clientWidth * ratio), areaHeight = Math.round(area.clientHeight * ratio);
    var width, height;
    if (areaWidth * 3 >= areaHeight * 4) {
      height = areaHeight;
      width = Math.round(areaHeight * 4 / 3);
    } else {
      width = areaWidth;
      height = Math.round(areaWidth * 3 / 4);
    }
    width = Math.max(width, 1);
    height = Math.max(height, 1);
    var blownWidth = source.width * Math.max(1, Math.ceil(width / source.width));
    var blownHeight = source.height * Math.max(1, Math.ceil(height / source.height));
    if (canvas.width !== blownWidth || canvas.height !== blownHeight) {
      canvas.width = blownWidth;
      canvas.height = blownHeight;
    }
    canvas.style.width = width / ratio + 'px';
    canvas.style.height = height / ratio + 'px';
    canvas.style.left = Math.floor((areaWidth - width) / 2) / ratio + 'px';
    canvas.style.top = Math.floor((areaHeight - height) / 2) / ratio + 'px';
    var test = hooks();
    if (test) test.laidOutFor = area.clientWidth + 'x' + area.clientHeight;
  }

  function draw() {
    drawScheduled = false;
    if (layoutNeeded) layout();
    context.imageSmoothingEnabled = false;
    context.drawImage(source, 0, 0, canvas.width, canvas.height);
    var test = hooks();
    if (test) {
      test.shown = presented;
      test.shownWidth = source.width;
      test.shownHeight = source.height;
    }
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

  function toggleFullScreen() {
    var root = document.documentElement;
    if (fullScreenElement()) {
      (document.exitFullscreen || document.webkitExitFullscreen).call(document);
    } else if (root.requestFullscreen) {
      root.requestFullscreen().catch(function () {});
    } else if (root.webkitRequestFullscreen) {
      root.webkitRequestFullscreen();
    }
  }

  function setStatus(text) { statusLine.textContent = text; }

  // Ctrl+F5, as in DOSBox: the screen as the emulated PC holds it, a PNG
  // the browser saves. Made on the page, so nothing is fetched.
  function saveScreenshot() {
    source.toBlob(function (blob) {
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
  // Keys the browser keeps for itself as well: a reload, its own full
  // screen and its developer tools still work, and the key still counts.
  var browserKeys = { F5: true, F11: true, F12: true };

  function onKeyDown(event) {
    var key = Object.prototype.hasOwnProperty.call(namedKeys, event.key) ? namedKeys[event.key] : OTHER;
    var answer = Module._ZykKeyPress(key, event.ctrlKey ? 1 : 0, event.altKey ? 1 : 0, event.repeat ? 1 : 0);
    if (event.metaKey) return;  // the system's and the browser's own shortcuts keep it too
    if (answer === IGNORED && !event.repeat) return;  // a modifier or lock key alone
    if (!browserKeys[event.code] || answer === FULL_SCREEN || answer === SCREENSHOT) event.preventDefault();
    if (answer === FULL_SCREEN) toggleFullScreen();
    if (answer === SCREENSHOT) saveScreenshot();
  }

  // Alt alone would take some browsers to their menu bar.
  function onKeyUp(event) {
    if (event.key === 'Alt') event.preventDefault();
  }

  function keystroke() { Module._ZykKeystroke(); }

  function onPointerDown(event) {
    if (event.target === fullScreenButton) return;
    if (event.pointerType === 'mouse' && event.button !== 0) return;
    canvas.focus();
    // A tap types Space, as a key would; a mouse click only starts a new
    // run, so that a double-click (full screen) does not end this one.
    if (running && event.pointerType === 'mouse') return;
    keystroke();
  }

  function start() {
    area = document.getElementById('area');
    canvas = document.getElementById('screen');
    statusLine = document.getElementById('status');
    fullScreenButton = document.getElementById('full-screen');
    context = canvas.getContext('2d', { alpha: false });
    source.width = 320;
    source.height = 200;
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
    fullScreenButton.addEventListener('click', function () {
      toggleFullScreen();
      canvas.focus();
    });
    canvas.focus();
    window.focus();
  }

  return {
    start: start,
    toggleFullScreen: toggleFullScreen,
    saveScreenshot: saveScreenshot,

    // ---- Called by the C++ side ------------------------------------------
    // rgba: a view of the wasm memory, valid during the call only.
    present: function (rgba, width, height, retrace) {
      var test = hooks();
      if (test) {
        test.presented = retrace;
        (test.presentTimes = test.presentTimes || []).push(performance.now());
        // The benchmark's way to tell the page's own work from the browser's drawing.
        if (test.skipDrawing) return;
      }
      if (source.width !== width || source.height !== height) {
        source.width = width;
        source.height = height;
        layoutNeeded = true;
      }
      sourceContext.putImageData(new ImageData(rgba, width, height), 0, 0);
      presented = retrace;
      scheduleDraw();
    },
    ended: function (code) {
      running = false;
      document.body.dataset.exitCode = String(code);
      setStatus('Exit code ' + code + '. A key or a click starts it again.');
    },
    restart: function () {
      running = true;
      delete document.body.dataset.exitCode;
      setStatus('');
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
      return new Promise(function (resolve) {
        var timer = ms >= 0 ? setTimeout(function () { wakeRestart = null; resolve(); }, ms) : 0;
        wakeRestart = function () { clearTimeout(timer); resolve(); };
      });
    },
    holdsAfter: function (retrace) {
      var test = hooks();
      return !!test && test.holdAfter === retrace;
    },
    untilReleased: function () {
      var test = hooks();
      return new Promise(function (resolve) {
        test.held = presented;
        test.release = function () {
          test.held = null;
          resolve();
        };
      });
    },
  };
})();

Module.preRun = [ZykPage.start];
