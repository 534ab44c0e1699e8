// The page's rules for every visitor, as checks that run in any engine: a
// tab is { evaluate(fn, arg), waitFor(what, fn, arg), press(key) }, and a
// key is one key or a chord of them ('Control+Shift+KeyI'), each by its
// code. The checks return what is wrong, [] when nothing is.
'use strict';

// The widths from the smallest phone up, upright and on their side.
const kLayouts = [
  { width: 320, height: 568 }, { width: 568, height: 320 },
  { width: 360, height: 640 }, { width: 640, height: 360 },
  { width: 390, height: 844 }, { width: 844, height: 390 },
  { width: 600, height: 900 }, { width: 1280, height: 800 },
];

// Fragments a link may carry that are no hooks of the page's.
const kMalformedFragments = ['junk', '', '%', 'null', '{"presentTimes":1}', '[1]', '{"holdAfter":-1}', '{"holdAfter":"5"}'];

// Hooks that would hold a visitor's page forever, were a key not to end them.
const kStickyHooks = [{ holdAfter: 1 }, { skipDrawing: true }, { holdAfter: 2, holdEnd: true }];

// The browser's own keys for full screen and its developer tools.
const kBrowsersOwnKeys = ['F11', 'F12', 'Control+Shift+KeyI'];

async function untilRateShown(tab) {
  await tab.waitFor('the display\'s rate on its button', () => {
    const button = document.getElementById('pace-display');
    return !button.hidden && /^\d+(\.\d)? Hz/.test(button.textContent);
  });
}

// Every control of the bar, and the status when it says something: inside
// the viewport, the topmost at its corners and its middle, none on
// another, its text not cut off, and a button at least 24x24.
async function barProblems(tab) {
  return tab.evaluate(() => {
    const problems = [];
    const ids = ['status', 'pace-vga', 'pace-display', 'full-screen'];
    const shown = ids.map((id) => document.getElementById(id))
      .filter((element) => element.getClientRects().length && !(element.id === 'status' && !element.textContent));
    const rects = shown.map((element) => element.getBoundingClientRect());
    const width = document.documentElement.clientWidth, height = document.documentElement.clientHeight;
    shown.forEach((element, k) => {
      const r = rects[k], name = `#${element.id} at ${Math.round(r.left)},${Math.round(r.top)} ${Math.round(r.width)}x${Math.round(r.height)}`;
      if (r.left < -0.5 || r.top < -0.5 || r.right > width + 0.5 || r.bottom > height + 0.5) problems.push(`${name} leaves the ${width}x${height} viewport`);
      if (element.tagName === 'BUTTON' && (r.width < 24 || r.height < 24)) problems.push(`${name} is under 24x24`);
      if (element.scrollWidth > element.clientWidth + 1 || element.scrollHeight > element.clientHeight + 1)
        problems.push(`${name} cuts its text off`);
      for (const [x, y] of [[r.left + 2, r.top + 2], [r.right - 2, r.top + 2], [r.left + 2, r.bottom - 2], [r.right - 2, r.bottom - 2],
                            [(r.left + r.right) / 2, (r.top + r.bottom) / 2]]) {
        const top = document.elementFromPoint(x, y);
        if (!top || (top !== element && !element.contains(top))) problems.push(`${name}: ${top ? top.id || top.tagName : 'nothing'} is on top at ${Math.round(x)},${Math.round(y)}`);
      }
      for (let j = 0; j < k; ++j) {
        const o = rects[j];
        if (r.left < o.right - 0.5 && o.left < r.right - 0.5 && r.top < o.bottom - 0.5 && o.top < r.bottom - 0.5)
          problems.push(`${name} overlaps #${shown[j].id}`);
      }
    });
    if (!shown.some((element) => element.id === 'full-screen')) problems.push('no full-screen button shows');
    return problems;
  });
}

// Waits for `count` animation frames of the page.
async function animationFrames(tab, count) {
  await tab.evaluate(() => {
    window.zykFramesSeen = 0;
    const frame = () => { if (++window.zykFramesSeen < 1e6) requestAnimationFrame(frame); };
    requestAnimationFrame(frame);
  });
  await tab.waitFor(`${count} animation frames`, (n) => window.zykFramesSeen >= n, count);
}

// The display's rate as the page's animation frames show it here: the
// median of 60 intervals.
async function displayRate(tab) {
  await tab.evaluate(() => {
    window.zykFrameTimes = [];
    const frame = (now) => { if (window.zykFrameTimes.push(now) <= 60) requestAnimationFrame(frame); };
    requestAnimationFrame(frame);
  });
  await tab.waitFor('61 animation frames timed', () => window.zykFrameTimes.length > 60);
  const times = await tab.evaluate(() => window.zykFrameTimes);
  const intervals = times.slice(1).map((t, k) => t - times[k]).sort((a, b) => a - b);
  return 1000 / intervals[intervals.length >> 1];
}

async function rateShown(tab) {
  return Number((await tab.evaluate(() => document.getElementById('pace-display').textContent)).match(/^([\d.]+) Hz/)[1]);
}

// Notes, after the page has seen it, whether each key press was kept from
// the browser (prevented by the page).
async function watchKeys(tab) {
  await tab.evaluate(() => {
    window.zykKeysSeen = [];
    window.addEventListener('keydown', (event) => window.zykKeysSeen.push({ code: event.code, prevented: event.defaultPrevented }));
  });
}

// With the run held after retrace `held` (the hook holdAfter): presses
// each key, lets the run go on, and says which keys were kept from the
// browser (prevented by the page) and whether the run ended.
async function pressWhileHeld(tab, held, keys) {
  await watchKeys(tab);
  for (const key of keys) await tab.press(key);
  const codes = keys.map((key) => key.split('+').pop());
  await tab.waitFor(`the page to see ${codes.join(', ')}`,
                    (wanted) => wanted.every((code) => window.zykKeysSeen.some((seen) => seen.code === code)), codes);
  await tab.evaluate(() => window.zykTest.release());
  // A keystroke queued in the hold ends the run at the frame it lets go.
  await tab.waitFor(`an exit code, or retrace ${held + 10} presented`,
                    (n) => document.body.dataset.exitCode !== undefined || window.zykTest.presented >= n + 10, held);
  const seen = await tab.evaluate(() => window.zykKeysSeen);
  return {
    prevented: codes.filter((code) => seen.some((entry) => entry.code === code && entry.prevented)),
    ended: await tab.evaluate(() => document.body.dataset.exitCode !== undefined),
  };
}

// The browser's own keys reach it and end nothing, on a run held after
// retrace `held`; another key still ends the run.
async function browserKeyProblems(tab, held) {
  const problems = [];
  const answer = await pressWhileHeld(tab, held, kBrowsersOwnKeys);
  for (const code of answer.prevented) problems.push(`${code} was kept from the browser`);
  if (answer.ended) problems.push(`${kBrowsersOwnKeys.join(', ')} ended the run`);
  await tab.press('KeyA');
  await tab.waitFor('an exit code after the key A', () => document.body.dataset.exitCode !== undefined);
  return problems;
}

// A page with no hooks runs: it draws the emblem, and a key ends the run
// on the text screen.
async function runsAsWithout(tab) {
  const problems = [];
  if (await tab.evaluate(() => window.zykTest !== undefined)) problems.push('the fragment set hooks');
  await tab.waitFor('a lit pixel (the emblem) on the 320-wide canvas', () => {
    const canvas = document.getElementById('screen');
    if (canvas.width !== 320 || canvas.height < 200) return false;
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    for (let k = 0; k < data.length; k += 4) if (data[k] || data[k + 1] || data[k + 2]) return true;
    return false;
  });
  await tab.press('KeyA');
  await tab.waitFor('exit code 0 and the 720-wide text screen on the canvas',
                    () => document.body.dataset.exitCode === '0' && document.getElementById('screen').width === 720);
  return problems;
}

// Hooks from the address hold nobody: a key ends the run, whatever they
// asked, and the end screen is drawn.
async function neverStuck(tab) {
  const problems = [];
  await tab.waitFor('retrace 3 presented, or the run held',
                    () => window.zykTest && window.zykTest.presented >= 3 || (window.zykTest && window.zykTest.held >= 1));
  await tab.press('KeyA');
  await tab.waitFor('exit code 0 after the key A', () => document.body.dataset.exitCode === '0');
  await tab.waitFor('the 720-wide end screen drawn on the canvas',
                    () => window.zykTest.shownWidth === 720 && window.zykTest.undrawn === 0);
  if (await tab.evaluate(() => document.getElementById('screen').width) !== 720) problems.push('the end screen is not on the canvas');
  return problems;
}

module.exports = {
  kLayouts, kMalformedFragments, kStickyHooks, kBrowsersOwnKeys, untilRateShown, barProblems, animationFrames, displayRate,
  rateShown, pressWhileHeld, browserKeyProblems, runsAsWithout, neverStuck,
};
