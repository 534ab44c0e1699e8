// The page in one browser engine (ZYK_ENGINE: chromium, firefox or webkit):
// opened from disk it runs with no error and fetches nothing, held after
// frame N the canvas is zyk-capture's frame N, a key ends the run with
// "made by ZYK" and code 0, Ctrl+Pause breaks it off with "^C" and 255;
// and the rules for every visitor (visitor_rules.cjs): the browser's own
// keys, links with #zykTest, the bar at every width.
'use strict';

const assert = require('node:assert/strict');
const { test, before, after } = require('node:test');
const engines = require('./engines.cjs');
const rules = require('./visitor_rules.cjs');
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

// A case whose engine crashed runs once more (engines.cjs says why).
function engineTest(name, options, body) {
  if (!body) [options, body] = [{}, options];
  test(name, options, (t) => engines.againAfterACrash(browser, body, (words) => t.diagnostic(words)));
}

async function heldTab() {
  const tab = await browser.open(kUrl, { holdAfter: kHeld });
  try {
    await tab.waitFor(`the run held after retrace ${kHeld}, its picture on the canvas`,
                      (n) => window.zykTest.held === n && window.zykTest.shown === n, kHeld);
  } catch (error) {
    await tab.close();
    throw error;
  }
  return tab;
}

async function release(tab) { await tab.evaluate(() => window.zykTest.release()); }

async function untilEnded(tab) {
  await tab.waitFor('an exit code on the page', () => document.body.dataset.exitCode !== undefined);
  return Number(await tab.evaluate(() => document.body.dataset.exitCode));
}

async function pageErrors(tab) { return [...tab.problems(), ...await tab.evaluate(() => window.zykTest.errors || [])]; }

engineTest(`${kEngine}: from file:// with no error and no request, the picture after frame ${kHeld} is zyk-capture's`, async () => {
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

engineTest(`${kEngine}: a key ends the run, "made by ZYK" on the text screen, exit code 0`, async () => {
  const tab = await heldTab();
  try {
    await tab.press('KeyZ');
    await release(tab);
    assert.equal(await untilEnded(tab), 0);
    assert.equal(await tab.evaluate(() => document.getElementById('status').textContent), 'Exit code 0. A key or a click starts it again.');
    const expected = web.capture(['--clock', kClock, '--key', String(kHeld), '--frame', String(kHeld + 1)]);
    await tab.waitFor(`the ${expected.width}-wide end screen drawn on the canvas`,
                      (width) => window.zykTest.shownWidth === width && window.zykTest.undrawn === 0, expected.width);
    // The text screen's 720x400 on the canvas's 768 rows.
    assert.equal(web.differences(await web.readScreen(tab), expected, { skip: inCursorCell }), '');
    assert.deepEqual(await pageErrors(tab), []);
  } finally {
    await tab.close();
  }
});

engineTest(`${kEngine}: Ctrl+Pause breaks it off, the picture with "^C" stays, exit code 255`, async () => {
  const tab = await heldTab();
  try {
    await tab.pressCtrlPause();
    await release(tab);
    assert.equal(await untilEnded(tab), 255);
    const expected = web.capture(['--clock', kClock, '--break', String(kHeld), '--frame', String(kHeld + 1)]);
    await tab.waitFor('the latest picture drawn on the canvas', () => window.zykTest.undrawn === 0);
    assert.equal(web.differences(await web.readScreen(tab), expected), '');
    assert.deepEqual(await pageErrors(tab), []);
  } finally {
    await tab.close();
  }
});

engineTest(`${kEngine}: F11, F12 and Ctrl+Shift+I reach the browser and end nothing; another key ends the run`, async () => {
  const tab = await heldTab();
  try {
    assert.deepEqual(await rules.browserKeyProblems(tab, kHeld), []);
    assert.deepEqual(await pageErrors(tab), []);
  } finally {
    await tab.close();
  }
});

// One tab for each table of fragments: a new page in it for each.
async function eachFragment(fragments, check) {
  const tab = await browser.open(`${kUrl}#zykTest=${fragments[0]}`, null);
  try {
    for (const [k, fragment] of fragments.entries()) {
      const before = k > 0 ? tab.problems().length : 0;
      if (k > 0) await tab.goto(`${kUrl}#zykTest=${fragment}`);
      await check(tab, fragment, () => tab.problems().slice(before));
    }
  } finally {
    await tab.close();
  }
}

engineTest(`${kEngine}: a malformed #zykTest leaves the page running as without it, with one warning`, async () => {
  await eachFragment(rules.kMalformedFragments, async (tab, fragment, problemsSince) => {
    assert.deepEqual(await rules.runsAsWithout(tab), [], fragment);
    // WebDriver classic shows no console: there only the running is held.
    if (kEngine === 'webkit') return;
    const problems = problemsSince();
    assert.equal(problems.length, 1, `${fragment}: ${problems.join('; ')}`);
    assert.match(problems[0], /#zykTest/, fragment);
  });
});

engineTest(`${kEngine}: hooks from the address hold nobody: a key ends the run and the end screen is drawn`, async () => {
  await eachFragment(rules.kStickyHooks.map((hooks) => encodeURIComponent(JSON.stringify(hooks))), async (tab, fragment, problemsSince) => {
    assert.deepEqual(await rules.neverStuck(tab), [], fragment);
    assert.deepEqual([...problemsSince(), ...await tab.evaluate(() => window.zykTest.errors)], [], fragment);
  });
});

engineTest(`${kEngine}: the bar fits from 320 CSS pixels up, before and after the end`, async () => {
  for (const viewport of [{ width: 320, height: 568 }, { width: 390, height: 844 }, { width: 844, height: 390 }, { width: 1280, height: 800 }]) {
    // The display's rate given, so that both paces' buttons show however
    // few frames a second a busy machine leaves the engine to measure by.
    const tab = await browser.open(kUrl, { displayHz: 60 }, { viewport });
    try {
      const size = `${viewport.width}x${viewport.height}`;
      assert.equal(await tab.evaluate(() => `${innerWidth}x${innerHeight}`), size);
      await rules.untilRateShown(tab);
      assert.deepEqual(await rules.barProblems(tab), [], `${size} before the end`);
      await tab.press('KeyA');
      await untilEnded(tab);
      assert.deepEqual(await rules.barProblems(tab), [], `${size} after the end`);
    } finally {
      await tab.close();
    }
  }
});

// Under Xvfb WebKitGTK draws the run at some 20 frames a second: the last
// good measure, kept after the end, is that, not the idle screen's rate.
engineTest(`${kEngine}: after the end the rate shown stays within 3 % of the display's`, { skip: kEngine === 'webkit' && 'WebKitGTK under Xvfb draws at some 20 frames a second' }, async () => {
  const tab = await browser.open(kUrl, {});
  try {
    await rules.untilRateShown(tab);
    await tab.press('KeyA');
    await untilEnded(tab);
    await rules.animationFrames(tab, 120);
    const shown = await rules.rateShown(tab), display = await rules.displayRate(tab);
    assert.ok(Math.abs(shown - display) <= 0.03 * display, `${shown} Hz shown, the display's ${display} Hz`);
  } finally {
    await tab.close();
  }
});

// A crash of WebKit's web process in a case is told by the engine, and the
// case runs once more in a new tab, saying why.
test(`${kEngine}: a case whose web process crashed runs once more, saying why`, { skip: kEngine !== 'webkit' && 'only WebKit is seen to crash here' }, async () => {
  const said = [];
  let runs = 0, answered = false;
  await engines.againAfterACrash(browser, async () => {
    runs += 1;
    const tab = await heldTab();
    try {
      if (runs === 1) {
        assert.ok(browser.crashWebProcess() > 0, 'no web process of this browser to end');
        // The page goes with its process: the next call fails, as in a crash.
        await tab.evaluate(() => window.zykTest.held);
        answered = true;
      }
      assert.equal(await tab.evaluate(() => window.zykTest.held), kHeld);
    } finally {
      await tab.close().catch(() => {});
    }
  }, (words) => said.push(words.replace(/\(.*\)/, '(...)')));
  assert.equal(answered, false, 'the page answered after its web process ended');
  assert.equal(runs, 2);
  assert.deepEqual(said, ["WebKitGTK's web process crashed (...); the case runs once more"]);
});

// Only a crash gives a case its second run, and only one.
test(`${kEngine}: a fault with no crash, or a second crash, fails the case`, { skip: kEngine !== 'webkit' && 'only WebKit is seen to crash here' }, async () => {
  const cases = [
    { name: 'a fault, no crash', crashesOnRun: [], runs: 1, said: 0 },
    { name: 'a crash on both runs', crashesOnRun: [1, 2], runs: 2, said: 1 },
  ];
  for (const c of cases) {
    let crashes = 0, runs = 0;
    const said = [];
    const fake = { name: 'WebKitGTK', crashes: () => crashes };
    const error = await engines.againAfterACrash(fake, async () => {
      runs += 1;
      if (c.crashesOnRun.includes(runs)) crashes += 1;
      throw new Error(`fault in run ${runs}`);
    }, (words) => said.push(words), { toldWithin: 100 }).then(() => null, (e) => e);
    assert.equal(error && error.message, `fault in run ${c.runs}`, c.name);
    assert.equal(runs, c.runs, c.name);
    assert.equal(said.length, c.said, c.name);
  }
});
