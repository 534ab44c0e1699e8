// zyk.html in headless Chromium: the intro's frame rate on the page's own
// clock and the CPU the page takes, over a stretch of wall time.
//
//   node bench/web_pacing.cjs [--seconds N] [--page PATH] [--width W --height H] [--no-drawing]
//
// Run it through bench/web-pacing, which finds the node modules.
// frames/s: retraces the intro ran, by the page's performance.now() (the
// slope of a line fitted through the times the page presented them), from
// one second in (start-up over) to the end; pictures/s: those the canvas
// drew (at most one per display refresh); late: retraces presented more
// than one frame after they were due. CPU, as a share of one core: the
// renderer's main thread (DevTools' TaskDuration), and every Chromium
// process together (utime + stime from /proc), over the same stretch.
// --no-drawing runs the page without putting the pictures on the canvas:
// what the emulated PC, its pacing and the page's script cost alone.
'use strict';

const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const commandLine = require('../tools/lib/command_line.cjs');

const { writeAll } = commandLine;

const usage = `usage: bench/web-pacing [--seconds N] [--width W --height H] [--no-drawing]
       node bench/web_pacing.cjs [--page PATH] [the same options]
Runs zyk.html (default: build/zyk.html) in headless Chromium and prints the
intro's frames a second, the pictures drawn a second and the CPU the page
takes. web_pacing.cjs needs playwright-core: bench/web-pacing finds it in
build/tests/web/node_modules, where the build installs it.

  --seconds N    how long to measure, once the intro runs (default: 10)
  --width W      the page's width in pixels (default: 1280)
  --height H     the page's height in pixels (default: 988)
  --no-drawing   the page without putting the pictures on the canvas
  --page PATH    the page (default: build/zyk.html)
  --help         this text
  --version      the version
`;

function fail(message, code) {
  process.stderr.write(`web_pacing.cjs: ${message}\n`);
  process.exit(code);
}

// Started through bench/web-pacing, it goes by that name.
const name = process.env.ZYK_PROGRAM_NAME || 'web_pacing.cjs';
delete process.env.ZYK_PROGRAM_NAME;
const usageError = commandLine.usageError(name, usage);

let seconds = 10;
let page = path.join(__dirname, '..', 'build', 'zyk.html');
const viewport = { width: 1280, height: 988 };
let skipDrawing = false;
const once = commandLine.optionsSeen(usageError);
const args = process.argv.slice(2);
for (let k = 0; k < args.length; ++k) {
  const arg = args[k];
  if (arg.startsWith('--') && arg !== '--help' && arg !== '--version') once(arg);
  const value = () => {
    if (k + 1 >= args.length) usageError(`${arg} takes a value`);
    return args[++k];
  };
  if (arg === '--help' || arg === '-h') {
    commandLine.answer(name, usage);
  } else if (arg === '--version') {
    commandLine.version(name, path.join(__dirname, '..'));
  } else if (arg === '--seconds') {
    seconds = commandLine.seconds(value(), 3600);
    if (!(seconds > 0)) usageError('--seconds takes a number of seconds up to 3600');
  } else if (arg === '--width' || arg === '--height') {
    const size = commandLine.wholeNumber(value(), 1, 99999);
    if (size === null) usageError(`${arg} takes a number of pixels`);
    viewport[arg.slice(2)] = size;
  } else if (arg === '--page') {
    page = path.resolve(value());
  } else if (arg === '--no-drawing') {
    skipDrawing = true;
  } else {
    usageError(`unknown argument '${arg}'`);
  }
}

if (!fs.existsSync(page)) fail(`no ${page} (cmake --build build, or tools/build-web)`, 1);
let chromium;
try {
  ({ chromium } = require('playwright-core'));
} catch (error) {
  fail(`no playwright-core (${error.code || error.message}); run it through bench/web-pacing after cmake --build build`, 1);
}
const chromiumPath = require('../tests/web/zyk_page.cjs').findChromium();
const ticksPerSecond = Number(execFileSync('getconf', ['CLK_TCK']).toString());

// utime + stime, in seconds, of a process and all its descendants.
function treeCpuSeconds(root) {
  const children = new Map();
  const cpu = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let stat;
    try {
      stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
    } catch {
      continue;
    }
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    const pid = Number(entry), parent = Number(fields[1]);
    cpu.set(pid, (Number(fields[11]) + Number(fields[12])) / ticksPerSecond);
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(pid);
  }
  let total = 0;
  const stack = [root];
  while (stack.length) {
    const pid = stack.pop();
    total += cpu.get(pid) || 0;
    stack.push(...(children.get(pid) || []));
  }
  return total;
}

async function taskSeconds(session) {
  const { metrics } = await session.send('Performance.getMetrics');
  return metrics.find((m) => m.name === 'TaskDuration').value;
}

(async () => {
  // A server, so that its process tree can be measured.
  const server = await chromium.launchServer({ executablePath: chromiumPath });
  const browser = await chromium.connect(server.wsEndpoint());
  try {
    const context = await browser.newContext({ viewport });
    const tab = await context.newPage();
    const session = await context.newCDPSession(tab);
    await session.send('Performance.enable');
    await tab.addInitScript((skip) => { window.zykTest = { draws: 0, skipDrawing: skip }; }, skipDrawing);
    await tab.goto(pathToFileURL(page).href);
    // Counts the pictures the canvas drew: each draw sets `shown`.
    await tab.evaluate(() => {
      const test = window.zykTest;
      let shown = test.shown;
      Object.defineProperty(test, 'shown', { get: () => shown, set: (v) => { shown = v; ++test.draws; } });
    });
    await tab.waitForFunction(() => window.zykTest.presentTimes && window.zykTest.presentTimes.length >= 70);
    const browserPid = server.process().pid;

    const start = await tab.evaluate(() => ({ now: performance.now(), frames: window.zykTest.presented, draws: window.zykTest.draws }));
    const cpu0 = treeCpuSeconds(browserPid), task0 = await taskSeconds(session), wall0 = process.hrtime.bigint();
    await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
    const end = await tab.evaluate(() => ({ now: performance.now(), frames: window.zykTest.presented, draws: window.zykTest.draws,
                                             times: window.zykTest.presentTimes.slice(-2000) }));
    const cpu1 = treeCpuSeconds(browserPid), task1 = await taskSeconds(session), wall1 = process.hrtime.bigint();

    const span = (end.now - start.now) / 1000;
    const wall = Number(wall1 - wall0) / 1e9;
    const frames = end.frames - start.frames;
    // The rate from the presents' own times, first to last in the stretch;
    // late: a gap of more than two frame periods between two presents.
    const times = end.times.filter((t) => t >= start.now && t <= end.now);
    // Least squares: time against frame number, frames one apart.
    const n = times.length, meanK = (n - 1) / 2, meanT = times.reduce((a, t) => a + t, 0) / n;
    let covariance = 0, variance = 0;
    times.forEach((t, k) => { covariance += (k - meanK) * (t - meanT); variance += (k - meanK) * (k - meanK); });
    const rate = 1000 / (covariance / variance);
    const period = 1000 / 70.086;
    let late = 0, longest = 0;
    for (let k = 1; k < times.length; ++k) {
      const gap = times[k] - times[k - 1];
      longest = Math.max(longest, gap);
      if (gap > 2 * period) ++late;
    }
    const size = fs.statSync(page).size;
    writeAll(1, `zyk.html, ${size} bytes, headless Chromium ${browser.version()}, ${viewport.width}x${viewport.height}, ` +
                `${span.toFixed(2)} s${skipDrawing ? ', pictures not drawn' : ''}\n`);
    writeAll(1, `frames ${frames}  frames/s ${rate.toFixed(3)}  pictures/s ${((end.draws - start.draws) / span).toFixed(1)}` +
                `  late ${late}  longest gap ${longest.toFixed(1)} ms\n`);
    writeAll(1, `CPU of one core: renderer main thread ${(100 * (task1 - task0) / wall).toFixed(1)} %, ` +
                `all Chromium processes ${(100 * (cpu1 - cpu0) / wall).toFixed(1)} %\n`);
  } finally {
    await browser.close();
    await server.close();
  }
})().catch((error) => {
  fail(error.message, 1);
});
