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

const kPage = process.env.ZYK_HTML;
const kCapture = process.env.ZYK_CAPTURE;
// Long enough for a machine that several test suites share.
const kWait = 60000;

function findChromium() {
  if (process.env.ZYK_CHROMIUM) return process.env.ZYK_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch {}
    }
  }
  throw new Error('no chromium on the PATH (apt-get install chromium)');
}

async function launch() {
  assert.ok(kPage, 'ZYK_HTML names the page');
  return chromium.launch({ executablePath: findChromium(), timeout: kWait });
}

function pageUrl(query = '') {
  return pathToFileURL(kPage).href + query;
}

// A fresh context and page with the test hooks in place, recording what
// the page says on its console and every request it makes.
async function openPage(browser, { query = '', hooks = {}, viewport = { width: 1024, height: 796 }, hasTouch = false,
                                   deviceScaleFactor = 1 } = {}) {
  const context = await browser.newContext({ viewport, hasTouch, deviceScaleFactor });
  const page = await context.newPage();
  page.setDefaultTimeout(kWait);
  const record = { console: [], errors: [], requests: [] };
  page.on('console', (message) => record.console.push({ type: message.type(), text: message.text() }));
  page.on('pageerror', (error) => record.errors.push(error.message));
  context.on('request', (request) => record.requests.push(request.url()));
  await page.addInitScript((initial) => { window.zykTest = initial; }, hooks);
  await page.goto(pageUrl(query));
  return { context, page, record };
}

// Waits until the run holds after retrace `n` and that picture is on the canvas.
async function untilHeldAt(page, n) {
  await page.waitForFunction((frame) => window.zykTest.held === frame && window.zykTest.shown === frame, n);
}

async function release(page) {
  await page.evaluate(() => window.zykTest.release());
}

async function untilEnded(page) {
  await page.waitForFunction(() => document.body.dataset.exitCode !== undefined);
  return Number(await page.evaluate(() => document.body.dataset.exitCode));
}

// What the canvas holds, brought back to the emulated screen's own size.
// The canvas has the picture's columns and a row for each row of device
// pixels it covers: each source row covers rows / height of them, a pure
// copy where a row lies inside it and a mix of the two by their shares
// where a row straddles two. Checks that every row is so, and returns
// { width, height, rows, rgb } with 3 bytes a pixel, read from the rows
// each source row has to itself.
async function readScreen(page) {
  const result = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    // The emulated screen's picture: 320x200 in mode 13h, 720x400 in text mode.
    const width = window.zykTest.shownWidth, height = window.zykTest.shownHeight, rows = canvas.height;
    // Source row y covers screen rows [y * rows / height, (y + 1) * rows / height).
    const pureRow = (y) => Math.ceil(y * rows / height);
    let tooFew = false;
    for (let y = 0; y < height; ++y) tooFew ||= (pureRow(y) + 1) * height > (y + 1) * rows;
    if (canvas.width !== width || tooFew) return { error: `canvas ${canvas.width}x${rows} for ${width}x${height}` };
    let bytes = '';
    for (let y = 0; y < height; ++y)
      for (let x = 0; x < width; ++x) {
        const at = (pureRow(y) * width + x) * 4;
        bytes += String.fromCharCode(data[at], data[at + 1], data[at + 2]);
      }
    let wrong = null;
    for (let r = 0; r < rows && !wrong; ++r) {
      const y = Math.floor(r * height / rows);
      const split = (y + 1) * rows;  // in units of 1 / height screen rows
      const share = Math.min(height, split - r * height);  // of source row y, in 1 / height
      for (let x = 0; x < width && !wrong; ++x)
        for (let c = 0; c < 3; ++c) {
          const a = data[(pureRow(y) * width + x) * 4 + c];
          const b = share < height ? data[(pureRow(y + 1) * width + x) * 4 + c] : a;
          const want = (a * share + b * (height - share)) / height;
          const got = data[(r * width + x) * 4 + c];
          if (Math.abs(got - want) > 1) { wrong = `row ${r}, column ${x}: ${got}, not ${want.toFixed(1)}`; break; }
        }
    }
    return { width, height, rows, wrong, rgb: btoa(bytes) };
  });
  assert.equal(result.error, undefined, result.error);
  assert.equal(result.wrong, null, result.wrong);
  return { width: result.width, height: result.height, rows: result.rows, rgb: Buffer.from(result.rgb, 'base64') };
}

// The canvas held against `expected` (as capture() gives it) drawn as the
// page draws a picture on a canvas of any height: screen row r covers
// source rows [r * height / rows, (r + 1) * height / rows), each weighted by
// its share. Works where the canvas is too short for readScreen (the text
// screen's 400 lines on fewer than 800 rows). The places that differ by
// more than rounding, the first few, or '' when none do; `skip` (x, y)
// leaves out source pixels.
async function canvasDifferences(page, expected, { skip = () => false } = {}) {
  const canvas = await page.evaluate(() => {
    const screen = document.getElementById('screen');
    const data = screen.getContext('2d').getImageData(0, 0, screen.width, screen.height).data;
    let bytes = '';
    for (let k = 0; k < data.length; k += 4) bytes += String.fromCharCode(data[k], data[k + 1], data[k + 2]);
    return { width: screen.width, rows: screen.height, rgb: btoa(bytes) };
  });
  const { width, height } = expected, rows = canvas.rows, rgb = Buffer.from(canvas.rgb, 'base64');
  if (canvas.width !== width) return `canvas ${canvas.width} wide for ${width}`;
  const places = [];
  let count = 0;
  for (let r = 0; r < rows; ++r) {
    const y = Math.floor(r * height / rows);
    const share = Math.min(height, (y + 1) * rows - r * height);  // of source row y, in 1 / height
    const below = share < height ? y + 1 : y;
    for (let x = 0; x < width; ++x) {
      if (skip(x, y) || skip(x, below)) continue;
      for (let c = 0; c < 3; ++c) {
        const a = expected.rgb[3 * (y * width + x) + c], b = expected.rgb[3 * (below * width + x) + c];
        const want = (a * share + b * (height - share)) / height, got = rgb[3 * (r * width + x) + c];
        if (Math.abs(got - want) <= 1) continue;
        if (places.length < 5) places.push(`row ${r}, column ${x}: ${got}, not ${want.toFixed(1)}`);
        ++count;
        break;
      }
    }
  }
  return count ? `${count} pixels differ: ${places.join('; ')}` : '';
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

// The pixels that differ, the first few by place, or '' when none do.
function differences(shown, expected, { skip = () => false } = {}) {
  if (shown.width !== expected.width || shown.height !== expected.height)
    return `${shown.width}x${shown.height} against ${expected.width}x${expected.height}`;
  const places = [];
  let count = 0;
  for (let y = 0; y < shown.height; ++y)
    for (let x = 0; x < shown.width; ++x) {
      if (skip(x, y)) continue;
      const k = 3 * (y * shown.width + x);
      if (shown.rgb.compare(expected.rgb, k, k + 3, k, k + 3) !== 0) {
        if (places.length < 5) places.push(`(${x}, ${y}) ${[...shown.rgb.subarray(k, k + 3)]} not ${[...expected.rgb.subarray(k, k + 3)]}`);
        ++count;
      }
    }
  return count ? `${count} pixels differ: ${places.join('; ')}` : '';
}

// A window in which the canvas is 800 rows tall: 2 for each of the text
// screen's 400 lines, so that readScreen can read it back.
const kTextViewport = { width: 1100, height: 828 };

module.exports = { kTextViewport, canvasDifferences, findChromium, launch, openPage, pageUrl, untilHeldAt, release, untilEnded, readScreen, capture, differences, kWait };
