// The page in one browser engine (ZYK_ENGINE: chromium, firefox or webkit):
// opened from disk it runs with no error and fetches nothing, held after
// frame N the canvas is zyk-capture's frame N, a key ends the run with
// "made by ZYK" and code 0, Ctrl+Pause breaks it off with "^C" and 255.
'use strict';

const assert = require('node:assert/strict');
const { test, before, after } = require('node:test');
const engines = require('./engines.cjs');
const web = require('./zyk_page.cjs');

const kEngine = process.env.ZYK_ENGINE || 'chromium';
const kClock = '16:20:05.30';
const kHeld = 48;
// The text cursor's cell after the exit line, row 1, column 0.
const inCursorCell = (x, y) => x < 9 && y >= 16 && y < 32;

let browser;
before(async () => { browser = await engines.launch(kEngine); });
after(async () => { if (browser) await browser.close(); });

const kUrl = web.pageUrl(`?clock=${kClock}`);

async function heldTab() {
  const tab = await browser.open(kUrl, { holdAfter: kHeld });
  try {
    await tab.waitFor((n) => window.zykTest.held === n && window.zykTest.shown === n, kHeld);
  } catch (error) {
    await tab.close();
    throw error;
  }
  return tab;
}

async function release(tab) { await tab.evaluate(() => window.zykTest.release()); }

async function untilEnded(tab) {
  await tab.waitFor(() => document.body.dataset.exitCode !== undefined);
  return Number(await tab.evaluate(() => document.body.dataset.exitCode));
}

async function pageErrors(tab) { return [...tab.problems(), ...await tab.evaluate(() => window.zykTest.errors || [])]; }

test(`${kEngine}: from file:// with no error and no request, the picture after frame ${kHeld} is zyk-capture's`, async () => {
  const tab = await heldTab();
  try {
    assert.equal(web.differences(await web.readScreen(tab), web.capture(['--clock', kClock, '--frame', String(kHeld)])), '');
    assert.deepEqual(await pageErrors(tab), []);
    assert.deepEqual(tab.requests().filter((url) => url.split('#')[0] !== kUrl), []);
    assert.deepEqual(await tab.evaluate(() => performance.getEntriesByType('resource').map((e) => e.name)), []);
    assert.equal(await tab.evaluate(() => location.protocol), 'file:');
    assert.equal(await tab.evaluate(() => document.activeElement && document.activeElement.id), 'screen');
  } finally {
    await tab.close();
  }
});

test(`${kEngine}: a key ends the run, "made by ZYK" on the text screen, exit code 0`, async () => {
  const tab = await heldTab();
  try {
    await tab.press('KeyZ');
    await release(tab);
    assert.equal(await untilEnded(tab), 0);
    assert.equal(await tab.evaluate(() => document.getElementById('status').textContent), 'Exit code 0. A key or a click starts it again.');
    const expected = web.capture(['--clock', kClock, '--key', String(kHeld), '--frame', String(kHeld + 1)]);
    await tab.waitFor((width) => window.zykTest.shownWidth === width && window.zykTest.undrawn === 0, expected.width);
    // The text screen's 720x400 on the canvas's 768 rows.
    assert.equal(web.differences(await web.readScreen(tab), expected, { skip: inCursorCell }), '');
    assert.deepEqual(await pageErrors(tab), []);
  } finally {
    await tab.close();
  }
});

test(`${kEngine}: Ctrl+Pause breaks it off, the picture with "^C" stays, exit code 255`, async () => {
  const tab = await heldTab();
  try {
    await tab.pressCtrlPause();
    await release(tab);
    assert.equal(await untilEnded(tab), 255);
    const expected = web.capture(['--clock', kClock, '--break', String(kHeld), '--frame', String(kHeld + 1)]);
    await tab.waitFor(() => window.zykTest.undrawn === 0);
    assert.equal(web.differences(await web.readScreen(tab), expected), '');
    assert.deepEqual(await pageErrors(tab), []);
  } finally {
    await tab.close();
  }
});
