// The three browser engines Debian carries, each behind the same few calls
// so that one test runs in all of them: Chromium through playwright-core,
// Firefox ESR through puppeteer-core over WebDriver BiDi, and WebKitGTK's
// MiniBrowser through its WebDriver (WebKitWebDriver, plain HTTP) on an
// Xvfb display of its own. Each browser has its own profile folder, port
// and display, all gone when it closes.
//
//   const browser = await engines.launch('firefox');
//   const tab = await browser.open(url, hooks);   // hooks become window.zykTest (null: none)
//   const tab = await browser.open(url, hooks, { viewport: { width, height } });
//   await tab.goto(url);   // another page in the same tab, hooks as opened
//   await tab.evaluate(fn, arg);
//   await tab.waitFor(what, fn, arg);   // until fn(arg) is truthy; running out names `what`
//   await tab.press('KeyA'); await tab.press('Control+Shift+KeyI'); await tab.pressCtrlPause();
//   tab.problems(): the page's errors, console errors and warnings
//   tab.requests(): what it fetched, the page included (data: URLs are the
//     page's own insides); WebDriver classic shows none
//   browser.crashes(): how often the engine's web process has crashed
'use strict';

const { spawn } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const web = require('./zyk_page.cjs');

const kWait = web.kWait;
const kMiniBrowser = ['/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser', '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.0/MiniBrowser'];

// Until fn(arg) is truthy in the page, for drivers with no wait of their
// own; running out names `what` it waited for.
const pollPage = (evaluate, what, fn, arg) => web.poll(() => evaluate(fn, arg), what);

const outside = (url) => !url.startsWith('data:');

const findProgram = (name) => web.findProgram([name], 'tools/install-packages');

const kViewport = { width: 1024, height: 796 };

// A key or a chord of them ('Control+Shift+KeyI'): each key down in turn,
// then up the other way round.
async function pressChord(keyboard, key) {
  const keys = key.split('+');
  for (const k of keys) await keyboard.down(k);
  for (const k of keys.reverse()) await keyboard.up(k);
}

async function chromium() {
  const browser = await web.launch();
  return {
    name: 'Chromium',
    crashes: () => 0,  // a crash there fails the case like any fault
    async open(url, hooks, { viewport = kViewport } = {}) {
      const { context, page, record } = await web.openPage(browser, { url, hooks, viewport });
      return {
        // By way of an empty page: a new fragment alone would load nothing.
        goto: async (to) => { await page.goto('about:blank'); await page.goto(to); },
        evaluate: (fn, arg) => page.evaluate(fn, arg),
        waitFor: (what, fn, arg) => web.until(page, what, fn, arg),
        press: (key) => page.keyboard.press(key),
        pressCtrlPause: () => page.keyboard.press('Control+Pause'),
        problems: () => [...record.console.filter((m) => m.type === 'error' || m.type === 'warning').map((m) => m.text),
                         ...record.errors],
        requests: () => record.requests.filter(outside),
        close: () => context.close(),
      };
    },
    close: () => browser.close(),
  };
}

// Sets the page's viewport. Puppeteer sends the size and a screen
// orientation together; Firefox ESR before 141 (Debian 12 without its
// security updates has 140) knows no orientation command and refuses it,
// though it takes the size: that refusal alone is let pass, once the page
// has the size.
async function setViewport(page, viewport) {
  try {
    await page.setViewport(viewport);
  } catch (error) {
    if (!/unknown command emulation\.setScreenOrientationOverride/.test(String(error && error.message))) throw error;
    await web.poll(() => page.evaluate(([width, height]) => window.innerWidth === width && window.innerHeight === height,
                                       [viewport.width, viewport.height]),
                   `the viewport of ${viewport.width}x${viewport.height}`);
  }
}

async function firefox() {
  const puppeteer = require('puppeteer-core');
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'zyk-firefox-'));
  const browser = await puppeteer.launch({
    browser: 'firefox', protocol: 'webDriverBiDi', executablePath: process.env.ZYK_FIREFOX || findProgram('firefox-esr'),
    headless: true, userDataDir: profile, timeout: kWait, defaultViewport: { width: 1024, height: 796 },
  });
  return {
    name: 'Firefox',
    crashes: () => 0,  // a crash there fails the case like any fault
    async open(url, hooks, { viewport = kViewport } = {}) {
      const page = await browser.newPage();
      page.setDefaultTimeout(kWait);
      await setViewport(page, viewport);
      const problems = [], requests = [];
      page.on('console', (m) => { if (m.type() === 'error' || m.type() === 'warn') problems.push(m.text()); });
      page.on('pageerror', (e) => problems.push(e.message));
      page.on('request', (r) => { if (outside(r.url())) requests.push(r.url()); });
      if (hooks !== null) await page.evaluateOnNewDocument((initial) => { window.zykTest = initial; }, hooks);
      await page.goto(url);
      return {
        goto: async (to) => { await page.goto('about:blank'); await page.goto(to); },
        evaluate: (fn, arg) => page.evaluate(fn, arg),
        waitFor: (what, fn, arg) => pollPage((f, a) => page.evaluate(f, a), what, fn, arg),
        press: (key) => pressChord(page.keyboard, key),
        async pressCtrlPause() {
          await page.keyboard.down('Control');
          await page.keyboard.press('Pause');
          await page.keyboard.up('Control');
        },
        problems: () => problems,
        requests: () => requests,
        close: () => page.close(),
      };
    },
    async close() {
      await browser.close();
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// A child that must not outlive the test: killed when the browser closes.
function child(command, args, options) {
  const process_ = spawn(command, args, options);
  process_.on('error', () => {});
  return process_;
}

// Xvfb picks a free display itself and says which on descriptor 3. It
// never resets: between two sessions no client is left, and a browser that
// came during the reset found no display.
async function startXvfb() {
  const xvfb = child('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp', '-noreset'],
                     { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  const display = await new Promise((resolve, reject) => {
    let out = '';
    xvfb.stdio[3].on('data', (chunk) => {
      out += chunk;
      if (out.includes('\n')) resolve(':' + out.trim());
    });
    xvfb.on('exit', (code) => reject(new Error(`Xvfb ended with ${code}`)));
  });
  return { xvfb, display };
}

// WebKit's keys in WebDriver's own code points.
const kWebDriverKeys = { Control: '\uE009', Shift: '\uE008', Pause: '\uE00B', Enter: '\uE007', Escape: '\uE00C', Space: ' ',
                         F5: '\uE035', F11: '\uE03B', F12: '\uE03C' };
const webDriverKey = (key) => kWebDriverKeys[key] || (/^Key[A-Z]$/.test(key) ? key.slice(3).toLowerCase() : key);

async function webkit() {
  const binary = process.env.ZYK_MINIBROWSER || kMiniBrowser.find((file) => fs.existsSync(file));
  if (!binary) throw new Error('no MiniBrowser (apt-get install webkit2gtk-driver)');
  const { xvfb, display } = await startXvfb();
  const port = await freePort();
  const driver = child(process.env.ZYK_WEBKIT_DRIVER || findProgram('WebKitWebDriver'), [`--port=${port}`],
                       { env: { ...process.env, DISPLAY: display }, stdio: ['ignore', 'ignore', 'pipe'] });
  // MiniBrowser, the driver's child, says on its stderr when WebKit's web
  // process crashed: the tests tell the engine's crash from a fault of the
  // page by it. The rest is passed on as it comes.
  let crashes = 0, line = '';
  driver.stderr.on('data', (chunk) => {
    process.stderr.write(chunk);
    const lines = (line + chunk).split('\n');
    line = lines.pop();
    crashes += lines.filter((text) => text.includes('WebProcess CRASHED')).length;
  });
  const base = `http://127.0.0.1:${port}`;
  async function call(method, where, body) {
    // Bounded: a driver that never answers fails the call, named.
    let response;
    try {
      response = await fetch(base + where, { method, headers: { 'content-type': 'application/json' },
                                             body: body === undefined ? undefined : JSON.stringify(body), signal: AbortSignal.timeout(kWait) });
    } catch (error) {
      throw new Error(`WebDriver ${method} ${where}: ${error.message}`);
    }
    const answer = await response.json();
    if (!response.ok) throw new Error(`WebDriver ${method} ${where}: ${JSON.stringify(answer.value)}`);
    return answer.value;
  }
  let lastError = null;
  await web.poll(async () => {
    try {
      return (await call('GET', '/status')).ready;
    } catch (error) {
      lastError = error;
      return false;
    }
  }, () => `WebKitWebDriver to be ready${lastError ? `: ${lastError.message}` : ''}`);
  const sessions = [];
  async function stop() {
    driver.kill();
    xvfb.kill();
  }
  return {
    name: 'WebKitGTK',
    crashes: () => crashes,
    // Kills the web processes of this browser (the driver's descendants),
    // as a crash would end them; how many there were.
    crashWebProcess() {
      const parents = new Map();
      for (const pid of fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
        try {
          const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
          const [name, ppid] = [stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')), Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1])];
          parents.set(Number(pid), { name, ppid });
        } catch {
          // gone meanwhile
        }
      }
      const ours = (pid) => { for (let at = pid, depth = 0; at > 1 && depth < 16; at = parents.get(at)?.ppid ?? 0, ++depth) if (at === driver.pid) return true; return false; };
      const victims = [...parents].filter(([pid, { name }]) => name.startsWith('WebKitWebProces') && ours(pid)).map(([pid]) => pid);
      for (const pid of victims) process.kill(pid, 'SIGKILL');
      return victims.length;
    },
    async open(url, hooks, { viewport = kViewport } = {}) {
      // WebKitWebDriver holds one session at a time.
      for (const open of sessions.splice(0)) await call('DELETE', open).catch(() => {});
      const { sessionId } = await call('POST', '/session', { capabilities: { alwaysMatch: {
        'webkitgtk:browserOptions': { binary, args: ['--automation'] } } } });
      const at = `/session/${sessionId}`;
      sessions.push(at);
      const evaluate = (fn, arg) => call('POST', `${at}/execute/sync`,
                                         { script: `return (${fn}).apply(null, arguments);`, args: [arg === undefined ? null : arg] });
      // The window made as large as the viewport asked for, its frame and
      // bars aside: first as large as the viewport, then larger by what the
      // page found missing. The page takes a new size some time after its
      // window (later still on a busy machine): after each change of the
      // window, its size is read once it has moved on.
      const same = (a, b) => a.width === b.width && a.height === b.height;
      const innerSize = () => evaluate(() => ({ width: innerWidth, height: innerHeight }));
      const windowRect = async () => { const { width, height } = await call('GET', `${at}/window/rect`); return { width, height }; };
      let inner = await innerSize(), windowSize = await windowRect(), size = { ...viewport }, asked = null;
      // Narrower than MiniBrowser's window can be: the height is still made right.
      const tooNarrow = () => asked && windowSize.width > asked.width && inner.width > viewport.width;
      const fits = () => same(inner, viewport) || (tooNarrow() && inner.height === viewport.height);
      for (let round = 0; round < 4 && !fits(); ++round) {
        await call('POST', `${at}/window/rect`, size);
        asked = size;
        const now = await windowRect();
        if (!same(now, windowSize)) {
          const before = inner;
          inner = await web.poll(async () => { const taken = await innerSize(); return !same(taken, before) && taken; },
                                 `the page to follow its window from ${windowSize.width}x${windowSize.height} to ${now.width}x${now.height}`);
        }
        windowSize = now;
        size = { width: windowSize.width + viewport.width - inner.width, height: windowSize.height + viewport.height - inner.height };
      }
      if (!fits())
        throw new Error(`MiniBrowser's page is ${inner.width}x${inner.height} in a window of ${windowSize.width}x${windowSize.height}, not the ${viewport.width}x${viewport.height} asked for`);
      // No script runs before the page's here: the hooks go in the fragment.
      const fragment = hooks === null ? '' : `#zykTest=${encodeURIComponent(JSON.stringify(hooks))}`;
      const keys = (actions) => call('POST', `${at}/actions`, { actions: [{ type: 'key', id: 'keyboard', actions }] });
      // The driver may answer a script while the page still loads ("Could
      // not parse script result"): until it answers that the page is there.
      const untilLoaded = () => web.poll(async () => {
        try {
          return await evaluate(() => document.readyState === 'complete' && !!document.getElementById('screen'));
        } catch {
          return false;
        }
      }, 'the page to load');
      let outer = null;
      if (same(inner, viewport)) {
        await call('POST', `${at}/url`, { url: url + fragment });
        await untilLoaded();
      } else {
        // Narrower than MiniBrowser's window can be: the page in a frame of
        // that size, the scripts run in it, and a click gives it the keys.
        outer = fs.mkdtempSync(path.join(os.tmpdir(), 'zyk-webkit-frame-'));
        const file = path.join(outer, 'frame.html');
        fs.writeFileSync(file, '<!doctype html><style>html, body { margin: 0 } iframe { border: 0; display: block }</style>' +
                               `<iframe src="${url + fragment}" width="${viewport.width}" height="${viewport.height}"></iframe>`);
        await call('POST', `${at}/url`, { url: pathToFileURL(file).href });
        await call('POST', `${at}/frame`, { id: 0 });
        await untilLoaded();
        const element = await call('POST', `${at}/element`, { using: 'css selector', value: '#screen' });
        await call('POST', `${at}/element/${Object.values(element)[0]}/click`, {});
      }
      return {
        async goto(to) {
          if (outer) throw new Error('a page in a frame goes nowhere else');
          // By way of an empty page: a new fragment alone would load nothing.
          await call('POST', `${at}/url`, { url: 'about:blank' });
          await call('POST', `${at}/url`, { url: to + fragment });
          await untilLoaded();
        },
        evaluate,
        waitFor: (what, fn, arg) => pollPage(evaluate, what, fn, arg),
        press: (key) => {
          const chord = key.split('+').map(webDriverKey);
          return keys([...chord.map((value) => ({ type: 'keyDown', value })), ...chord.reverse().map((value) => ({ type: 'keyUp', value }))]);
        },
        pressCtrlPause: () => keys(['Control', 'Pause', 'Pause', 'Control'].map((key, k) => ({ type: k < 2 ? 'keyDown' : 'keyUp', value: webDriverKey(key) }))),
        // The page keeps its own errors here; WebDriver shows no console.
        problems: () => [],
        requests: () => [],
        async close() {
          await call('DELETE', at);
          sessions.splice(sessions.indexOf(at), 1);
          if (outer) fs.rmSync(outer, { recursive: true, force: true });
        },
      };
    },
    async close() {
      for (const at of sessions.splice(0)) await call('DELETE', at).catch(() => {});
      await stop();
    },
  };
}

const kEngines = { chromium, firefox, webkit };

// WebKitGTK's web process has crashed on its own under these tests (its
// Skia failing to load a shader module of its own), once in many runs on a
// busy machine. `body` whose engine crashed meanwhile runs once more, and
// `say` tells why; a second crash fails it, as does every other fault.
async function againAfterACrash(browser, body, say, { toldWithin = 5000 } = {}) {
  const crashes = browser.crashes();
  try {
    return await body();
  } catch (error) {
    // The engine may tell of the crash a moment after the call it broke.
    const crashed = await web.poll(() => browser.crashes() > crashes, 'the engine to tell of a crash', toldWithin).catch(() => false);
    if (!crashed) throw error;
    say(`${browser.name}'s web process crashed (${error.message}); the case runs once more`);
    return body();
  }
}

async function launch(name) {
  if (!kEngines[name]) throw new Error(`no engine ${name}: one of ${Object.keys(kEngines).join(', ')}`);
  return kEngines[name]();
}

module.exports = { launch, againAfterACrash, names: Object.keys(kEngines) };
