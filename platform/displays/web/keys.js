// Key presses on the page: the browser names the physical key
// (KeyboardEvent.code); the shared key table on the C++ side
// (platform/displays/key_press.cpp) says what a US-layout PC keyboard makes
// of it. Here is only the name of each key as its USB HID usage.
'use strict';

var ZykKeys = (function () {
  var usages = {
    Enter: 0x28, Escape: 0x29, Backspace: 0x2A, Tab: 0x2B, Space: 0x2C,
    Minus: 0x2D, Equal: 0x2E, BracketLeft: 0x2F, BracketRight: 0x30, Backslash: 0x31,
    Semicolon: 0x33, Quote: 0x34, Backquote: 0x35, Comma: 0x36, Period: 0x37, Slash: 0x38,
    CapsLock: 0x39, PrintScreen: 0x46, ScrollLock: 0x47, Pause: 0x48,
    Insert: 0x49, Home: 0x4A, PageUp: 0x4B, Delete: 0x4C, End: 0x4D, PageDown: 0x4E,
    ArrowRight: 0x4F, ArrowLeft: 0x50, ArrowDown: 0x51, ArrowUp: 0x52,
    NumLock: 0x53, NumpadDivide: 0x54, NumpadMultiply: 0x55, NumpadSubtract: 0x56,
    NumpadAdd: 0x57, NumpadEnter: 0x58, NumpadDecimal: 0x63, IntlBackslash: 0x64,
    ContextMenu: 0x65, NumpadComma: 0x85,
    IntlRo: 0x87, KanaMode: 0x88, IntlYen: 0x89, Convert: 0x8A, NonConvert: 0x8B,
    ControlLeft: 0xE0, ShiftLeft: 0xE1, AltLeft: 0xE2, MetaLeft: 0xE3,
    ControlRight: 0xE4, ShiftRight: 0xE5, AltRight: 0xE6, MetaRight: 0xE7,
  };
  var letters = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ';
  for (var k = 0; k < 26; ++k) usages['Key' + letters[k]] = 0x04 + k;
  for (var d = 1; d <= 9; ++d) {
    usages['Digit' + d] = 0x1E + d - 1;
    usages['Numpad' + d] = 0x59 + d - 1;
  }
  usages.Digit0 = 0x27;
  usages.Numpad0 = 0x62;
  for (var f = 1; f <= 12; ++f) usages['F' + f] = 0x3A + f - 1;

  // What ZykKeyPress answers (web_display.cpp's PageKeyAnswer).
  var IGNORED = 0, TAKEN = 1, FULL_SCREEN = 2, SCREENSHOT = 3;
  // Keys the browser keeps for itself as well: a reload, its own full
  // screen and its developer tools still work, and the key still counts.
  var browserKeys = { F5: true, F11: true, F12: true };

  function modifiers(event) {
    return (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0) |
           (event.getModifierState('CapsLock') ? 8 : 0) | (event.getModifierState('NumLock') ? 16 : 0);
  }

  // The character the layout types on the key, when it types one.
  function typed(key) {
    return typeof key === 'string' && key.length > 0 && key.length === String.fromCodePoint(key.codePointAt(0)).length
      ? key.codePointAt(0) : 0;
  }

  function onKeyDown(event) {
    if (event.metaKey) return;  // the system's and the browser's own shortcuts
    // Windows names Ctrl+Pause by what it does (Break, key "Cancel").
    var usage = event.key === 'Cancel' ? usages.Pause : usages[event.code];
    var character = typed(event.key);
    if (usage === undefined) {
      if (!character) return;
      usage = 0;  // a key without a name that types a character
    }
    var answer = Module._ZykKeyPress(usage, character, modifiers(event), event.repeat ? 1 : 0);
    if (answer === IGNORED) return;
    if (answer !== TAKEN || !browserKeys[event.code]) event.preventDefault();
    if (event.repeat) return;
    if (answer === FULL_SCREEN) ZykPage.toggleFullScreen();
    if (answer === SCREENSHOT) ZykPage.saveScreenshot();
  }

  // Alt alone would take some browsers to their menu bar.
  function onKeyUp(event) {
    if (event.key === 'Alt') event.preventDefault();
  }

  return { onKeyDown: onKeyDown, onKeyUp: onKeyUp };
})();
