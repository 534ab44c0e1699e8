// The page for every visitor: its bar fits every width from 320 CSS pixels
// with targets of 24x24 at least; on a phone (touch, 390x844 at 3x, either
// way up) a tap ends the run and the page says "tap"; the display's rate
// stays right after the end; the browser's own keys are no keystrokes; a
// link's #zykTest cannot break the page; and the canvas says what it shows.
'use strict';

const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { test, before, after } = require('node:test');
const rules = require('./visitor_rules.cjs');
const web = require('./zyk_page.cjs');

let browser;
before(async () => { browser = await web.launch(); });
after(async () => { await browser.close(); });

const kClock = '11:22:33.44';

// The message zyk-capture says the clock chose, as far as it prints it.
function chosenMessage(clock) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zyk-web-message-'));
  try {
    const out = execFileSync(process.env.ZYK_CAPTURE, ['--clock', clock, '--frame', '2', path.join(dir, 'frame.png')],
                             { encoding: 'utf8' });
    const match = out.match(/message \d of 4 "([^"]*?)(\.\.\.)?"/);
    assert.ok(match, out);
    return match[1];
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// A key or tap that starts a new run, and the wait until that run is some
// pictures in (its start-up empties the keyboard's queue, as on DOS).
async function startNextRun(page, input) {
  await page.evaluate(() => { window.zykTest.holdAfter = 3; });
  await input();
  await web.untilHeldAt(page, 3);
  await web.release(page);
}

// Chromium's tab behind the rules' few calls.
function tabOf(page) {
  return {
    evaluate: (fn, arg) => page.evaluate(fn, arg),
    waitFor: (what, fn, arg) => web.until(page, what, fn, arg),
    press: (key) => page.keyboard.press(key),
  };
}

// Each width from the smallest phone up, upright and on its side.
for (const viewport of rules.kLayouts) {
  test(`at ${viewport.width}x${viewport.height} every control of the bar fits, before and after the end`, async () => {
    const { context, page, record } = await web.openPage(browser, { viewport, hasTouch: viewport.width < 1000 });
    try {
      const tab = tabOf(page);
      await rules.untilRateShown(tab);
      assert.deepEqual(await rules.barProblems(tab), [], 'before the end');
      await page.keyboard.press('KeyA');
      await web.untilEnded(page);
      assert.deepEqual(await rules.barProblems(tab), [], 'after the end');
      assert.deepEqual(record.errors, []);
    } finally {
      await context.close();
    }
  });
}

// A phone: touch, 390x844 CSS pixels at 3 device pixels each, upright and
// on its side.
for (const viewport of [{ width: 390, height: 844 }, { width: 844, height: 390 }]) {
  test(`a ${viewport.width}x${viewport.height} phone at 3x: a tap ends it, the page says tap, the next tap starts it again`, async () => {
    const context = await browser.newContext({ viewport, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
    try {
      const page = await context.newPage();
      page.setDefaultTimeout(web.kWait);
      const errors = [];
      page.on('pageerror', (error) => errors.push(error.message));
      await page.addInitScript(() => { window.zykTest = {}; });
      await page.goto(web.pageUrl(`?clock=${kClock}`));
      const tab = tabOf(page);
      await rules.untilRateShown(tab);
      assert.deepEqual(await rules.barProblems(tab), []);
      assert.match(await page.getAttribute('#screen', 'aria-label'), /A tap ends it\.$/);
      // The picture: 4:3, as large as fits, one canvas row a device pixel.
      const shown = await page.evaluate(() => {
        const rect = document.getElementById('screen').getBoundingClientRect();
        const area = document.getElementById('area').getBoundingClientRect();
        return { w: rect.width, h: rect.height, areaW: area.width, areaH: area.height, rows: document.getElementById('screen').height };
      });
      assert.ok(Math.abs(shown.w / shown.h - 4 / 3) < 0.01, JSON.stringify(shown));
      assert.ok(Math.abs(shown.w - shown.areaW) <= 1 || Math.abs(shown.h - shown.areaH) <= 1, JSON.stringify(shown));
      assert.ok(Math.abs(shown.rows - shown.h * 3) <= 1, JSON.stringify(shown));
      await page.tap('#screen');
      assert.equal(await web.untilEnded(page), 0);
      assert.equal(await page.textContent('#status'), 'Exit code 0. A tap starts it again.');
      assert.deepEqual(await rules.barProblems(tab), []);
      await page.tap('#screen');
      await web.until(page, 'a new run (no exit code) after the tap', () => document.body.dataset.exitCode === undefined);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
}

test('on a desktop the status says key or click, and after a first tap it says tap', async () => {
  const { context, page } = await web.openPage(browser, { hasTouch: true });
  try {
    await web.until(page, 'retrace 3 presented', () => window.zykTest.presented >= 3);
    await page.keyboard.press('KeyA');
    await web.untilEnded(page);
    // Chromium's touch emulation makes its pointer coarse: only the words
    // for a fine pointer are held here, before any tap.
    const words = await page.evaluate(() => matchMedia('(pointer: coarse)').matches);
    if (!words) assert.equal(await page.textContent('#status'), 'Exit code 0. A key or a click starts it again.');
    await startNextRun(page, () => page.tap('#screen'));
    await page.tap('#screen');
    await web.untilEnded(page);
    assert.equal(await page.textContent('#status'), 'Exit code 0. A tap starts it again.');
  } finally {
    await context.close();
  }
});

test('after the end the rate shown stays within 3 % of the display\'s', async () => {
  const { context, page } = await web.openPage(browser);
  try {
    const tab = tabOf(page);
    await rules.untilRateShown(tab);
    await page.keyboard.press('KeyA');
    await web.untilEnded(page);
    // Two seconds of the end screen, the text cursor blinking, then the
    // rate shown against the display's as measured here.
    await rules.animationFrames(tab, 120);
    const shown = await rules.rateShown(tab);
    const display = await rules.displayRate(tab);
    assert.ok(Math.abs(shown - display) <= 0.03 * display, `${shown} Hz shown, the display's ${display} Hz`);
  } finally {
    await context.close();
  }
});

test('F11, F12 and Ctrl+Shift+I reach the browser and do not end the run; F5 and Ctrl+R reach it too', async () => {
  const { context, page, record } = await web.openPage(browser, { hooks: { holdAfter: 20 } });
  try {
    const tab = tabOf(page);
    await web.untilHeldAt(page, 20);
    assert.deepEqual(await rules.browserKeyProblems(tab, 20), []);
    // A reload is a keystroke as well: the run ends, whatever the browser does next.
    for (const key of ['F5', 'Control+KeyR']) {
      await page.evaluate(() => { window.zykTest.holdAfter = 3; });
      await page.keyboard.press('KeyW');
      await web.untilHeldAt(page, 3);
      const answer = await rules.pressWhileHeld(tab, 3, [key]);
      assert.deepEqual(answer, { prevented: [], ended: true }, key);
    }
    assert.deepEqual(record.errors, []);
  } finally {
    await context.close();
  }
});

for (const fragment of rules.kMalformedFragments) {
  test(`#zykTest=${fragment}: the page runs as without it, with one warning`, async () => {
    const context = await browser.newContext({ viewport: { width: 1024, height: 796 } });
    try {
      const page = await context.newPage();
      page.setDefaultTimeout(web.kWait);
      const warnings = [], errors = [];
      page.on('console', (m) => { if (m.type() === 'warning' || m.type() === 'error') warnings.push(m.text()); });
      page.on('pageerror', (error) => errors.push(error.message));
      await page.goto(`${web.pageUrl(`?clock=${kClock}`)}#zykTest=${fragment}`);
      assert.deepEqual(await rules.runsAsWithout(tabOf(page)), []);
      assert.equal(warnings.length, 1, warnings.join('\n'));
      assert.match(warnings[0], /#zykTest/);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
}

for (const hooks of rules.kStickyHooks) {
  test(`#zykTest=${JSON.stringify(hooks)}: a key still ends the run, the end screen drawn`, async () => {
    const context = await browser.newContext({ viewport: { width: 1024, height: 796 } });
    try {
      const page = await context.newPage();
      page.setDefaultTimeout(web.kWait);
      const warnings = [];
      page.on('console', (m) => { if (m.type() === 'warning' || m.type() === 'error') warnings.push(m.text()); });
      await page.goto(`${web.pageUrl(`?clock=${kClock}`)}#zykTest=${encodeURIComponent(JSON.stringify(hooks))}`);
      assert.deepEqual(await rules.neverStuck(tabOf(page)), []);
      assert.deepEqual(warnings, []);
      assert.deepEqual(await page.evaluate(() => window.zykTest.errors), []);
    } finally {
      await context.close();
    }
  });
}

test('what the page records for tests is bounded', async () => {
  const { context, page } = await web.openPage(browser, { hooks: { presentTimes: Array(5000).fill(0) } });
  try {
    await web.until(page, 'retrace 5 presented', () => window.zykTest.presented >= 5);
    const times = await page.evaluate(() => window.zykTest.presentTimes);
    assert.ok(times.length <= 4096, `${times.length} times kept`);
    assert.ok(times[times.length - 1] > 0, 'the latest picture is recorded');
  } finally {
    await context.close();
  }
});

test('the canvas is an image named by what it shows: the emblem and the advert, then "made by ZYK"', async () => {
  const { context, page } = await web.openPage(browser, { query: `?clock=${kClock}`, hooks: { holdAfter: 30 } });
  try {
    await web.untilHeldAt(page, 30);
    assert.equal(await page.getAttribute('#screen', 'role'), 'img');
    const running = await page.getAttribute('#screen', 'aria-label');
    assert.match(running, /ZYK emblem/);
    assert.ok(running.includes(chosenMessage(kClock)), running);
    assert.match(running, /Any key ends it\.$/);
    await page.keyboard.press('KeyA');
    await web.release(page);
    await web.untilEnded(page);
    await web.until(page, '"made by ZYK" in the canvas\'s label',
                    () => /made by ZYK/.test(document.getElementById('screen').getAttribute('aria-label')));
    assert.match(await page.getAttribute('#screen', 'aria-label'), /A key or a click starts it again\.$/);
  } finally {
    await context.close();
  }
});

test('Ctrl+Pause: the label says the run was broken off', async () => {
  const { context, page } = await web.openPage(browser, { query: `?clock=${kClock}` });
  try {
    await web.until(page, 'retrace 5 presented', () => window.zykTest.presented >= 5);
    await page.keyboard.press('Control+Pause');
    assert.equal(await web.untilEnded(page), 255);
    const label = await page.getAttribute('#screen', 'aria-label');
    assert.match(label, /broken off/i);
    assert.ok(label.includes(chosenMessage(kClock)), label);
  } finally {
    await context.close();
  }
});

test('without JavaScript only the line that says what it needs shows: no dead buttons, no "? Hz"', async () => {
  const context = await browser.newContext({ javaScriptEnabled: false });
  try {
    const page = await context.newPage();
    await page.goto(web.pageUrl());
    assert.equal(await page.isVisible('#noscript'), true);
    for (const id of ['controls', 'pace-vga', 'pace-display', 'full-screen']) assert.equal(await page.isVisible(`#${id}`), false, id);
  } finally {
    await context.close();
  }
});

// The display's button shows only with a rate on it: at the start and on
// the reduced-motion start alike.
for (const reducedMotion of ['no-preference', 'reduce']) {
  test(`with ${reducedMotion} motion the display's button never shows "? Hz"`, async () => {
    const context = await browser.newContext({ reducedMotion, viewport: { width: 1024, height: 796 } });
    try {
      const page = await context.newPage();
      page.setDefaultTimeout(web.kWait);
      await page.addInitScript(() => {
        window.zykSeen = [];
        const look = () => {
          const button = document.getElementById('pace-display');
          if (button && !button.hidden && button.getClientRects().length) window.zykSeen.push(button.textContent);
          requestAnimationFrame(look);
        };
        requestAnimationFrame(look);
      });
      await page.goto(web.pageUrl());
      await rules.untilRateShown(tabOf(page));
      await rules.animationFrames(tabOf(page), 5);
      const seen = await page.evaluate(() => window.zykSeen);
      assert.ok(seen.length > 0);
      assert.deepEqual(seen.filter((text) => !/^\d+(\.\d)? Hz \(this screen\)$/.test(text)), []);
    } finally {
      await context.close();
    }
  });
}
