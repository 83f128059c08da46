// What the page tests share: the site served on a free port, a headless
// Chromium, a page run to its end, its canvas and its downloads, and the
// same program run headless for comparison.
'use strict';
const assert = require('node:assert');
const { execFileSync, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const puppeteer = require('puppeteer-core');
const { serve } = require('./serve.js');

const site = process.env.KRL_WEB_SITE;
const bin = process.env.KRL_BIN_DIR;
const source = path.resolve(__dirname, '..', '..');
const chromium = process.env.KRL_CHROMIUM || '/usr/bin/chromium';

async function start() {
  assert.ok(site && fs.existsSync(path.join(site, 'index.html')), 'no site in ' + site);
  const server = await serve(site, 0);
  const browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required', '--mute-audio'],
  });
  return { server, browser, base: `http://127.0.0.1:${server.address().port}/` };
}

async function stop(kit) {
  await kit.browser.close();
  kit.server.close();
}

// A page in `context` (a fresh one by default) with every console message
// of kind error or warning and every page error collected in `problems`.
async function open(kit, pagePath, context) {
  const ctx = context || (await kit.browser.createBrowserContext());
  const page = await ctx.newPage();
  await page.setViewport({ width: 1600, height: 1000 });
  const problems = [];
  page.on('console', (m) => {
    if (m.type() === 'error' || m.type() === 'warn') problems.push(`${m.type()}: ${m.text()}`);
  });
  page.on('pageerror', (e) => problems.push('page error: ' + e.message));
  page.on('requestfailed', (r) => problems.push('request failed: ' + r.url()));
  await page.goto(kit.base + pagePath);
  return { page, problems, context: ctx };
}

async function waitEnded(page, ms = 60000) {
  await page.waitForSelector('body[data-ended]', { timeout: ms });
  return Number(await page.$eval('body', (b) => b.dataset.ended));
}

async function waitRunning(page) {
  await page.waitForFunction(() => /is running/.test(document.getElementById('status').textContent),
                             { timeout: 30000 });
}

// Until the program's machine time reaches `ms`: a key sent then finds
// the program where a script's key at that time would, however loaded the
// machine running the browser is.
async function untilMachineMs(page, ms) {
  await page.waitForFunction((t) => Module._krl_web_machine_ms() >= t, { timeout: 60000, polling: 20 }, ms);
}

// Machine time once the program has taken every key typed.
async function machineMs(page) {
  await page.waitForFunction(() => !Module._krl_web_keys_waiting(), { timeout: 60000, polling: 20 });
  return page.evaluate(() => Module._krl_web_machine_ms());
}

// The canvas's pixels as R, G, B bytes; after the end, the picture the
// program ended on (the canvas of a text screen goes on blinking).
async function canvasRgb(page) {
  const { w, h, b64 } = await page.evaluate(() => {
    // Read through a copy, so the page's own canvas is never read back.
    const c = krl.endPicture() || document.getElementById('canvas');
    const copy = document.createElement('canvas');
    copy.width = c.width;
    copy.height = c.height;
    const cc = copy.getContext('2d', { willReadFrequently: true });
    cc.drawImage(c, 0, 0);
    const d = cc.getImageData(0, 0, c.width, c.height).data;
    const rgb = new Uint8Array(c.width * c.height * 3);
    for (let i = 0, j = 0; i < d.length; i += 4) {
      rgb[j++] = d[i];
      rgb[j++] = d[i + 1];
      rgb[j++] = d[i + 2];
    }
    let s = '';
    for (let i = 0; i < rgb.length; i += 8192) s += String.fromCharCode(...rgb.subarray(i, i + 8192));
    return { w: c.width, h: c.height, b64: btoa(s) };
  });
  return { width: w, height: h, rgb: Buffer.from(b64, 'base64') };
}

// After the end: where the canvas differs from the picture the program
// ended on, as { x0, y0, x1, y1 } (inclusive), or null.
async function heldDifference(page) {
  return page.evaluate(() => {
    const pixels = (from) => {
      const copy = document.createElement('canvas');
      copy.width = from.width;
      copy.height = from.height;
      const cc = copy.getContext('2d', { willReadFrequently: true });
      cc.drawImage(from, 0, 0);
      return cc.getImageData(0, 0, from.width, from.height).data;
    };
    const c = document.getElementById('canvas');
    const now = pixels(c), end = pixels(krl.endPicture());
    let box = null;
    for (let i = 0; i < now.length; i += 4) {
      if (now[i] === end[i] && now[i + 1] === end[i + 1] && now[i + 2] === end[i + 2]) continue;
      const x = (i / 4) % c.width, y = Math.floor(i / 4 / c.width);
      box = box || { x0: x, y0: y, x1: x, y1: y };
      box.x0 = Math.min(box.x0, x);
      box.x1 = Math.max(box.x1, x);
      box.y1 = y;
    }
    return box;
  });
}

// The files the page offers for download: DOS path -> { name, bytes }.
async function downloads(page) {
  const list = await page.$$eval('a.download', (as) => Promise.all(as.map(async (a) => {
    const bytes = new Uint8Array(await (await fetch(a.href)).arrayBuffer());
    let s = '';
    for (const b of bytes) s += String.fromCharCode(b);
    return { dos: a.textContent, name: a.download, b64: btoa(s) };
  })));
  const out = new Map();
  for (const f of list) out.set(f.dos, { name: f.name, bytes: Buffer.from(f.b64, 'base64') });
  return out;
}

// An 8-bit RGB PNG as the kit writes it (every row filter 0).
function readPng(file) {
  const data = fs.readFileSync(file);
  let at = 8;
  let width = 0, height = 0;
  const idat = [];
  while (at < data.length) {
    const len = data.readUInt32BE(at);
    const type = data.toString('latin1', at + 4, at + 8);
    const body = data.subarray(at + 8, at + 8 + len);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
    } else if (type === 'IDAT') {
      idat.push(body);
    }
    at += 12 + len;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const rgb = Buffer.alloc(width * height * 3);
  for (let y = 0; y < height; ++y) {
    assert.strictEqual(raw[y * (width * 3 + 1)], 0, 'a PNG row with a filter');
    raw.copy(rgb, y * width * 3, y * (width * 3 + 1) + 1, (y + 1) * (width * 3 + 1));
  }
  return { width, height, rgb };
}

function tempDir() {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'krl-web-'));
}

// The program run headless in `cwd` (drive C: is `drive`, default cwd)
// with the key script; its exit code and its dumps' folder.
function headless(program, { args = [], keys = '', cwd, drive } = {}) {
  const dump = tempDir();
  const env = { ...process.env, KRLPC_HOST: 'headless', KRLPC_KEYS: keys, KRLPC_DUMP: dump };
  if (drive) env.KRLPC_DRIVE_C = drive;
  for (const k of Object.keys(env)) {
    if (k.startsWith('KRLPC_') && !['KRLPC_HOST', 'KRLPC_KEYS', 'KRLPC_DUMP', 'KRLPC_DRIVE_C', 'KRLPC_WAV'].includes(k)) {
      delete env[k];
    }
  }
  const r = spawnSync(path.join(bin, program), args, { cwd: cwd || dump, env, encoding: 'latin1' });
  return { code: r.status, out: r.stdout, err: r.stderr, dump };
}

// Where two pictures differ: null when they are the same.
function firstDifference(a, b) {
  if (a.width !== b.width || a.height !== b.height) {
    return `size ${a.width}x${a.height} against ${b.width}x${b.height}`;
  }
  for (let i = 0; i < a.rgb.length; ++i) {
    if (a.rgb[i] !== b.rgb[i]) {
      const p = Math.floor(i / 3);
      return `pixel (${p % a.width}, ${Math.floor(p / a.width)}) differs`;
    }
  }
  return null;
}

module.exports = {
  start, stop, open, waitEnded, waitRunning, untilMachineMs, machineMs, canvasRgb, heldDifference, downloads, readPng, headless, tempDir,
  firstDifference, source, execFileSync,
};
