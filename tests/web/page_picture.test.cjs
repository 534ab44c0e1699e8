// The page shows what the emulated PC's screen holds: opened from disk it
// asks for nothing, and the canvas after frame N is zyk-capture's frame N,
// pixel for pixel through the palette, at any window size.
'use strict';

const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const path = require('node:path');
const { test, before, after } = require('node:test');
const { PNG } = require('pngjs');
const web = require('./zyk_page.cjs');

let browser;
before(async () => { browser = await web.launch(); });
after(async () => { await browser.close(); });

test('opened from file:// it runs with a clean console and no request', async () => {
  const { context, page, record } = await web.openPage(browser);
  try {
    await web.until(page, 'retrace 20 presented', () => window.zykTest.presented >= 20);
    assert.deepEqual(record.errors, []);
    assert.deepEqual(record.console.filter((m) => m.type === 'error' || m.type === 'warning'), []);
    assert.deepEqual(record.requests, [web.pageUrl()]);
    assert.deepEqual(await page.evaluate(() => performance.getEntriesByType('resource').map((e) => e.name)), []);
    // It takes the focus itself, so that the first key counts.
    assert.equal(await page.evaluate(() => document.activeElement && document.activeElement.id), 'screen');
  } finally {
    await context.close();
  }
});

// tools/run-web on a port of its own; resolves with its address once it
// has printed it.
function serve() {
  const server = spawn(path.join(__dirname, '..', '..', 'tools', 'run-web'), ['--port', '0', process.env.ZYK_HTML],
                       { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    let out = '';
    server.stdout.on('data', (chunk) => {
      out += chunk;
      const line = out.match(/^(http:\/\/127\.0\.0\.1:\d+\/zyk\.html)\n/);
      if (line) resolve({ server, url: line[1] });
    });
    server.on('exit', (code) => reject(new Error(`run-web ended with ${code}: ${out}`)));
  });
}

test('served over http by tools/run-web it does the same', async () => {
  const { server, url } = await serve();
  const context = await browser.newContext();
  try {
    const page = await context.newPage();
    const requests = [], problems = [];
    context.on('request', (request) => requests.push(request.url()));
    page.on('console', (message) => { if (message.type() === 'error' || message.type() === 'warning') problems.push(message.text()); });
    page.on('pageerror', (error) => problems.push(error.message));
    await page.addInitScript(() => { window.zykTest = { holdAfter: 64 }; });
    await page.goto(url + '?clock=09:30:00.00');
    await web.untilHeldAt(page, 64);
    assert.equal(web.differences(await web.readScreen(page), web.capture(['--clock', '09:30:00.00', '--frame', '64'])), '');
    assert.deepEqual(requests, [url + '?clock=09:30:00.00']);
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
    server.kill();
  }
});

const kFrames = [
  // clock, frame, window size: whole multiples, and sizes the blow-up must overshoot
  { clock: '21:13:09.51', frame: 296, viewport: { width: 1024, height: 796 } },
  { clock: '00:00:00.00', frame: 1, viewport: { width: 1600, height: 1228 } },
  { clock: '07:45:30.02', frame: 130, viewport: { width: 500, height: 900 } },
  { clock: '23:59:59.99', frame: 420, viewport: { width: 1917, height: 1003 } },
  { clock: '13:00:00.50', frame: 77, viewport: { width: 800, height: 628 }, deviceScaleFactor: 2 },
];

for (const { clock, frame, viewport, deviceScaleFactor = 1 } of kFrames) {
  test(`clock ${clock}, frame ${frame}, in ${viewport.width}x${viewport.height} at ${deviceScaleFactor}x: zyk-capture's picture`, async () => {
    const { context, page, record } = await web.openPage(browser, { query: `?clock=${clock}`, hooks: { holdAfter: frame }, viewport,
                                                                    deviceScaleFactor });
    try {
      await web.untilHeldAt(page, frame);
      const shown = await web.readScreen(page);
      const expected = web.capture(['--clock', clock, '--frame', String(frame)]);
      assert.equal(web.differences(shown, expected), '');
      // A row for each row of the display's own pixels, not the page's CSS pixels.
      const rect = await page.evaluate(() => document.getElementById('screen').getBoundingClientRect().height);
      assert.ok(Math.abs(shown.rows - rect * deviceScaleFactor) <= 1, `${shown.rows} rows for ${rect} CSS pixels at ${deviceScaleFactor}x`);
      assert.deepEqual(record.errors, []);
    } finally {
      await context.close();
    }
  });
}

test('the picture is 4:3, centred, and follows the window', async () => {
  const { context, page } = await web.openPage(browser, { viewport: { width: 1200, height: 628 } });
  try {
    await web.until(page, 'a first picture on the canvas', () => window.zykTest.shown >= 1);
    for (const viewport of [{ width: 1200, height: 628 }, { width: 700, height: 1000 }, { width: 641, height: 509 }]) {
      await page.setViewportSize(viewport);
      const box = await web.until(page, `the picture laid out for ${viewport.width}x${viewport.height}`, (width) => {
        const element = document.getElementById('area');
        if (element.clientWidth !== width || window.zykTest.laidOutFor !== element.clientWidth + 'x' + element.clientHeight) return null;
        const area = element.getBoundingClientRect();
        const rect = document.getElementById('screen').getBoundingClientRect();
        const canvas = document.getElementById('screen');
        return { area: { w: area.width, h: area.height }, rect: { x: rect.x, y: rect.y, w: rect.width, h: rect.height },
                 backing: { w: canvas.width, h: canvas.height } };
      }, viewport.width).then((handle) => handle.jsonValue());
      const { area, rect, backing } = box;
      // As large as fits, at 4:3.
      assert.ok(Math.abs(rect.w / rect.h - 4 / 3) < 0.01, `${rect.w}x${rect.h}`);
      assert.ok(Math.abs(rect.w - area.w) <= 1 || Math.abs(rect.h - area.h) <= 1, `${rect.w}x${rect.h} in ${area.w}x${area.h}`);
      assert.ok(rect.w <= area.w + 0.5 && rect.h <= area.h + 0.5);
      // Centred on black.
      assert.ok(Math.abs(rect.x * 2 + rect.w - area.w) <= 1 && Math.abs(rect.y * 2 + rect.h - area.h) <= 1, JSON.stringify(box));
      // The picture's own columns, and a row for each row of pixels shown.
      assert.equal(backing.w, 320);
      assert.ok(Math.abs(backing.h - rect.h) <= 1, JSON.stringify(box));
    }
    assert.equal(await page.evaluate(() => getComputedStyle(document.body).backgroundColor), 'rgb(0, 0, 0)');
  } finally {
    await context.close();
  }
});

// What reaches the screen: the browser widens the canvas's columns without
// smoothing, so every column of device pixels is one column of the canvas
// whole, in order, each column shown at least once; rows are the canvas's.
for (const viewport of [{ width: 1280, height: 988 }, { width: 1000, height: 778 }]) {
  test(`in ${viewport.width}x${viewport.height} every column on the screen is one whole column of the picture`, async () => {
    const { context, page } = await web.openPage(browser, { query: '?clock=21:13:09.51', hooks: { holdAfter: 200 }, viewport });
    try {
      await web.untilHeldAt(page, 200);
      await web.until(page, 'the latest picture drawn on the canvas', () => window.zykTest.undrawn === 0);
      const { rect, canvas } = await page.evaluate(() => {
        const element = document.getElementById('screen');
        const box = element.getBoundingClientRect();
        const data = element.getContext('2d').getImageData(0, 0, element.width, element.height).data;
        let bytes = '';
        for (let k = 0; k < data.length; k += 4) bytes += String.fromCharCode(data[k], data[k + 1], data[k + 2]);
        return { rect: { x: box.x, y: box.y, width: box.width, height: box.height },
                 canvas: { width: element.width, height: element.height, rgb: btoa(bytes) } };
      });
      const source = Buffer.from(canvas.rgb, 'base64');
      const png = PNG.sync.read(await page.screenshot({ clip: rect }));
      assert.equal(png.height, canvas.height);
      const screenColumn = (x) => { const column = []; for (let y = 0; y < png.height; ++y) column.push(png.data.readUInt32BE((y * png.width + x) * 4) >>> 8); return column.join(); };
      const canvasColumn = (c) => { const column = []; for (let y = 0; y < canvas.height; ++y) column.push(source.readUIntBE((y * canvas.width + c) * 3, 3)); return column.join(); };
      // Alike neighbouring columns stand for each other: runs of them.
      const runs = [];
      for (let c = 0; c < canvas.width; ++c) {
        const column = canvasColumn(c);
        if (runs[runs.length - 1] !== column) runs.push(column);
      }
      let last = 0;
      for (let x = 0; x < png.width; ++x) {
        const shown = screenColumn(x);
        // The run shown last, or the next: whole columns, in order.
        const run = [last, last + 1].find((candidate) => runs[candidate] === shown);
        assert.notEqual(run, undefined, `screen column ${x} is no canvas column after run ${last}`);
        last = run;
      }
      assert.equal(last, runs.length - 1);
    } finally {
      await context.close();
    }
  });
}
