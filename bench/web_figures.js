// Figures for the kit in a browser page (headless Chromium, the site of
// ./krl web served on 127.0.0.1) side by side with the native window (a
// private Xvfb, SDL's dummy audio driver), and with what any page costs
// the browser for the same (bench/web_floor.html):
//   - the bytes a program's page loads, gzip-compressed, file by file;
//   - the time from the start of loading to the first frame on the canvas;
//   - CPU use while appgen's role menu animates (a tile spinning: Enter on
//     it) with sound on, against a page that changes one pixel of its
//     canvas 70 times a second with a worklet playing silence; and on
//     reqgen's package menu, idle, with its music and without sound,
//     against a page with only a timer at the PC's tick rate (and a worklet
//     playing silence). Chromium's renderer, GPU and audio processes against
//     the window's program (and its X server); the page split into the
//     renderer's main thread (the program, the page script, its canvas
//     calls), its other threads (the compositor, the audio worklet), the GPU
//     process and the audio service.
// Chromium runs as a user runs it, with none of the automation's defaults
// (they mute the sound and change how the page is scheduled): headless, as
// this machine has no display for it, and without the sandbox, which
// Chromium refuses to run as root without. The page and the window show
// the picture at the same size: the largest whole zoom that fits a
// 1600 x 1000 page, and a window on a 1920 x 1080 desktop (both 2).
// Each CPU figure is the median of ROUNDS rounds (an idle one taken over
// four times SECONDS), the pages of every site and the floors in turn in
// each round.
// Usage: node bench/web_figures.js [SECONDS per figure, default 5]
//        [ROUNDS, default 3] [SITE...]
// SITE: more sites to set beside this build's (another build's
// build-web/site, say main's), each figure in a column of its own.
'use strict';
const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');

const top = path.resolve(__dirname, '..');
const bin = path.join(top, 'build', 'bin');
const puppeteer = require(path.join(top, 'tests', 'web', 'node_modules', 'puppeteer-core'));
const { serve } = require(path.join(top, 'tests', 'web', 'serve.js'));
const seconds = Number(process.argv[2] || 5);
const rounds = Number(process.argv[3] || 3);
// An idle page's figure is a few clock ticks of CPU a second: it is taken
// over four times as long.
const idleSeconds = seconds * 4;
const sites = [path.join(top, 'build-web', 'site'), ...process.argv.slice(4).map((s) => path.resolve(s))];
const programs = ['reqgen', 'appgen', 'krlinfo', 'nupsetup', 'hscplay'];
const tick = Number(execFileSync('getconf', ['CLK_TCK']).toString().trim());
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// CPU seconds (user + system) of a process or thread so far: its run time
// in nanoseconds from /proc's schedstat file (an idle page's figure is a
// few of the stat file's 10 ms clock ticks a second), else from its stat
// file.
function cpuOf(statFile) {
  try {
    return Number(fs.readFileSync(statFile.replace(/stat$/, 'schedstat'), 'latin1').split(' ')[0]) / 1e9;
  } catch {
    // No schedstat: the clock ticks of the stat file.
  }
  try {
    const f = fs.readFileSync(statFile, 'latin1');
    const fields = f.slice(f.lastIndexOf(')') + 2).split(' ');
    return (Number(fields[11]) + Number(fields[12])) / tick;
  } catch {
    return 0;
  }
}
const cpu = (pid) => cpuOf(`/proc/${pid}/stat`);

function isChild(pid, browserPid) {
  for (let p = pid; p > 1;) {
    try {
      const f = fs.readFileSync(`/proc/${p}/stat`, 'latin1');
      p = Number(f.slice(f.lastIndexOf(')') + 2).split(' ')[1]);
    } catch {
      return false;
    }
    if (p === browserPid) return true;
  }
  return false;
}

// Chromium's processes under the browser that draw, composite and play:
// renderer, GPU and the audio service, each with its kind.
function chromiumWorkers(browserPid) {
  const out = [];
  for (const d of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    let cmd;
    try {
      cmd = fs.readFileSync(`/proc/${d}/cmdline`, 'latin1');
    } catch {
      continue;
    }
    if (!isChild(Number(d), browserPid)) continue;
    const kind = /--type=renderer/.test(cmd) ? 'renderer' : /--type=gpu-process/.test(cmd) ? 'gpu'
               : /audio\.mojom/.test(cmd) ? 'audio' : null;
    if (kind) out.push({ pid: Number(d), kind });
  }
  return out;
}

// CPU seconds of each thread of a process so far, the main thread (in the
// renderer: the program, the page's script and its canvas calls) apart
// from the others (the compositor, the audio worklet).
function threadCpu(pid) {
  const out = { main: 0, other: 0 };
  let tasks = [];
  try {
    tasks = fs.readdirSync(`/proc/${pid}/task`);
  } catch {
    return out;
  }
  for (const t of tasks) out[Number(t) === pid ? 'main' : 'other'] += cpuOf(`/proc/${pid}/task/${t}/stat`);
  return out;
}

// % of one core over `ms`: all of them, and split renderer main thread /
// renderer's other threads / GPU process / audio service.
async function workersOver(browserPid, ms) {
  const workers = chromiumWorkers(browserPid);
  const take = () => workers.map((w) => ({ kind: w.kind, ...threadCpu(w.pid) }));
  const a = take();
  await sleep(ms);
  const b = take();
  const split = { main: 0, compositor: 0, gpu: 0, audio: 0 };
  b.forEach((x, i) => {
    const main = x.main - a[i].main;
    const other = x.other - a[i].other;
    if (x.kind === 'renderer') {
      split.main += main;
      split.compositor += other;
    } else {
      split[x.kind] += main + other;
    }
  });
  for (const k in split) split[k] = split[k] / (ms / 1000) * 100;
  return { all: split.main + split.compositor + split.gpu + split.audio, split };
}

function gzipBytes(file) {
  return zlib.gzipSync(fs.readFileSync(file), { level: 9 }).length;
}

async function launch() {
  return puppeteer.launch({
    executablePath: process.env.KRL_CHROMIUM || '/usr/bin/chromium',
    ignoreDefaultArgs: true,
    args: ['--headless=new', '--no-sandbox', '--no-first-run'],
  });
}

// A page in a fresh context of its own, at the size the figures use.
async function open(browser, url) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport({ width: 1600, height: 1000 });
  await page.goto(url);
  return { page, context };
}

const untilMachine = (page, ms) =>
  page.waitForFunction((t) => Module._krl_web_machine_ms() >= t, { timeout: 30000, polling: 50 }, ms);

// The workers' CPU over `ms` on a page of its own at `url`, once `ready`
// has brought the page to the moment measured.
async function cpuOn(browser, url, ms, ready) {
  const { page, context } = await open(browser, url);
  await ready(page);
  const f = await workersOver(browser.process().pid, ms);
  await context.close();
  return f;
}

// A floor page with its sound started.
async function floorSounding(page) {
  await page.click('#sound');
  await page.waitForSelector('body[data-sound]');
  await sleep(2000);
}

// The CPU figures, one of each in a round: appgen's spin and reqgen's idle
// menu on each site, and the floors.
const measures = {
  // appgen's role menu with a tile spinning, sound on.
  spin: (browser, base) =>
    cpuOn(browser, base + 'appgen.html', seconds * 1000, async (page) => {
      await page.click('#sound');
      await untilMachine(page, 8000);
      await page.keyboard.press('Enter');
      await sleep(1000);
    }),
  // reqgen's menu, idle, with its music (sound started by a click), and
  // without sound (nothing clicked).
  idle: (browser, base) =>
    cpuOn(browser, base + 'reqgen.html', idleSeconds * 1000, async (page) => {
      await page.click('#sound');
      await untilMachine(page, 4000);
      await sleep(1000);
    }),
  mute: (browser, base) =>
    cpuOn(browser, base + 'reqgen.html', idleSeconds * 1000, (page) => untilMachine(page, 4000)),
  spinFloor: (browser, base, rect = '') =>
    cpuOn(browser, base + 'web_floor.html?draw=70&desynchronized' + rect, seconds * 1000,
      floorSounding),
  idleFloor: (browser, base) =>
    cpuOn(browser, base + 'web_floor.html?timer=18.2', idleSeconds * 1000, floorSounding),
  muteFloor: (browser, base) =>
    cpuOn(browser, base + 'web_floor.html?timer=18.2', idleSeconds * 1000, () => sleep(2000)),
};

async function web() {
  const servers = await Promise.all(sites.map((s) => serve(s, 0)));
  const bases = servers.map((s) => `http://127.0.0.1:${s.address().port}/`);
  const benchServer = await serve(__dirname, 0);
  const benchBase = `http://127.0.0.1:${benchServer.address().port}/`;
  const browser = await launch();
  // Load to first frame: the best of three loads, each in a fresh context,
  // the sites in turn.
  const firstFrame = bases.map(() => ({}));
  for (let n = 0; n < 3; ++n) {
    for (const p of programs) {
      for (const [i, base] of bases.entries()) {
        const { page, context } = await open(browser, base + p + '.html');
        await page.waitForFunction(() => krl.firstFrameMs !== undefined, { timeout: 20000 });
        const ms = await page.evaluate(() => krl.firstFrameMs);
        firstFrame[i][p] = Math.min(firstFrame[i][p] ?? Infinity, ms);
        await context.close();
      }
    }
  }
  const cases = ['spin', 'idle', 'mute'];
  const taken = {};
  for (const c of cases) {
    taken[c] = bases.map(() => []);
    taken[c + 'Floor'] = [];
  }
  for (let r = 0; r < rounds; ++r) {
    for (const c of cases) {
      for (const [i, base] of bases.entries()) taken[c][i].push(await measures[c](browser, base));
      taken[c + 'Floor'].push(await measures[c + 'Floor'](browser, benchBase));
    }
    (taken.rectFloor ??= []).push(await measures.spinFloor(browser, benchBase, '&rect=160x100'));
  }
  await browser.close();
  for (const s of [...servers, benchServer]) s.close();
  return { firstFrame, taken };
}

// The same in the window on a private X server.
async function windowFigures() {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-noreset', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'],
                     { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  const display = await new Promise((resolve) => xvfb.stdio[3].once('data', (d) => resolve(String(d).trim())));
  const env = { ...process.env, DISPLAY: ':' + display, KRLPC_HOST: 'window', SDL_AUDIODRIVER: 'dummy' };
  const run = async (program, warmMs, key, over) => {
    const dir = fs.mkdtempSync('/tmp/krl-bench-');
    const p = spawn(path.join(bin, program), [], { cwd: dir, env, stdio: 'ignore' });
    await sleep(warmMs);
    if (key) {
      execFileSync('xdotool', ['search', '--onlyvisible', '--name', program, 'windowfocus', '--sync', 'key', key],
                   { env });
      await sleep(1000);
    }
    const a = [cpu(p.pid), cpu(xvfb.pid)];
    await sleep(over * 1000);
    const b = [cpu(p.pid), cpu(xvfb.pid)];
    p.kill('SIGTERM');
    await new Promise((r) => p.once('exit', r));
    fs.rmSync(dir, { recursive: true, force: true });
    return { program: (b[0] - a[0]) / over * 100, x: (b[1] - a[1]) / over * 100 };
  };
  const f = { spin: [], idle: [] };
  for (let r = 0; r < rounds; ++r) {
    f.spin.push(await run('appgen', 8000, 'Return', seconds));
    f.idle.push(await run('reqgen', 4000, null, idleSeconds));
  }
  // The window has no silent run to set beside the page's without sound.
  f.mute = f.idle;
  xvfb.kill();
  return f;
}

(async () => {
  const names = sites.map((s, i) => (i === 0 ? 'this build' : path.relative(process.cwd(), s) || s));
  console.log('sites: ' + names.map((n, i) => `[${i + 1}] ${n}`).join(', '));
  console.log('bytes to load a page, gzip -9 (the page, krl.js, krl.css, audio.js, NAME.js, NAME.wasm):');
  for (const [i, site] of sites.entries()) {
    const shared = ['krl.js', 'krl.css', 'audio.js'].map((f) => gzipBytes(path.join(site, f)));
    for (const p of programs) {
      const own = [p + '.html', p + '.js', p + '.wasm'].map((f) => gzipBytes(path.join(site, f)));
      const total = own.concat(shared).reduce((s, x) => s + x, 0);
      console.log(`  [${i + 1}] ${p.padEnd(9)} ${(total / 1024).toFixed(0).padStart(5)} KiB: html ${own[0]},` +
                  ` js ${own[1]}, wasm ${own[2]}, shared ${shared.reduce((s, x) => s + x, 0)}`);
    }
  }
  const w = await web();
  const n = await windowFigures();
  console.log('load to first frame, 127.0.0.1, best of 3:');
  for (const p of programs) {
    console.log(`  ${p.padEnd(9)} ` + w.firstFrame.map((f, i) => `[${i + 1}] ${f[p].toFixed(0).padStart(4)} ms`).join('  '));
  }
  console.log(`CPU, % of one core over ${seconds} s (idle: ${idleSeconds} s), median of ${rounds}` +
              ' (page: renderer main + compositor and worklet + GPU + audio service):');
  const split = (f) => `${f.all.toFixed(1).padStart(5)} = ${f.split.main.toFixed(1)} + ` +
                       `${f.split.compositor.toFixed(1)} + ${f.split.gpu.toFixed(1)} + ${f.split.audio.toFixed(1)}`;
  // The round whose total is the median, with its split.
  const mid = (list) => list.find((f) => f.all === median(list.map((x) => x.all)));
  const lines = (label, key, floorLabel) => {
    console.log(`  ${label}:`);
    for (const [i] of sites.entries()) console.log(`    page [${i + 1}]  ${split(mid(w.taken[key][i]))}`);
    console.log(`    ${floorLabel.padEnd(9)} ${split(mid(w.taken[key + 'Floor']))}`);
    const prog = median(n[key].map((x) => x.program));
    const withX = median(n[key].map((x) => x.program + x.x));
    console.log(`    window    ${prog.toFixed(1).padStart(5)} (with the X server ${withX.toFixed(1)})`);
  };
  lines('appgen role menu, tile spinning, sound on', 'spin', 'floor');
  console.log(`    floor 2   ${split(mid(w.taken.rectFloor))}`);
  console.log('    (floor: one pixel of the canvas changed 70 times a second, a worklet playing silence;' +
              ' floor 2: a 160 x 100 rectangle instead, the tile\'s)');
  lines('reqgen menu, idle, sound on', 'idle', 'floor');
  console.log('    (floor: a timer 18.2 times a second, a worklet playing silence)');
  lines('reqgen menu, idle, no sound (nothing clicked)', 'mute', 'floor');
  console.log('    (floor: a timer 18.2 times a second)');
})();
