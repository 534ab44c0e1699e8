// The three browser engines Debian carries, each behind the same few calls
// so that one test runs in all of them: Chromium through playwright-core,
// Firefox ESR through puppeteer-core over WebDriver BiDi, and WebKitGTK's
// MiniBrowser through its WebDriver (WebKitWebDriver, plain HTTP) on an
// Xvfb display of its own. Each browser has its own profile folder, port
// and display, all gone when it closes.
//
//   const browser = await engines.launch('firefox');
//   const tab = await browser.open(url, hooks);   // hooks become window.zykTest
//   await tab.evaluate(fn, arg); await tab.waitFor(fn, arg);
//   await tab.press('KeyA'); await tab.pressCtrlPause();
//   tab.problems(): the page's errors, console errors and warnings
//   tab.requests(): what it fetched, the page included (data: URLs are the
//     page's own insides); WebDriver classic shows none
'use strict';

const { spawn } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const web = require('./zyk_page.cjs');

const kWait = web.kWait;
const kMiniBrowser = ['/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser', '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.0/MiniBrowser'];

// Until fn(arg) is truthy in the page, for drivers with no wait of their own.
const pollPage = (evaluate, fn, arg) => web.poll(() => evaluate(fn, arg), String(fn));

const outside = (url) => !url.startsWith('data:');

const findProgram = (name) => web.findProgram([name], 'tools/install-packages');

async function chromium() {
  const browser = await web.launch();
  return {
    name: 'Chromium',
    async open(url, hooks) {
      const { context, page, record } = await web.openPage(browser, { url, hooks });
      return {
        evaluate: (fn, arg) => page.evaluate(fn, arg),
        waitFor: (fn, arg) => page.waitForFunction(fn, arg),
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

async function firefox() {
  const puppeteer = require('puppeteer-core');
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'zyk-firefox-'));
  const browser = await puppeteer.launch({
    browser: 'firefox', protocol: 'webDriverBiDi', executablePath: process.env.ZYK_FIREFOX || findProgram('firefox-esr'),
    headless: true, userDataDir: profile, timeout: kWait, defaultViewport: { width: 1024, height: 796 },
  });
  return {
    name: 'Firefox',
    async open(url, hooks) {
      const page = await browser.newPage();
      page.setDefaultTimeout(kWait);
      const problems = [], requests = [];
      page.on('console', (m) => { if (m.type() === 'error' || m.type() === 'warn') problems.push(m.text()); });
      page.on('pageerror', (e) => problems.push(e.message));
      page.on('request', (r) => { if (outside(r.url())) requests.push(r.url()); });
      await page.evaluateOnNewDocument((initial) => { window.zykTest = initial; }, hooks);
      await page.goto(url);
      return {
        evaluate: (fn, arg) => page.evaluate(fn, arg),
        waitFor: (fn, arg) => pollPage((f, a) => page.evaluate(f, a), fn, arg),
        press: (key) => page.keyboard.press(key),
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
const kWebDriverKeys = { Control: '\uE009', Pause: '\uE00B', Enter: '\uE007', Escape: '\uE00C', Space: ' ' };
const webDriverKey = (key) => kWebDriverKeys[key] || (/^Key[A-Z]$/.test(key) ? key.slice(3).toLowerCase() : key);

async function webkit() {
  const binary = process.env.ZYK_MINIBROWSER || kMiniBrowser.find((file) => fs.existsSync(file));
  if (!binary) throw new Error('no MiniBrowser (apt-get install webkit2gtk-driver)');
  const { xvfb, display } = await startXvfb();
  const port = await freePort();
  const driver = child(process.env.ZYK_WEBKIT_DRIVER || findProgram('WebKitWebDriver'), [`--port=${port}`],
                       { env: { ...process.env, DISPLAY: display }, stdio: ['ignore', 'ignore', 'inherit'] });
  const base = `http://127.0.0.1:${port}`;
  async function call(method, where, body) {
    const response = await fetch(base + where, { method, headers: { 'content-type': 'application/json' },
                                                 body: body === undefined ? undefined : JSON.stringify(body) });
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
    async open(url, hooks) {
      // WebKitWebDriver holds one session at a time.
      for (const open of sessions.splice(0)) await call('DELETE', open).catch(() => {});
      const { sessionId } = await call('POST', '/session', { capabilities: { alwaysMatch: {
        'webkitgtk:browserOptions': { binary, args: ['--automation'] } } } });
      const at = `/session/${sessionId}`;
      sessions.push(at);
      const evaluate = (fn, arg) => call('POST', `${at}/execute/sync`,
                                         { script: `return (${fn}).apply(null, arguments);`, args: [arg === undefined ? null : arg] });
      // No script runs before the page's here: the hooks go in the fragment.
      await call('POST', `${at}/url`, { url: `${url}#zykTest=${encodeURIComponent(JSON.stringify(hooks))}` });
      const keys = (actions) => call('POST', `${at}/actions`, { actions: [{ type: 'key', id: 'keyboard', actions }] });
      return {
        evaluate,
        waitFor: (fn, arg) => pollPage(evaluate, fn, arg),
        press: (key) => keys([{ type: 'keyDown', value: webDriverKey(key) }, { type: 'keyUp', value: webDriverKey(key) }]),
        pressCtrlPause: () => keys(['Control', 'Pause', 'Pause', 'Control'].map((key, k) => ({ type: k < 2 ? 'keyDown' : 'keyUp', value: webDriverKey(key) }))),
        // The page keeps its own errors here; WebDriver shows no console.
        problems: () => [],
        requests: () => [],
        async close() {
          await call('DELETE', at);
          sessions.splice(sessions.indexOf(at), 1);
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

async function launch(name) {
  if (!kEngines[name]) throw new Error(`no engine ${name}: one of ${Object.keys(kEngines).join(', ')}`);
  return kEngines[name]();
}

module.exports = { launch, names: Object.keys(kEngines) };
