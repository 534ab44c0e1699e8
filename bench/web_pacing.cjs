// zyk.html in headless Chromium: the intro's frame rate on the page's own
// clock and the CPU the page takes, over a stretch of wall time.
//
//   node bench/web_pacing.cjs [--seconds N] [--runs N] [--width W --height H] [--refresh R] [--no-drawing] [--page PATH]...
//
// Run it through bench/web-pacing, which finds the node modules.
// frames/s: retraces the intro ran, by the page's performance.now() (the
// slope of a line fitted through the times the page presented them), from
// one second in (start-up over) to the end; pictures/s: those the canvas
// drew (at most one per display refresh); judder: the share of pictures
// whose advance in intro frames since the last is not the most common; late: retraces presented more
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

const usage = `usage: bench/web-pacing [--seconds N] [--runs N] [--width W --height H] [--refresh R] [--no-drawing] [--page PATH]...
       node bench/web_pacing.cjs [the same options]
Runs zyk.html (default: build/zyk.html) in headless Chromium and prints the
intro's frames a second, the pictures drawn a second, the judder (the share
of pictures whose advance in intro frames is not the most common one) and
the CPU the page takes. Several --page take turns, run after run, and the
summary gives each one's min / median / max. web_pacing.cjs needs
playwright-core: bench/web-pacing finds it in build/tests/web/node_modules,
where the web tests install it (ctest --test-dir build -R Web.node_modules).

  --seconds N    how long to measure, once the intro runs (default: 10)
  --width W      the page's width in pixels (default: 1280)
  --height H     the page's height in pixels (default: 988)
  --runs N       how many runs of each page (default: 1)
  --refresh R    opens the page with ?refresh=R
  --no-drawing   the page without putting the pictures on the canvas
  --page PATH    a page (default: build/zyk.html); again for more pages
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
const usageError = commandLine.usageError(name);

let seconds = 10;
const pages = [];
let runs = 1;
let query = '';
const viewport = { width: 1280, height: 988 };
let skipDrawing = false;
const once = commandLine.optionsSeen(usageError);
const args = process.argv.slice(2);
for (let k = 0; k < args.length; ++k) {
  const arg = args[k];
  // --page may come again: each is one more page.
  if (arg.startsWith('--') && arg !== '--help' && arg !== '--version' && arg !== '--page') once(arg);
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
    pages.push(path.resolve(value()));
  } else if (arg === '--runs') {
    runs = commandLine.wholeNumber(value(), 1, 100);
    if (runs === null) usageError('--runs takes a whole number from 1 to 100');
  } else if (arg === '--refresh') {
    query = `?refresh=${encodeURIComponent(value())}`;
  } else if (arg === '--no-drawing') {
    skipDrawing = true;
  } else {
    usageError(commandLine.unknown(arg));
  }
}

if (!pages.length) pages.push(path.join(__dirname, '..', 'build', 'zyk.html'));
for (const page of pages) if (!fs.existsSync(page)) fail(`no ${page} (cmake --build build, or tools/build-web)`, 1);
let chromium;
try {
  ({ chromium } = require('playwright-core'));
} catch (error) {
  fail(`no playwright-core (${error.code || error.message}); run it through bench/web-pacing after cmake --build build`, 1);
}
const chromiumPath = require('../harness/web/browsers.cjs').findChromium();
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

// One run of one page: the figures over `seconds` of wall time.
async function measure(server, file) {
  const browser = await chromium.connect(server.wsEndpoint());
  try {
    const context = await browser.newContext({ viewport });
    const tab = await context.newPage();
    const session = await context.newCDPSession(tab);
    await session.send('Performance.enable');
    await tab.addInitScript((skip) => { window.zykTest = { draws: 0, skipDrawing: skip }; }, skipDrawing);
    await tab.goto(pathToFileURL(file).href + query);
    // Counts the pictures the canvas drew (each draw sets `shown`), and how
    // many intro frames each advanced since the one before.
    await tab.evaluate(() => {
      const test = window.zykTest;
      let shown = test.shown;
      test.advances = [];
      Object.defineProperty(test, 'shown', { get: () => shown, set: (v) => {
        if (shown !== undefined) test.advances.push(v - shown);
        shown = v;
        ++test.draws;
      } });
    });
    await tab.waitForFunction(() => window.zykTest.presentTimes && window.zykTest.presentTimes.length >= 70);

    const start = await tab.evaluate(() => ({ now: performance.now(), frames: window.zykTest.presented, draws: window.zykTest.draws,
                                               advances: window.zykTest.advances.length }));
    const cpu0 = treeCpuSeconds(server.process().pid), task0 = await taskSeconds(session), wall0 = process.hrtime.bigint();
    await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
    const end = await tab.evaluate(() => ({ now: performance.now(), frames: window.zykTest.presented, draws: window.zykTest.draws,
                                             times: window.zykTest.presentTimes.slice(-2000), advances: window.zykTest.advances }));
    const cpu1 = treeCpuSeconds(server.process().pid), task1 = await taskSeconds(session), wall1 = process.hrtime.bigint();
    await context.close();

    const span = (end.now - start.now) / 1000;
    const wall = Number(wall1 - wall0) / 1e9;
    // The rate from the presents' own times, first to last in the stretch;
    // late: a gap of more than two frame periods between two presents.
    const times = end.times.filter((t) => t >= start.now && t <= end.now);
    // Least squares: time against frame number, frames one apart.
    const n = times.length, meanK = (n - 1) / 2, meanT = times.reduce((a, t) => a + t, 0) / n;
    let covariance = 0, variance = 0;
    times.forEach((t, k) => { covariance += (k - meanK) * (t - meanT); variance += (k - meanK) * (k - meanK); });
    const period = 1000 / 70.086;
    let late = 0, longest = 0;
    for (let k = 1; k < times.length; ++k) {
      const gap = times[k] - times[k - 1];
      longest = Math.max(longest, gap);
      if (gap > 2 * period) ++late;
    }
    // Judder: the share of pictures whose advance is not the most common one.
    const advances = end.advances.slice(start.advances);
    const counts = new Map();
    for (const a of advances) counts.set(a, (counts.get(a) || 0) + 1);
    const common = Math.max(0, ...counts.values());
    return {
      version: browser.version(), span, frames: end.frames - start.frames, rate: 1000 / (covariance / variance),
      pictures: (end.draws - start.draws) / span, late, longest,
      judder: advances.length ? 100 * (advances.length - common) / advances.length : 0,
      renderer: 100 * (task1 - task0) / wall, all: 100 * (cpu1 - cpu0) / wall,
    };
  } finally {
    await browser.close();
  }
}

const stats = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return { min: sorted[0], median: sorted[Math.floor((sorted.length - 1) / 2)], max: sorted[sorted.length - 1] };
};
const range = (values, digits) => {
  const { min, median, max } = stats(values);
  return `${min.toFixed(digits)} / ${median.toFixed(digits)} / ${max.toFixed(digits)}`;
};

(async () => {
  // A server, so that its process tree can be measured.
  const server = await chromium.launchServer({ executablePath: chromiumPath });
  try {
    // The pages take turns, so that the machine's load falls on each alike.
    const results = pages.map(() => []);
    for (let run = 0; run < runs; ++run)
      for (let k = 0; k < pages.length; ++k) {
        const r = await measure(server, pages[k]);
        results[k].push(r);
        writeAll(1, `run ${run + 1}, ${path.basename(pages[k])}, ${fs.statSync(pages[k]).size} bytes, headless Chromium ${r.version}, ` +
                    `${viewport.width}x${viewport.height}${query}, ${r.span.toFixed(2)} s${skipDrawing ? ', pictures not drawn' : ''}\n`);
        writeAll(1, `  frames ${r.frames}  frames/s ${r.rate.toFixed(3)}  pictures/s ${r.pictures.toFixed(1)}  judder ${r.judder.toFixed(1)} %` +
                    `  late ${r.late}  longest gap ${r.longest.toFixed(1)} ms\n`);
        writeAll(1, `  CPU of one core: renderer main thread ${r.renderer.toFixed(1)} %, all Chromium processes ${r.all.toFixed(1)} %\n`);
      }
    if (runs > 1 || pages.length > 1) {
      writeAll(1, `min / median / max of ${runs} runs:\n`);
      const first = stats(results[0].map((r) => r.all)).median;
      results.forEach((list, k) => {
        const ratio = pages.length > 1 ? `  (${(stats(list.map((r) => r.all)).median / first).toFixed(2)} times the first page's median)` : '';
        writeAll(1, `${path.basename(pages[k])}: frames/s ${range(list.map((r) => r.rate), 3)}  pictures/s ${range(list.map((r) => r.pictures), 1)}` +
                    `  judder ${range(list.map((r) => r.judder), 1)} %  renderer ${range(list.map((r) => r.renderer), 1)} %` +
                    `  all Chromium ${range(list.map((r) => r.all), 1)} %${ratio}\n`);
      });
    }
  } finally {
    await server.close();
  }
})().catch((error) => {
  fail(error.message, 1);
});
