// The page's pace: the VGA's 70.086 Hz on its clock, one frame per
// animation frame of the display (headless Chromium's are 60 a second), or
// the rate ?refresh= gives; the control beside "Full screen" switches
// between the first two, and a click on it is no keystroke.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { test, before, after } = require('node:test');
const web = require('./zyk_page.cjs');

let browser;
before(async () => { browser = await web.launch(); });
after(async () => { await browser.close(); });

const kVgaHz = 125875 / 1796;

// Records, for each picture the canvas draws, the retrace it shows.
async function recordDraws(page) {
  await page.evaluate(() => {
    const test = window.zykTest;
    let shown = test.shown;
    test.drawn = [];
    Object.defineProperty(test, 'shown', { get: () => shown, set: (v) => { shown = v; test.drawn.push(v); } });
  });
}

async function untilDisplayKnown(page) {
  await web.until(page, 'a measured display rate', () => window.zykTest.pace && window.zykTest.pace.displayHz > 0);
}

// The buttons' texts and whether each is pressed; a loaded machine may
// make headless Chromium's 60 frames a second measure a little less.
const buttons = (page) => page.evaluate(() => ['pace-vga', 'pace-display'].map((id) => {
  const button = document.getElementById(id);
  return `${button.textContent.replace(/^(59\.[5-9]|60\.[0-4]) Hz/, '60 Hz')} ${button.getAttribute('aria-pressed')}`;
}));

test('?refresh=display: one retrace for each animation frame, every picture one frame after the last', async () => {
  const { context, page, record } = await web.openPage(browser, { query: '?refresh=display' });
  try {
    await web.until(page, 'the display pace', () => window.zykTest.pace && window.zykTest.pace.display);
    assert.ok(Math.abs(await page.evaluate(() => window.zykTest.pace.displayHz) - 60) < 1);
    assert.deepEqual(await buttons(page), ['70.1 Hz (VGA) false', '60 Hz (this screen) true']);
    await recordDraws(page);
    await web.until(page, '90 pictures drawn', () => window.zykTest.drawn.length >= 90);
    const drawn = await page.evaluate(() => window.zykTest.drawn);
    const advances = drawn.slice(1).map((n, k) => n - drawn[k]);
    assert.deepEqual([...new Set(advances)], [1], `advances ${advances.join(' ')}`);
    assert.deepEqual(record.errors, []);
  } finally {
    await context.close();
  }
});

const kPaces = [
  // query, the pace it runs at, whether by the display, the buttons
  { query: '', hz: kVgaHz, display: false, pressed: ['true', 'false'] },  // 60 Hz is not within 3 % of the VGA's
  { query: '?refresh=vga', hz: kVgaHz, display: false, pressed: ['true', 'false'] },
  { query: '?refresh=50', hz: 50, display: false, pressed: ['false', 'false'] },
  { query: '?refresh=249.5', hz: 249.5, display: false, pressed: ['false', 'false'] },
];

for (const { query, hz, display, pressed } of kPaces) {
  test(`${query || 'no ?refresh='}: ${hz.toFixed(3)} Hz on the page's clock`, async () => {
    const { context, page, record } = await web.openPage(browser, { query });
    try {
      await untilDisplayKnown(page);
      await web.until(page, 'retrace 10 presented', () => window.zykTest.presented >= 10);
      const pace = await page.evaluate(() => window.zykTest.pace);
      assert.deepEqual({ hz: pace.hz, display: pace.display }, { hz, display });
      assert.deepEqual((await buttons(page)).map((b) => b.split(' ').pop()), pressed);
      assert.deepEqual(record.console.filter((m) => m.type === 'warning' || m.type === 'error'), []);
      assert.deepEqual(record.errors, []);
    } finally {
      await context.close();
    }
  });
}

// The table zyk's choice is held to (refresh_test.cpp): for each ?refresh=
// one page, told each display rate of its cases in place of the one it
// measures.
function refreshTable() {
  const text = fs.readFileSync(path.join(__dirname, '..', 'support', 'refresh_paces.txt'), 'utf8');
  const groups = new Map();
  for (const line of text.split('\n')) {
    if (!line.trim() || line.startsWith('#')) continue;
    const [refresh, display, hz, frames, refused] = line.trim().split(/\s+/);
    if (!groups.has(refresh)) groups.set(refresh, []);
    groups.get(refresh).push({ display: Number(display), hz: Number(hz), frames: Number(frames), refused: refused === 'refused' });
  }
  return groups;
}

test('each ?refresh= on each display rate takes the pace of the table zyk is held to', async () => {
  const groups = refreshTable();
  assert.ok(groups.size > 0, 'the table holds no case');
  for (const [refresh, cases] of groups) {
    const query = refresh === '-' ? '' : `?refresh=${encodeURIComponent(refresh)}`;
    const { context, page, record } = await web.openPage(browser, { query, hooks: { displayHz: cases[0].display } });
    try {
      for (const { display, hz, frames } of cases) {
        await page.evaluate((rate) => { window.zykTest.displayHz = rate; }, display);
        const pace = await web.until(page, `the page, at ?refresh=${refresh}, to take the display rate ${display} Hz it was given`,
                                     (rate) => window.zykTest.pace && window.zykTest.pace.measuredHz === rate && window.zykTest.pace,
                                     display).then((handle) => handle.jsonValue());
        const where = `refresh ${refresh} on ${display} Hz: ${JSON.stringify(pace)}`;
        assert.ok(Math.abs(pace.hz - hz) < 1e-3, where);
        assert.equal(pace.frames, frames, where);
        assert.equal(pace.display, frames > 0, where);
      }
      const warnings = record.console.filter((m) => m.type === 'warning').map((m) => m.text);
      assert.equal(warnings.length, cases[0].refused ? 1 : 0, `refresh ${refresh}: ${JSON.stringify(warnings)}`);
      assert.deepEqual(record.errors, []);
    } finally {
      await context.close();
    }
  }
});

test('a bad ?refresh= warns once on the console and runs at the default', async () => {
  for (const refresh of ['hdmi', '49', '251', '60x', '', 'VGA', '-60', '1e2', '60.123456789']) {
    const { context, page, record } = await web.openPage(browser, { query: `?refresh=${encodeURIComponent(refresh)}` });
    try {
      await untilDisplayKnown(page);
      await web.until(page, `retrace 5 presented at ?refresh=${refresh}`, () => window.zykTest.presented >= 5);
      const warnings = record.console.filter((m) => m.type === 'warning').map((m) => m.text);
      assert.equal(warnings.length, 1, `refresh=${refresh}: ${JSON.stringify(record.console)}`);
      assert.match(warnings[0], /refresh=/);
      assert.deepEqual(await page.evaluate(() => window.zykTest.pace.hz), kVgaHz);
    } finally {
      await context.close();
    }
  }
});

test('the pace control switches between the two paces, and its clicks are no keystrokes', async () => {
  const { context, page, record } = await web.openPage(browser, { query: '?refresh=vga' });
  try {
    await untilDisplayKnown(page);
    await page.click('#pace-display');
    await web.until(page, 'the display pace after a click on it', () => window.zykTest.pace.display);
    assert.deepEqual(await buttons(page), ['70.1 Hz (VGA) false', '60 Hz (this screen) true']);
    await page.click('#pace-vga');
    await web.until(page, 'the VGA pace after a click on it', () => !window.zykTest.pace.display);
    assert.deepEqual(await buttons(page), ['70.1 Hz (VGA) true', '60 Hz (this screen) false']);
    const from = await page.evaluate(() => window.zykTest.presented);
    await web.until(page, `retrace ${from + 30} presented`, (n) => window.zykTest.presented >= n + 30, from);
    assert.equal(await page.evaluate(() => document.body.dataset.exitCode), undefined);
    // The keys go to the picture again: a key now ends the run.
    assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
    await page.keyboard.press('KeyA');
    assert.equal(await web.untilEnded(page), 0);
    assert.deepEqual(record.errors, []);
  } finally {
    await context.close();
  }
});

test('one slow animation frame does not change the display rate the page measured', async () => {
  const { context, page } = await web.openPage(browser, { query: '?refresh=display' });
  try {
    // The animation frames' times of a steady 60 Hz display, whatever this
    // machine's own frames do (a busy one's wander by more than the 1 %
    // held to here), but for `window.lateFrames` of them each 40 ms after
    // the one before.
    await page.addInitScript(() => {
      const request = window.requestAnimationFrame.bind(window);
      let real = null, given = 0;
      window.lateFrames = 0;
      window.requestAnimationFrame = (callback) => request((now) => {
        if (now !== real) {
          real = now;
          given += window.lateFrames > 0 ? 40 : 1000 / 60;
          if (window.lateFrames > 0) --window.lateFrames;
        }
        callback(given);
      });
    });
    await page.reload();
    await web.until(page, 'the display pace', () => window.zykTest.pace && window.zykTest.pace.display);
    const before = await page.evaluate(() => window.zykTest.pace.displayHz);
    assert.ok(Math.abs(before - 60) < 0.01, `measured ${before} Hz of 60`);
    await page.evaluate(() => { window.lateFrames = 3; });
    const rates = await page.evaluate(() => new Promise((resolve) => {
      const seen = [];
      (function watch() {
        seen.push(window.zykTest.pace.displayHz);
        if (seen.length < 60) requestAnimationFrame(watch); else resolve(seen);
      })();
    }));
    assert.equal(await page.evaluate(() => window.lateFrames), 0, 'the late frames came');
    for (const hz of rates) assert.ok(Math.abs(hz - before) < 0.01 * before, `${hz} after ${before}`);
  } finally {
    await context.close();
  }
});

// A machine too slow for the pace: each retrace's work, made here longer
// than its period, still leaves the browser animation frames to draw and
// measure in, and keys.
const kSlowRetraces = [
  { query: '?refresh=250', ms: 8 },  // two periods
  { query: '', ms: 30 },             // two of the VGA's
];

for (const { query, ms } of kSlowRetraces) {
  test(`${query || 'no ?refresh='}, each retrace ${ms} ms of work: the page still draws, measures and takes keys`, async () => {
    const { context, page, record } = await web.openPage(browser, { query, hooks: { displayHz: 60 } });
    try {
      await untilDisplayKnown(page);
      const from = await page.evaluate(() => window.zykTest.shown);
      // The page sets `presented` in each retrace's work.
      await page.evaluate((cost) => {
        const test = window.zykTest;
        let presented = test.presented;
        Object.defineProperty(test, 'presented', {
          get: () => presented,
          set: (value) => {
            presented = value;
            const start = performance.now();
            while (performance.now() - start < cost) {}
          },
        });
      }, ms);
      // Until it has drawn, only a bounded wait asks the page: one that never
      // gets its thread back answers nothing.
      await web.until(page, 'the canvas to draw 10 more pictures', (n) => window.zykTest.shown >= n + 10, from);
      await page.evaluate(() => { window.zykTest.displayHz = 72; });
      await web.until(page, 'the page to take the display rate 72 Hz it was given', () => window.zykTest.pace.measuredHz === 72);
      await page.keyboard.press('KeyA');
      assert.equal(await web.untilEnded(page), 0);
      assert.deepEqual(record.errors, []);
    } finally {
      await context.close();
    }
  });
}

test('?refresh=display where the display gives no believable rate: the VGA pace, said once on the status line', async () => {
  const { context, page, record } = await web.openPage(browser, { query: '?refresh=display' });
  try {
    // Animation frames a thousandth of a millisecond apart: a million hertz, no display's rate.
    await page.addInitScript(() => {
      const request = window.requestAnimationFrame.bind(window);
      window.requestAnimationFrame = (callback) => request((now) => callback(now / 1000));
    });
    await page.reload();
    await web.until(page, 'a message on the status line', () => document.getElementById('status').textContent !== '');
    assert.equal(await page.textContent('#status'), "This screen's refresh rate is not known: the VGA's 70.1 Hz.");
    const pace = await page.evaluate(() => window.zykTest.pace);
    assert.deepEqual({ hz: pace.hz, display: pace.display, frames: pace.frames, displayHz: pace.displayHz },
                     { hz: 125875 / 1796, display: false, frames: 0, displayHz: 0 });
    assert.equal(await page.isHidden('#pace-display'), true);
    assert.deepEqual(record.errors, []);
  } finally {
    await context.close();
  }
});
