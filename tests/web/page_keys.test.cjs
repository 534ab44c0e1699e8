// Keys on the page, through the shared key table: any key ends the run as on
// DOS (Ctrl+C too), Ctrl+Pause breaks it off, modifiers and lock keys alone,
// releases and Alt+Enter do not count, Ctrl+F5 saves the screen, and after
// the end a key starts the next run.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const { test, before, after } = require('node:test');
const { PNG } = require('pngjs');
const web = require('./zyk_page.cjs');

let browser;
before(async () => { browser = await web.launch(); });
after(async () => { await browser.close(); });

const kClock = '11:22:33.44';
const kHeld = 20;
// The text cursor's cell after the exit line, row 1, column 0.
const inCursorCell = (x, y) => x < 9 && y >= 16 && y < 32;

async function heldPage() {
  const opened = await web.openPage(browser, { query: `?clock=${kClock}`, hooks: { holdAfter: kHeld }, viewport: web.kTextViewport });
  await web.untilHeldAt(opened.page, kHeld);
  return opened;
}

const kEndingKeys = [
  'KeyA', 'Shift+Digit1', 'Control+KeyC', 'Enter', 'Escape', 'ArrowUp', 'F10', 'Numpad7', 'Space',
  'Control+Digit1', 'Control+Tab', 'ContextMenu', 'PrintScreen', 'Pause', 'Alt+Semicolon', 'AudioVolumeMute', 'Alt+Escape',
  'Alt+Backspace', 'Control+NumpadAdd', 'Numpad5',
];
for (const key of kEndingKeys) {
  test(`${key} ends the run: "made by ZYK" on the text screen, exit code 0`, async () => {
    const { context, page, record } = await heldPage();
    try {
      await page.keyboard.press(key);
      await web.release(page);
      assert.equal(await web.untilEnded(page), 0);
      assert.equal(await page.textContent('#status'), 'Exit code 0. A key or a click starts it again.');
      await web.until(page, 'the 720-wide text screen on the canvas', () => window.zykTest.shownWidth === 720);
      const expected = web.capture(['--clock', kClock, '--key', String(kHeld), '--frame', String(kHeld + 1)]);
      assert.equal(web.differences(await web.readScreen(page), expected, { skip: inCursorCell }), '');
      assert.deepEqual(record.errors, []);
    } finally {
      await context.close();
    }
  });
}

test('Ctrl+Pause breaks it off: the picture with "^C" stays, exit code 255', async () => {
  const { context, page, record } = await heldPage();
  try {
    await page.keyboard.press('Control+Pause');
    await web.release(page);
    assert.equal(await web.untilEnded(page), 255);
    assert.equal(await page.textContent('#status'), 'Exit code 255. A key or a click starts it again.');
    const expected = web.capture(['--clock', kClock, '--break', String(kHeld), '--frame', String(kHeld + 1)]);
    assert.equal(web.differences(await web.readScreen(page), expected), '');
    assert.deepEqual(record.errors, []);
  } finally {
    await context.close();
  }
});

test('modifiers and lock keys alone, key releases and Alt+Enter are no keystrokes', async () => {
  const { context, page, record } = await heldPage();
  try {
    for (const key of ['Shift', 'Control', 'Alt', 'AltGraph', 'CapsLock', 'NumLock', 'ScrollLock', 'Meta', 'Alt+Enter'])
      await page.keyboard.press(key);
    for (const key of ['KeyA', 'Escape', 'ContextMenu']) await page.keyboard.up(key);
    await web.release(page);
    await web.until(page, `retrace ${kHeld + 30} presented`, (from) => window.zykTest.presented >= from + 30, kHeld);
    assert.equal(await page.evaluate(() => document.body.dataset.exitCode), undefined);
    assert.deepEqual(record.errors, []);
  } finally {
    await context.close();
  }
});

test('Alt+Enter toggles full screen', async () => {
  const { context, page } = await heldPage();
  try {
    await page.keyboard.press('Alt+Enter');
    await web.until(page, 'full screen after Alt+Enter', () => document.fullscreenElement === document.documentElement);
    await page.keyboard.press('Alt+Enter');
    await web.until(page, 'the page to leave full screen after Alt+Enter', () => document.fullscreenElement === null);
    await page.dblclick('#screen');
    await web.until(page, 'full screen after a double click', () => document.fullscreenElement === document.documentElement);
    await page.click('#full-screen');
    await web.until(page, 'the page to leave full screen after its button', () => document.fullscreenElement === null);
  } finally {
    await context.close();
  }
});

test('Ctrl+F5 saves the screen as a PNG and the run goes on', async () => {
  const { context, page } = await web.openPage(browser, { query: `?clock=${kClock}`, hooks: { holdAfter: kHeld } });
  try {
    await web.untilHeldAt(page, kHeld);
    const [download] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('Control+F5')]);
    assert.equal(download.suggestedFilename(), 'zyk.png');
    const png = PNG.sync.read(fs.readFileSync(await download.path()));
    const saved = { width: png.width, height: png.height, rgb: Buffer.alloc(png.width * png.height * 3) };
    for (let k = 0; k < png.width * png.height; ++k) png.data.copy(saved.rgb, 3 * k, 4 * k, 4 * k + 3);
    // The picture as seen at 4:3, 1600x1200: zyk-capture's --scale 5.
    assert.equal(web.differences(saved, web.capture(['--clock', kClock, '--frame', String(kHeld), '--scale', '5'])), '');
    await web.release(page);
    await web.until(page, `retrace ${kHeld + 10} presented after the save`, (from) => window.zykTest.presented >= from + 10, kHeld);
    assert.equal(await page.evaluate(() => document.body.dataset.exitCode), undefined);
  } finally {
    await context.close();
  }
});

// On the end screen: the text screen as seen, 3 lines for each of its 400
// and its 720 columns scaled sharply to 1600, so that where a pixel falls
// well inside one column it is that column's colour.
test('Ctrl+F5 on the end screen saves the text screen at 1600x1200', async () => {
  const { context, page } = await web.openPage(browser, { query: `?clock=${kClock}`, hooks: { holdAfter: kHeld, holdEnd: true },
                                                          viewport: web.kTextViewport });
  try {
    await web.untilHeldAt(page, kHeld);
    await page.keyboard.press('KeyA');
    await web.release(page);
    assert.equal(await web.untilEnded(page), 0);
    // The end screen held, so that the picture saved is the one shown.
    const retrace = await web.untilEndHeld(page);
    const [download] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('Control+F5')]);
    const png = PNG.sync.read(fs.readFileSync(await download.path()));
    assert.equal(png.width, 1600);
    assert.equal(png.height, 1200);
    const expected = web.capture(['--clock', kClock, '--key', String(kHeld), '--frame', String(retrace)]);
    const problems = [];
    for (let y = 0; y < 1200 && problems.length < 5; ++y)
      for (let x = 0; x < 1600 && problems.length < 5; ++x) {
        const k = 4 * (y * 1600 + x);
        const above = 4 * ((y - y % 3) * 1600 + x);
        if (png.data.compare(png.data, above, above + 3, k, k + 3) !== 0) problems.push(`(${x}, ${y}) is not its row's`);
        const at = (x + 0.5) * 720 / 1600, column = Math.floor(at);
        if (at - column < 0.3 || at - column > 0.7) continue;
        const e = 3 * (Math.floor(y / 3) * 720 + column);
        if (png.data.compare(expected.rgb, e, e + 3, k, k + 3) !== 0) problems.push(`(${x}, ${y}) is not column ${column}'s`);
      }
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test('after the end a key starts a new run, its auto-repeat does not', async () => {
  const { context, page, record } = await heldPage();
  try {
    await page.keyboard.down('KeyQ');
    await web.release(page);
    assert.equal(await web.untilEnded(page), 0);
    await page.keyboard.down('KeyQ');  // held on: a repeat
    assert.equal(await page.evaluate(() => document.body.dataset.exitCode), '0');
    await page.keyboard.up('KeyQ');
    await page.evaluate(() => { window.zykTest.holdAfter = 5; });
    await page.keyboard.press('KeyW');
    await web.until(page, 'a new run (no exit code) after a key', () => document.body.dataset.exitCode === undefined);
    await web.untilHeldAt(page, 5);
    assert.equal(web.differences(await web.readScreen(page), web.capture(['--clock', kClock, '--frame', '5'])), '');
    // Ctrl+Pause after a break's end starts a new run as well.
    await web.release(page);
    await page.keyboard.press('Control+Pause');
    assert.equal(await web.untilEnded(page), 255);
    await page.keyboard.press('Control+Pause');
    await web.until(page, 'a new run (no exit code) after Ctrl+Pause', () => document.body.dataset.exitCode === undefined);
    assert.deepEqual(record.errors, []);
  } finally {
    await context.close();
  }
});
