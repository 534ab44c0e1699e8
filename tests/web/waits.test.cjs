// The page tests' waits (zyk_page.cjs): one that runs out, on a page, in a
// frame, or polled through a driver with a check that never answers, ends
// at its bound, and its failure as shown names what it waited for.
'use strict';

const assert = require('node:assert/strict');
const { inspect } = require('node:util');
const { test, before, after } = require('node:test');
const web = require('./zyk_page.cjs');

let browser;
before(async () => { browser = await web.launch(); });
after(async () => { await browser.close(); });

// What a wait that fails says: its message, which node's test runner shows
// as such (TAP) or by way of the stack (its other reporters), where a
// driver's error has its first line from before any wrapper saw it.
async function failure(wait) {
  const error = await wait().then(() => null, (e) => e);
  assert.ok(error instanceof Error, `the wait gave ${error}, not an error`);
  const shown = inspect(error).split('\n')[0], first = error.message.split('\n')[0];
  assert.ok(shown.includes(first), `the stack's "${shown}" leaves out "${first}"`);
  return error.message;
}

test('a wait that runs out names what it waited for', { timeout: web.kWait }, async () => {
  const context = await browser.newContext();
  try {
    const page = await context.newPage();
    page.setDefaultTimeout(200);
    await page.setContent('<iframe srcdoc="<p>inside</p>"></iframe>');
    const frame = await (await page.$('iframe')).contentFrame();
    let tries = 0;
    const kCases = [
      { wait: () => web.until(page, 'a sign on the page', () => window.zykSign === true),
        shows: /^waited for a sign on the page: .*Timeout 200ms exceeded/ },
      { wait: () => web.until(frame, 'a sign in the frame', () => window.zykSign === true),
        shows: /^waited for a sign in the frame: .*Timeout 200ms exceeded/ },
      { wait: () => web.poll(() => (++tries, false), () => `a check to pass, ${tries} tried`, 200),
        shows: /^waited for a check to pass, [1-9]\d* tried: timed out after 200 ms$/ },
      { wait: () => web.poll(() => new Promise(() => {}), 'a check that never answers', 200),
        shows: /^waited for a check that never answers: timed out after 200 ms$/ },
      { wait: () => web.poll(() => page.evaluate(() => { throw new Error('no such thing'); }), 'a check that fails', 200),
        shows: /^waited for a check that fails: .*no such thing/ },
    ];
    for (const { wait, shows } of kCases) assert.match(await failure(wait), shows);
  } finally {
    await context.close();
  }
});
