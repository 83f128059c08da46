// Figures for the kit in a browser page (headless Chromium, the site of
// ./krl web served on 127.0.0.1) side by side with the native window (a
// private Xvfb, SDL's dummy audio driver):
//   - the bytes a program's page loads, gzip-compressed, file by file;
//   - the time from the start of loading to the first frame on the canvas;
//   - CPU use while appgen's role menu animates (a tile spinning: Enter on
//     it) with sound on, and on reqgen's package menu, idle: Chromium's
//     renderer, GPU and audio processes against the window's program (and
//     its X server), the page split into the renderer's main thread (the
//     program, the page script, its canvas calls), its other threads (the
//     compositor, the audio worklet), the GPU process and the audio service.
// Usage: node bench/web_figures.js [seconds per figure, default 5]
'use strict';
const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');

const top = path.resolve(__dirname, '..');
const site = path.join(top, 'build-web', 'site');
const bin = path.join(top, 'build', 'bin');
const puppeteer = require(path.join(top, 'tests', 'web', 'node_modules', 'puppeteer-core'));
const { serve } = require(path.join(top, 'tests', 'web', 'serve.js'));
const seconds = Number(process.argv[2] || 5);
const tick = Number(execFileSync('getconf', ['CLK_TCK']).toString().trim());
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// CPU seconds (user + system, all threads) of a process so far.
function cpu(pid) {
  try {
    const f = fs.readFileSync(`/proc/${pid}/stat`, 'latin1');
    const fields = f.slice(f.lastIndexOf(')') + 2).split(' ');
    return (Number(fields[11]) + Number(fields[12])) / tick;
  } catch {
    return 0;
  }
}

// Chromium's processes under `root` that draw, composite and play:
// renderer, GPU and the audio service, each with its kind.
function chromiumWorkers(root) {
  const out = [];
  for (const d of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    let cmd;
    try {
      cmd = fs.readFileSync(`/proc/${d}/cmdline`, 'latin1');
    } catch {
      continue;
    }
    if (!cmd.includes('chromium') && !cmd.includes('chrome')) continue;
    if (!cmd.includes(`--user-data-dir=${root}`) && !isChild(Number(d), root)) continue;
    const kind = /--type=renderer/.test(cmd) ? 'renderer' : /--type=gpu-process/.test(cmd) ? 'gpu'
               : /audio\.mojom/.test(cmd) ? 'audio' : null;
    if (kind) out.push({ pid: Number(d), kind });
  }
  return out;
}

// CPU seconds of each thread of a process so far, the renderer's main
// thread (the program, the page's script and its canvas calls) apart from
// its others (the compositor, the audio worklet).
function threadCpu(pid) {
  const out = { main: 0, other: 0 };
  let tasks = [];
  try {
    tasks = fs.readdirSync(`/proc/${pid}/task`);
  } catch {
    return out;
  }
  for (const t of tasks) {
    try {
      const f = fs.readFileSync(`/proc/${pid}/task/${t}/stat`, 'latin1');
      const fields = f.slice(f.lastIndexOf(')') + 2).split(' ');
      out[Number(t) === pid ? 'main' : 'other'] += (Number(fields[11]) + Number(fields[12])) / tick;
    } catch {
      // The thread ended.
    }
  }
  return out;
}

// % of one core over `ms`: all of them, and split renderer main thread /
// renderer's other threads / GPU process / audio service.
async function workersOver(workers, ms) {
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

function gzipBytes(file) {
  return zlib.gzipSync(fs.readFileSync(file), { level: 9 }).length;
}

async function web() {
  const server = await serve(site, 0);
  const base = `http://127.0.0.1:${server.address().port}/`;
  const browser = await puppeteer.launch({
    executablePath: process.env.KRL_CHROMIUM || '/usr/bin/chromium', headless: true,
    args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required'],
  });
  const browserPid = browser.process().pid;
  const figures = {};
  // Load to first frame: the best of three loads, each in a fresh context.
  for (const p of ['reqgen', 'appgen', 'krlinfo', 'nupsetup', 'hscplay']) {
    let best = Infinity;
    for (let i = 0; i < 3; ++i) {
      const ctx = await browser.createBrowserContext();
      const page = await ctx.newPage();
      await page.goto(base + p + '.html');
      await page.waitForFunction(() => krl.firstFrameMs !== undefined, { timeout: 20000 });
      best = Math.min(best, await page.evaluate(() => krl.firstFrameMs));
      await ctx.close();
    }
    figures[p] = { firstFrameMs: best };
  }
  const untilMachine = (page, ms) =>
    page.waitForFunction((t) => Module._krl_web_machine_ms() >= t, { timeout: 30000, polling: 50 }, ms);
  // appgen's role menu with a tile spinning, sound on.
  {
    const ctx = await browser.createBrowserContext();
    const page = await ctx.newPage();
    await page.setViewport({ width: 1600, height: 1000 });
    await page.goto(base + 'appgen.html');
    await page.click('#sound');
    await untilMachine(page, 8000);
    await page.keyboard.press('Enter');
    await sleep(1000);
    figures.appgenSpin = await workersOver(chromiumWorkers(browserPid), seconds * 1000);
    await ctx.close();
  }
  // reqgen's menu, idle (no sound started: nothing clicked).
  {
    const ctx = await browser.createBrowserContext();
    const page = await ctx.newPage();
    await page.setViewport({ width: 1600, height: 1000 });
    await page.goto(base + 'reqgen.html');
    await untilMachine(page, 4000);
    figures.reqgenIdle = await workersOver(chromiumWorkers(browserPid), seconds * 1000);
    await ctx.close();
  }
  await browser.close();
  server.close();
  return figures;
}

// The same in the window on a private X server.
async function windowFigures() {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-noreset', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
                     { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  const display = await new Promise((resolve) => xvfb.stdio[3].once('data', (d) => resolve(String(d).trim())));
  const env = { ...process.env, DISPLAY: ':' + display, KRLPC_HOST: 'window', SDL_AUDIODRIVER: 'dummy' };
  const run = async (program, warmMs, key) => {
    const dir = fs.mkdtempSync('/tmp/krl-bench-');
    const p = spawn(path.join(bin, program), [], { cwd: dir, env, stdio: 'ignore' });
    await sleep(warmMs);
    if (key) {
      execFileSync('xdotool', ['search', '--onlyvisible', '--name', program, 'windowfocus', '--sync', 'key', key],
                   { env });
      await sleep(1000);
    }
    const a = [cpu(p.pid), cpu(xvfb.pid)];
    await sleep(seconds * 1000);
    const b = [cpu(p.pid), cpu(xvfb.pid)];
    p.kill('SIGTERM');
    await new Promise((r) => p.once('exit', r));
    return { program: (b[0] - a[0]) / seconds * 100, x: (b[1] - a[1]) / seconds * 100 };
  };
  const f = { appgenSpin: await run('appgen', 8000, 'Return'), reqgenIdle: await run('reqgen', 4000, null) };
  xvfb.kill();
  return f;
}

(async () => {
  console.log('bytes to load a page, gzip -9 (the page, krl.js, krl.css, audio.js, NAME.js, NAME.wasm):');
  const shared = ['krl.js', 'krl.css', 'audio.js'].map((f) => gzipBytes(path.join(site, f)));
  for (const p of ['reqgen', 'appgen', 'krlinfo', 'nupsetup', 'hscplay']) {
    const own = [p + '.html', p + '.js', p + '.wasm'].map((f) => gzipBytes(path.join(site, f)));
    const total = own.concat(shared).reduce((s, x) => s + x, 0);
    console.log(`  ${p.padEnd(9)} ${(total / 1024).toFixed(0).padStart(5)} KiB: html ${own[0]}, js ${own[1]},` +
                ` wasm ${own[2]}, shared ${shared.reduce((s, x) => s + x, 0)}`);
  }
  const w = await web();
  const n = await windowFigures();
  console.log('load to first frame, 127.0.0.1, best of 3:');
  for (const p of ['reqgen', 'appgen', 'krlinfo', 'nupsetup', 'hscplay']) {
    console.log(`  ${p.padEnd(9)} ${w[p].firstFrameMs.toFixed(0).padStart(5)} ms`);
  }
  console.log(`CPU, % of one core over ${seconds} s:       page (renderer+GPU+audio)   window (program / + X server)`);
  const line = (label, page, win) => {
    const s = page.split;
    console.log(`  ${label.padEnd(32)} ${page.all.toFixed(1).padStart(8)}` +
                `                   ${win.program.toFixed(1)} / ${(win.program + win.x).toFixed(1)}`);
    console.log(`    page split: renderer main thread ${s.main.toFixed(1)}, renderer compositor and` +
                ` worklet ${s.compositor.toFixed(1)}, GPU ${s.gpu.toFixed(1)}, audio ${s.audio.toFixed(1)}`);
  };
  line('appgen role menu, tile spinning', w.appgenSpin, n.appgenSpin);
  line('reqgen menu, idle', w.reqgenIdle, n.reqgenIdle);
})();
