// The page at home elsewhere: in another page's frame the keys reach it
// after a click into it; without a Fullscreen API its button fills the
// viewport; with prefers-reduced-motion it waits on its first picture for
// Play; without JavaScript it says what it needs.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { test, before, after } = require('node:test');
const web = require('./zyk_page.cjs');

let browser;
before(async () => { browser = await web.launch(); });
after(async () => { await browser.close(); });

test('in an iframe of another page, keys reach it after a click into it', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zyk-web-outer-'));
  const context = await browser.newContext({ viewport: { width: 900, height: 700 } });
  try {
    const outer = path.join(dir, 'outer.html');
    fs.writeFileSync(outer, `<!doctype html><title>Outer</title><input id="field" autofocus>
<iframe id="zyk" src="${web.pageUrl()}" allow="fullscreen" width="640" height="508"></iframe>`);
    const page = await context.newPage();
    page.setDefaultTimeout(web.kWait);
    await page.addInitScript(() => { window.zykTest = {}; });
    await page.goto(pathToFileURL(outer).href);
    const frame = await (await page.$('#zyk')).contentFrame();
    await web.until(frame, 'retrace 10 presented in the frame', () => window.zykTest.presented >= 10);
    // The outer page keeps its focus until someone clicks into the frame.
    await page.keyboard.press('KeyQ');
    assert.equal(await page.inputValue('#field'), 'q');
    await web.until(frame, 'retrace 20 presented in the frame', () => window.zykTest.presented >= 20);
    assert.equal(await frame.evaluate(() => document.body.dataset.exitCode), undefined);
    await page.click('#zyk', { position: { x: 320, y: 200 } });
    await page.keyboard.press('KeyA');
    await web.until(frame, 'an exit code in the frame after a click into it and a key',
                    () => document.body.dataset.exitCode !== undefined);
    assert.equal(await frame.evaluate(() => document.body.dataset.exitCode), '0');
    assert.equal(await page.inputValue('#field'), 'q');
  } finally {
    await context.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

// Each way of lacking the Fullscreen API: none at all (an iPhone's Safari),
// or one the document may not use.
const kNoFullScreen = [
  { name: 'no Fullscreen API', script: () => {
    delete Element.prototype.requestFullscreen;
    delete Element.prototype.webkitRequestFullscreen;
  } },
  { name: 'full screen not allowed', script: () => {
    for (const name of ['fullscreenEnabled', 'webkitFullscreenEnabled'])
      Object.defineProperty(Document.prototype, name, { get: () => false });
  } },
];

for (const { name, script } of kNoFullScreen) {
  test(`${name}: the button fills the viewport with the picture, and gives it back`, async () => {
    const { context, page, record } = await web.openPage(browser, { viewport: { width: 1000, height: 700 } });
    try {
      await page.addInitScript(script);
      await page.reload();
      await web.until(page, 'a first picture on the canvas', () => window.zykTest.shown >= 1);
      const size = () => page.evaluate(() => {
        const rect = document.getElementById('screen').getBoundingClientRect();
        return { height: Math.round(rect.height), laidOut: window.zykTest.laidOutFor };
      });
      assert.equal((await size()).height, 700 - 28);
      await page.click('#full-screen');
      await web.until(page, 'the picture laid out for the whole 1000x700 viewport', () => window.zykTest.laidOutFor === '1000x700');
      assert.equal((await size()).height, 700);
      assert.equal(await page.evaluate(() => document.fullscreenElement), null);
      await page.click('#full-screen');
      await web.until(page, 'the picture laid out for the 1000x672 above the bar', () => window.zykTest.laidOutFor === '1000x672');
      assert.equal(await page.evaluate(() => document.body.dataset.exitCode), undefined);
      assert.deepEqual(record.errors, []);
    } finally {
      await context.close();
    }
  });
}

test('prefers-reduced-motion: held on the first picture with a Play control; a tap on it plays', async () => {
  const context = await browser.newContext({ reducedMotion: 'reduce', hasTouch: true, viewport: { width: 800, height: 628 } });
  try {
    const page = await context.newPage();
    page.setDefaultTimeout(web.kWait);
    await page.addInitScript(() => { window.zykTest = {}; });
    await page.goto(web.pageUrl('?clock=10:10:10.10'));
    await page.waitForSelector('#play:not([hidden])');
    const first = await page.evaluate(() => window.zykTest.presented);
    await web.until(page, 'the first picture drawn on the canvas',
                    () => window.zykTest.shown === window.zykTest.presented && window.zykTest.undrawn === 0);
    assert.equal(web.differences(await web.readScreen(page), web.capture(['--clock', '10:10:10.10', '--frame', String(first)])), '');
    assert.equal(await page.textContent('#play'), 'Play');
    // Still there a little later: the page waits for nobody's timer.
    await page.evaluate(() => new Promise((resolve) => { let n = 30; (function frame() { if (--n) requestAnimationFrame(frame); else resolve(); })(); }));
    assert.equal(await page.evaluate(() => window.zykTest.presented), first);
    await page.tap('#play');
    await web.until(page, `retrace ${first + 20} presented after the tap on Play`, (n) => window.zykTest.presented >= n + 20, first);
    assert.equal(await page.isHidden('#play'), true);
    // The tap played it; it was no keystroke.
    assert.equal(await page.evaluate(() => document.body.dataset.exitCode), undefined);
  } finally {
    await context.close();
  }
});

test('without JavaScript the page says what it needs', async () => {
  const context = await browser.newContext({ javaScriptEnabled: false });
  try {
    const page = await context.newPage();
    await page.goto(web.pageUrl());
    assert.equal(await page.textContent('#noscript'), 'ZYK needs JavaScript and WebAssembly to run in this page.');
    assert.equal(await page.isVisible('#noscript'), true);
  } finally {
    await context.close();
  }
});
