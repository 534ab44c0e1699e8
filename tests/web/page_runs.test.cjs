// A run on the page from start to end and the next: a tap ends it as a key
// does, the text screen stays with its cursor blinking, a key or a click
// starts a new run from the start; stalls and hidden pages are not caught up.
'use strict';

const assert = require('node:assert/strict');
const { test, before, after } = require('node:test');
const web = require('./zyk_page.cjs');

let browser;
before(async () => { browser = await web.launch(); });
after(async () => { await browser.close(); });

const kClock = '18:02:44.07';

// The text screen of 9x16 cells, and the text cursor's cell after the exit
// line: row 1, column 0.
const kTextWidth = 720, kTextHeight = 400;
const inCursorCell = (x, y) => x < 9 && y >= 16 && y < 32;

// Whether the canvas shows the text cursor after the exit line.
async function showsCursor(page) {
  return page.evaluate(([width, height]) => {
    const canvas = document.getElementById('screen');
    if (window.zykTest.shownWidth !== width) return null;
    // One dot of its bottom line, line 14 of the cell: a screen row that shows it alone.
    const row = Math.ceil(30 * canvas.height / height);
    return canvas.getContext('2d').getImageData(3, row, 1, 1).data[0] > 0;
  }, [kTextWidth, kTextHeight]);
}

test('a tap ends the run with "made by ZYK" on the text screen, exit code 0, the cursor blinking', async () => {
  const frame = 40;
  const { context, page, record } = await web.openPage(browser, { query: `?clock=${kClock}`, hooks: { holdAfter: frame, holdEnd: true },
                                                                  hasTouch: true, viewport: web.kTextViewport });
  try {
    await web.untilHeldAt(page, frame);
    await page.touchscreen.tap(500, 300);
    await web.release(page);
    assert.equal(await web.untilEnded(page), 0);
    assert.equal(await page.textContent('#status'), 'Exit code 0. A tap starts it again.');
    // Each picture of the end screen, held while it is read, is
    // zyk-capture's of the same retrace, cursor and all. The cursor on row
    // 1 comes and goes, lines 13 and 14 of the cell, in step with the
    // retraces the page counts on: shown for 8, hidden for 8.
    const run = ['--clock', kClock, '--key', String(frame)];
    const cursor = new Set();
    const kPictures = 10;
    let retrace = await web.untilEndHeld(page);
    for (let pictures = 1; pictures <= kPictures; ++pictures) {
      if (pictures > 1) retrace = await web.nextEndPicture(page);
      const shown = await web.readScreen(page);
      assert.equal(shown.width, kTextWidth);
      assert.equal(shown.height, kTextHeight);
      assert.equal(web.differences(shown, web.capture([...run, '--frame', String(retrace)])), '', `retrace ${retrace}`);
      cursor.add(await showsCursor(page));
      if (cursor.has(true) && cursor.has(false)) break;
    }
    assert.ok(cursor.has(true) && cursor.has(false),
              `in ${kPictures} pictures of the end screen the cursor was only ever ${[...cursor]}`);
    assert.deepEqual(record.errors, []);
  } finally {
    await context.close();
  }
});

test('a mouse click leaves the run alone; after the end it starts a new one from the start', async () => {
  const { context, page, record } = await web.openPage(browser, { query: `?clock=${kClock}`, hooks: { holdAfter: 30 }, hasTouch: true });
  try {
    await web.untilHeldAt(page, 30);
    await page.mouse.click(500, 300);
    await web.release(page);
    await web.until(page, 'retrace 60 presented', () => window.zykTest.presented >= 60);
    assert.equal(await page.evaluate(() => document.body.dataset.exitCode), undefined);

    await page.touchscreen.tap(500, 300);
    assert.equal(await web.untilEnded(page), 0);
    // The next run, held at frame 25 of its own: the same picture as a
    // first run's frame 25, so every counter started again at zero.
    await page.evaluate(() => { window.zykTest.holdAfter = 25; window.zykTest.presentTimes = []; });
    await page.mouse.click(500, 300);
    await web.until(page, 'a new run (no exit code) after the click', () => document.body.dataset.exitCode === undefined);
    assert.equal(await page.textContent('#status'), '');
    await web.untilHeldAt(page, 25);
    assert.equal(web.differences(await web.readScreen(page), web.capture(['--clock', kClock, '--frame', '25'])), '');
    assert.deepEqual(record.errors, []);
  } finally {
    await context.close();
  }
});

// How long the page took for `count` retraces from the first one after
// `held`, by the times at which it presented them.
// The slowest pace a run of present times allows: the longest mean gap
// between any two of them. A busy machine makes a present late, never
// early, and the least late present is followed by gaps that add up to at
// least the pace: so this is never under the pace however late some come,
// where one late present followed by one on time shortens a single gap.
function slowestPace(times) {
  let longest = 0;
  for (let j = 0; j < times.length; ++j) {
    for (let k = j + 1; k < times.length; ++k) longest = Math.max(longest, (times[k] - times[j]) / (k - j));
  }
  return longest;
}

// The present times of the `count` + 1 retraces after retrace `held`.
async function timesOfFramesAfter(page, held, count) {
  const first = held + 1;
  await web.until(page, `retrace ${first + count} presented`, ([from, n]) => window.zykTest.presented >= from + n, [first, count]);
  return page.evaluate(([from, n]) => {
    const test = window.zykTest, times = test.presentTimes;
    const at = (retrace) => times[times.length - 1 - (test.presented - retrace)];
    return Array.from({ length: n + 1 }, (_, k) => at(from + k));
  }, [first, count]);
}

test('after a stall the frames keep their pace instead of catching up', async () => {
  const held = 20;
  const { context, page } = await web.openPage(browser, { hooks: { holdAfter: held } });
  try {
    await web.untilHeldAt(page, held);
    // A stall of a second: 70 frames' worth.
    await web.until(page, 'a second of the page\'s clock gone by',
                    () => !window.zykTest.stallFrom ? (window.zykTest.stallFrom = performance.now(), false)
                                                    : performance.now() - window.zykTest.stallFrom > 1000);
    await web.release(page);
    // A retrace takes 14.3 ms at 70.086 Hz; a catch-up would show them at once.
    const times = await timesOfFramesAfter(page, held, 8);
    assert.ok(slowestPace(times) > 7, `frames at ${times.map((t) => (t - times[0]).toFixed(1)).join(', ')} ms after the stall`);
  } finally {
    await context.close();
  }
});

test('after a stall the cursor blinks on in step instead of catching up', async () => {
  const { context, page } = await web.openPage(browser, { query: `?clock=${kClock}`, hasTouch: true });
  try {
    await web.until(page, 'retrace 5 presented', () => window.zykTest.presented >= 5);
    await page.touchscreen.tap(500, 300);
    assert.equal(await web.untilEnded(page), 0);
    // The page's one thread busy for a second and a half: 13 blinks' worth.
    const presents = await page.evaluate(() => {
      const from = performance.now();
      while (performance.now() - from < 1500) {}
      return window.zykTest.presentTimes.length;
    });
    await web.until(page, '4 pictures of the end screen presented after the stall',
                    (from) => window.zykTest.presentTimes.length >= from + 4, presents);
    const times = await page.evaluate((from) => window.zykTest.presentTimes.slice(from), presents);
    // One blink is 8 retraces, 114 ms; the first may come early, to get back
    // in step; a catch-up would show the stall's 13 at once.
    const blinks = times.slice(1);
    assert.ok(slowestPace(blinks) > 60, `blinks at ${blinks.map((t) => (t - blinks[0]).toFixed(1)).join(', ')} ms`);
  } finally {
    await context.close();
  }
});

test('a hidden page stops the intro, and it goes on from there when shown', async () => {
  const { context, page } = await web.openPage(browser);
  try {
    await web.until(page, 'retrace 10 presented', () => window.zykTest.presented >= 10);
    await page.evaluate(() => {
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
      document.dispatchEvent(new Event('visibilitychange'));
    });
    await web.until(page, 'the hidden page to wait to be shown', () => window.zykTest.waitingForVisible === true);
    const stopped = await page.evaluate(() => window.zykTest.presented);
    await web.until(page, 'half a second of the page\'s clock gone by while hidden',
                    () => !window.zykTest.hiddenFrom ? (window.zykTest.hiddenFrom = performance.now(), false)
                                                     : performance.now() - window.zykTest.hiddenFrom > 500);
    assert.equal(await page.evaluate(() => window.zykTest.presented), stopped);
    await page.evaluate(() => {
      delete document.hidden;
      document.dispatchEvent(new Event('visibilitychange'));
    });
    const times = await timesOfFramesAfter(page, stopped, 8);
    assert.ok(slowestPace(times) > 7, `frames at ${times.map((t) => (t - times[0]).toFixed(1)).join(', ')} ms after being hidden`);
  } finally {
    await context.close();
  }
});

test('a malformed ?clock= is ignored with a message on the console', async () => {
  for (const clock of ['25:00:00.00', '12:00', '12:00:00.000', 'noon', '', '+1:+2:+3.+4', ' 1: 2: 3. 4', '-0:00:00.00',
    '12:00:00.00' + 'x'.repeat(40), '١٢:٠٠:٠٠.٠٠']) {
    const { context, page, record } = await web.openPage(browser, { query: `?clock=${encodeURIComponent(clock)}` });
    try {
      await web.until(page, `retrace 5 presented with ?clock=${clock}`, () => window.zykTest.presented >= 5);
      const warnings = record.console.filter((m) => m.type === 'warning').map((m) => m.text);
      assert.equal(warnings.length, 1, `clock=${clock}: ${JSON.stringify(record.console)}`);
      assert.match(warnings[0], /clock/);
      assert.deepEqual(record.errors, []);
    } finally {
      await context.close();
    }
  }
});

// The emulated VGA refreshes at the page's pace, so the text cursor blinks
// every 8 of its retraces: 160 ms at ?refresh=50, where the VGA's own would
// take 114. Timers fire late on a busy machine, never early.
test('?refresh=50: the cursor blinks by the pace, 8 retraces of 50 Hz', async () => {
  const { context, page } = await web.openPage(browser, { query: `?clock=${kClock}&refresh=50`, hasTouch: true });
  try {
    await web.until(page, 'retrace 5 presented', () => window.zykTest.presented >= 5);
    await page.touchscreen.tap(500, 300);
    assert.equal(await web.untilEnded(page), 0);
    const from = await page.evaluate(() => window.zykTest.presentTimes.length);
    await web.until(page, '6 pictures of the end screen presented', (n) => window.zykTest.presentTimes.length >= n + 6, from);
    const times = await page.evaluate((n) => window.zykTest.presentTimes.slice(n), from);
    // The first may come early: the end's own picture starts a blink partway.
    const blinks = times.slice(1);
    assert.ok(slowestPace(blinks) > 150, `blinks at ${blinks.map((t) => (t - blinks[0]).toFixed(1)).join(', ')} ms`);
  } finally {
    await context.close();
  }
});
