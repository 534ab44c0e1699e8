// zyk.html in headless Chromium for the tests and the benchmark: the system
// Chromium driven by playwright-core, the page opened from disk, and the
// pictures it shows set against zyk-capture's.
'use strict';

const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const { chromium } = require('playwright-core');
const { PNG } = require('pngjs');
const { findProgram, findChromium } = require('../../harness/web/browsers.cjs');

const kPage = process.env.ZYK_HTML;
const kCapture = process.env.ZYK_CAPTURE;
const kScaledRows = process.env.ZYK_SCALED_ROWS;
// Long enough for a machine that several test suites share.
const kWait = 60000;

// The words for what a wait waited for: `what`, or what it gives when it
// is a function (for words that change meanwhile).
const words = (what) => (typeof what === 'function' ? what() : what);

// `error` with "waited for WHAT: " before its message, in its stack too:
// what a test's failure shows is the stack, which the drivers' errors
// have made already.
function waitedFor(what, error) {
  if (!(error instanceof Error)) return new Error(`waited for ${words(what)}: ${error}`);
  const message = error.message, stack = error.stack;
  error.message = `waited for ${words(what)}: ${message}`;
  if (typeof stack === 'string') error.stack = stack.replace(message, error.message);
  return error;
}

// Calls `check` every 20 ms until it gives something truthy, which it
// returns, for at most `ms` (kWait): the readiness wait where a driver has
// none of its own. Running out, a check that fails or one still without an
// answer at the end, is an error that names `what` it waited for.
async function poll(check, what, ms = kWait) {
  const deadline = Date.now() + ms;
  const late = Symbol('late');
  while (Date.now() <= deadline) {
    let timer, value;
    try {
      value = await Promise.race([check(), new Promise((resolve) => { timer = setTimeout(resolve, deadline - Date.now(), late); })]);
    } catch (error) {
      throw waitedFor(what, error);
    } finally {
      clearTimeout(timer);
    }
    if (value === late) break;
    if (value) return value;
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  throw new Error(`waited for ${words(what)}: timed out after ${ms} ms`);
}

// page.waitForFunction(fn, arg), or a frame's, bounded by the page's
// default timeout, whose running out names `what` it waited for (a
// function for words that say how far it got; it must not ask the page,
// which may not answer).
async function until(page, what, fn, arg) {
  try {
    return await page.waitForFunction(fn, arg);
  } catch (error) {
    throw waitedFor(what, error);
  }
}

async function launch() {
  assert.ok(kPage, 'ZYK_HTML names the page');
  return chromium.launch({ executablePath: findChromium(), timeout: kWait });
}

function pageUrl(query = '') {
  return pathToFileURL(kPage).href + query;
}

// A fresh context and page with the test hooks in place, recording what
// the page says on its console and every request it makes. The page is
// zyk.html with `query`, or `url`.
async function openPage(browser, { query = '', url = pageUrl(query), hooks = {}, viewport = { width: 1024, height: 796 },
                                   hasTouch = false, deviceScaleFactor = 1 } = {}) {
  const context = await browser.newContext({ viewport, hasTouch, deviceScaleFactor });
  const page = await context.newPage();
  page.setDefaultTimeout(kWait);
  const record = { console: [], errors: [], requests: [] };
  page.on('console', (message) => record.console.push({ type: message.type(), text: message.text() }));
  page.on('pageerror', (error) => record.errors.push(error.message));
  context.on('request', (request) => record.requests.push(request.url()));
  // hooks null: none, as a visitor's page has (the address may still carry some).
  if (hooks !== null) await page.addInitScript((initial) => { window.zykTest = initial; }, hooks);
  await page.goto(url);
  return { context, page, record };
}

// Waits until the run holds after retrace `n` and that picture is on the canvas.
async function untilHeldAt(page, n) {
  await until(page, `the run held after retrace ${n}, its picture on the canvas`,
              (frame) => window.zykTest.held === frame && window.zykTest.shown === frame, n);
}

// With the hook holdEnd, waits until the end screen holds a picture other
// than retrace `after`'s and the canvas shows it; gives its retrace.
async function untilEndHeld(page, after = null) {
  const picture = after === null ? 'a picture' : `a picture other than retrace ${after}'s`;
  await until(page, `the end screen held on ${picture}, that on the canvas`, (from) => {
    const test = window.zykTest;
    return test.endHeld != null && test.endHeld !== from && test.shown === test.endHeld;
  }, after);
  return page.evaluate(() => window.zykTest.endHeld);
}

// Lets the held end screen go on to its next picture (the cursor's blink)
// and holds that; gives its retrace.
async function nextEndPicture(page) {
  const from = await page.evaluate(() => window.zykTest.endHeld);
  await page.evaluate(() => window.zykTest.releaseEnd());
  return untilEndHeld(page, from);
}

async function release(page) {
  await page.evaluate(() => window.zykTest.release());
}

async function untilEnded(page) {
  await until(page, 'an exit code on the page', () => document.body.dataset.exitCode !== undefined);
  return Number(await page.evaluate(() => document.body.dataset.exitCode));
}

// What the canvas holds: the picture's columns and a row for each row of
// device pixels it covers, as { width, height, rows, rgb } with 3 bytes a
// pixel; width x height is the emulated screen's picture it was made from.
async function readScreen(page) {
  const result = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let bytes = '';
    for (let k = 0; k < data.length; k += 4) bytes += String.fromCharCode(data[k], data[k + 1], data[k + 2]);
    return { width: canvas.width, height: window.zykTest.shownHeight, rows: canvas.height, rgb: btoa(bytes) };
  });
  return { ...result, rgb: Buffer.from(result.rgb, 'base64') };
}

// A picture (as capture() gives it) `rows` rows tall, as the scaler every
// display shares makes it (scaled_rows): what the canvas must hold.
function scaledRows({ width, height, rgb }, rows) {
  assert.ok(kScaledRows, 'ZYK_SCALED_ROWS names scaled_rows');
  const scaled = execFileSync(kScaledRows, [String(width), String(height), String(rows)],
                              { input: rgb, maxBuffer: width * rows * 3 + 1, stdio: ['pipe', 'pipe', 'inherit'] });
  return { width, height: rows, rgb: scaled };
}
// zyk-capture's picture for the same run, through its palette.
function capture(args) {
  assert.ok(kCapture, 'ZYK_CAPTURE names zyk-capture');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zyk-web-test-'));
  try {
    const file = path.join(dir, 'capture.png');
    execFileSync(kCapture, [...args, file], { stdio: ['ignore', 'ignore', 'inherit'] });
    const png = PNG.sync.read(fs.readFileSync(file));
    const rgb = Buffer.alloc(png.width * png.height * 3);
    for (let k = 0; k < png.width * png.height; ++k) png.data.copy(rgb, 3 * k, 4 * k, 4 * k + 3);
    return { width: png.width, height: png.height, rgb };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// The pixels that differ, the first few by place, or '' when none do. A
// canvas (readScreen) is held to `expected` scaled to its rows, exactly.
// `skip` (x, y) leaves out source pixels, and on a canvas every pixel that
// any of them reaches.
function differences(shown, expected, { skip = () => false } = {}) {
  if (shown.width !== expected.width || shown.height !== expected.height)
    return `${shown.width}x${shown.height} against ${expected.width}x${expected.height}`;
  let skipped = (x, y) => skip(x, y);
  if (shown.rows !== undefined) {
    const mask = Buffer.alloc(expected.rgb.length);
    for (let y = 0; y < expected.height; ++y)
      for (let x = 0; x < expected.width; ++x)
        if (skip(x, y)) mask.fill(255, 3 * (y * expected.width + x), 3 * (y * expected.width + x) + 3);
    const reached = scaledRows({ width: expected.width, height: expected.height, rgb: mask }, shown.rows).rgb;
    skipped = (x, y) => reached[3 * (y * shown.width + x)] !== 0;
    expected = scaledRows(expected, shown.rows);
    shown = { width: shown.width, height: shown.rows, rgb: shown.rgb };
  }
  const places = [];
  let count = 0;
  for (let y = 0; y < shown.height; ++y)
    for (let x = 0; x < shown.width; ++x) {
      if (skipped(x, y)) continue;
      const k = 3 * (y * shown.width + x);
      if (shown.rgb.compare(expected.rgb, k, k + 3, k, k + 3) !== 0) {
        if (places.length < 5) places.push(`(${x}, ${y}) ${[...shown.rgb.subarray(k, k + 3)]} not ${[...expected.rgb.subarray(k, k + 3)]}`);
        ++count;
      }
    }
  return count ? `${count} pixels differ: ${places.join('; ')}` : '';
}

// A window in which the canvas is 800 rows tall: 2 for each of the text
// screen's 400 lines.
const kTextViewport = { width: 1100, height: 828 };

module.exports = { kTextViewport, findProgram, findChromium, poll, until, launch, openPage, pageUrl, untilHeldAt, untilEndHeld, nextEndPicture, release, untilEnded, readScreen, scaledRows, capture, differences, kWait };
