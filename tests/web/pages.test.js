// The kit's pages in a real headless Chromium, against the same programs
// run headless: the screen at a set machine time pixel for pixel, the
// files a run writes, the settings from the address, and a clean console.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const kit = require('./kit.js');

let k;
before(async () => { k = await kit.start(); });
after(async () => { await kit.stop(k); });

// The sample BBS as nupsetup finds it, in a folder that is drive C:.
function sampleDrive() {
  const c = kit.tempDir();
  fs.cpSync(path.join(kit.source, 'samples', 'bbs'), c, { recursive: true });
  return c;
}

function typed(text) {
  return '"' + text.replace(/["\\]/g, (c) => '\\' + c) + '" Enter ';
}

// Each program stopped by its key script at a set machine time: the page's
// last picture is the headless run's last picture.
const screens = [
  { name: 'reqgen menu', program: 'reqgen', keys: 'wait:3000 snap:menu' },
  { name: 'reqgen form', program: 'reqgen', keys: 'wait:3000 Enter ' + typed('zed') + '"zed@exa" wait:400 snap:form',
    cursor: true },
  { name: 'appgen roles', program: 'appgen', keys: 'wait:4500 snap:roles' },
  { name: 'appgen game', program: 'appgen', args: ['/500'], keys: 'wait:2500 Right wait:700 snap:game' },
  { name: 'krlinfo', program: 'krlinfo', keys: 'wait:2500 snap:info Space' },
  { name: 'nupsetup', program: 'nupsetup', keys: typed('c:\\iniq') + typed('c:\\iniq\\iplx') + 'wait:300 snap:x',
    sample: true },
  { name: 'hscplay', program: 'hscplay', tune: 'appgen', keys: 'wait:1500 snap:x' },
];

for (const s of screens) {
  test(`${s.name}: the page's screen equals the headless run's`, async () => {
    let cwd, drive, args = s.args || [];
    if (s.sample) {
      drive = sampleDrive();
      cwd = path.join(drive, 'TRELOCK');
    } else if (s.tune) {
      cwd = kit.tempDir();
      fs.copyFileSync(path.join(process.env.KRL_WEB_SITE, 'tunes', s.tune + '.hsc'),
                      path.join(cwd, s.tune.toUpperCase() + '.HSC'));
      args = [s.tune.toUpperCase() + '.HSC'];
    }
    // The page always plays its sound; headless, hscplay would say it plays
    // to no one unless its sound goes to a file.
    if (s.tune) process.env.KRLPC_WAV = path.join(cwd, 'out.wav');
    const h = kit.headless(s.program, { args, keys: s.keys, cwd, drive });
    delete process.env.KRLPC_WAV;
    const query = new URLSearchParams({ keys: s.keys });
    if (s.args) query.set('args', s.args.join(' '));
    if (s.tune) query.set('tune', s.tune);
    const { page, problems, context } = await kit.open(k, `${s.program}.html?${query}`);
    const code = await kit.waitEnded(page);
    assert.strictEqual(code, h.code, h.err);
    const want = kit.readPng(path.join(h.dump, 'exit.png'));
    const got = await kit.canvasRgb(page);
    assert.strictEqual(kit.firstDifference(got, want), null);
    assert.strictEqual(await page.title(), `${s.program} ended, exit code ${code}`);
    // The held text screen goes on blinking: its cursor, one cell, goes
    // and comes back, and nothing else changes.
    if (s.cursor) {
      const cell = await heldChange(page, (box) => box !== null);
      assert.ok(Math.floor(cell.x0 / 9) === Math.floor(cell.x1 / 9) &&
                Math.floor(cell.y0 / 16) === Math.floor(cell.y1 / 16), 'more than a cell blinks: ' +
                JSON.stringify(cell));
      assert.strictEqual(await heldChange(page, (box) => box === null), null);
    }
    assert.deepStrictEqual(problems, []);
    await context.close();
  });
}

// The held screen's difference from the end's picture, once `done` says
// it has come (a blink phase is 8 frames, 114 ms).
async function heldChange(page, done) {
  for (let i = 0; i < 200; ++i) {
    const box = await kit.heldDifference(page);
    if (done(box)) return box;
    await new Promise((r) => setTimeout(r, 10));
  }
  assert.fail('the held screen did not blink');
}

const zed = ['zed', 'zed@example.org', 'mister x', 'the zed zone', '+1-555-0100',
             'a new logon matrix', '', 'with ansi   ', 'and a | bar', 'thanks!'];

// reqgen's form typed with real key events, twice in one browser: the
// request file of the second run has both blocks, as a headless pair of
// runs in one folder gives it.
test('reqgen: real keys give the headless request file, appended across runs', async () => {
  const dir = kit.tempDir();
  const script = 'wait:3000 Enter ' + zed.map(typed).join('') + 'Space wait:2600 Up Enter ';
  for (let i = 0; i < 2; ++i) {
    const h = kit.headless('reqgen', { keys: script + 'wait:500 Enter', cwd: dir });
    assert.strictEqual(h.code, 0, h.err);
  }
  const want = fs.readFileSync(path.join(dir, 'zed.REQ'));

  const context = await k.browser.createBrowserContext();
  let got;
  for (let i = 0; i < 2; ++i) {
    const { page, problems } = await kit.open(k, 'reqgen.html', context);
    await kit.waitRunning(page);
    await kit.untilMachineMs(page, 3000);
    await page.keyboard.press('Enter');
    for (const field of zed) {
      await page.keyboard.type(field);
      await page.keyboard.press('Enter');
    }
    await page.keyboard.press('Space');
    await kit.untilMachineMs(page, (await kit.machineMs(page)) + 2600);
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('Enter');
    await kit.untilMachineMs(page, (await kit.machineMs(page)) + 500);
    await page.keyboard.press('Enter');
    assert.strictEqual(await kit.waitEnded(page), 0);
    const files = await kit.downloads(page);
    assert.deepStrictEqual([...files.keys()], ['C:\\zed.REQ']);
    got = files.get('C:\\zed.REQ');
    assert.strictEqual(got.name, 'zed.REQ');
    assert.deepStrictEqual(problems, []);
    await page.close();
  }
  assert.ok(got.bytes.equals(want), 'the second run\'s zed.REQ differs from the headless one');
  await context.close();
});

// nupsetup on the sample BBS, answered with real keys or with one paste of
// all the answers (each line end an Enter): the same TRLK.DAT and copies.
test('nupsetup: real keys or a paste on the sample tree give the headless TRLK.DAT', async () => {
  const answers = ['c:\\iniq', 'c:\\iniq\\iplx', 'c:\\iniq\\text', '1', '2', '3', '4', '5', '6', '7',
                   '8', '9', 'a', 'b', 'c'];
  const drive = sampleDrive();
  const h = kit.headless('nupsetup', { keys: answers.map(typed).join(''), cwd: path.join(drive, 'TRELOCK'), drive });
  assert.strictEqual(h.code, 0, h.err);
  const ways = {
    typed: async (page) => {
      for (const a of answers) {
        await page.keyboard.type(a);
        await page.keyboard.press('Enter');
      }
    },
    pasted: (page) => page.evaluate((text) => {
      const data = new DataTransfer();
      data.setData('text/plain', text);
      document.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true }));
    }, answers.join('\r\n') + '\r\n'),
  };
  for (const [way, answer] of Object.entries(ways)) {
    const { page, problems, context } = await kit.open(k, 'nupsetup.html');
    await kit.waitRunning(page);
    await answer(page);
    assert.strictEqual(await kit.waitEnded(page), 0, way);
    const files = await kit.downloads(page);
    const trlk = files.get('C:\\INIQ\\TRLK.DAT');
    assert.ok(trlk, `${way}: no TRLK.DAT among ` + [...files.keys()].join(', '));
    assert.ok(trlk.bytes.equals(fs.readFileSync(path.join(drive, 'INIQ', 'TRLK.DAT'))), way);
    assert.ok(files.has('C:\\INIQ\\IPLX\\vk-trlk.ipx'), way);
    assert.deepStrictEqual(problems, [], way);
    await context.close();
  }
});

// A setting the table lacks, or a value it refuses, is shown on the page.
test('settings from the address: unknown names and bad values are shown', async () => {
  const cases = [
    { query: 'volume=50', problem: '', running: true },
    { query: 'colour=16', problem: 'unknown setting "colour" in the address', running: false },
    { query: 'volume=300', problem: 'KRLPC_VOLUME: "300" is not a percentage from 0 to 200', running: false },
    // The program's own name leads its message, and a page offers no terminal.
    { query: 'keys=wait:x', problem: 'reqgen: key script: ', running: false, never: 'terminal' },
  ];
  for (const c of cases) {
    const { page, context } = await kit.open(k, 'reqgen.html?' + c.query);
    await page.waitForFunction(() => !/loading/.test(document.getElementById('status').textContent));
    await new Promise((r) => setTimeout(r, 300));
    const shown = await page.$eval('#problems', (e) => e.textContent);
    const status = await page.$eval('#status', (e) => e.textContent);
    if (c.problem) assert.ok(shown.includes(c.problem), `${c.query}: shown "${shown}"`);
    else assert.strictEqual(shown, '', c.query);
    if (c.never) assert.ok(!shown.includes(c.never), `${c.query}: shown "${shown}"`);
    assert.strictEqual(/is running/.test(status), c.running, `${c.query}: ${status}`);
    await context.close();
  }
});

// A 16-bit mono WAV's rate and samples.
function readWav(file) {
  const d = fs.readFileSync(file);
  let at = 12, rate = 0;
  while (at < d.length) {
    const id = d.toString('latin1', at, at + 4);
    const len = d.readUInt32LE(at + 4);
    if (id === 'fmt ') rate = d.readUInt32LE(at + 12);
    if (id === 'data') {
      const samples = [];
      for (let i = 0; i + 1 < len; i += 2) samples.push(d.readInt16LE(at + 8 + i) / 32768);
      return { rate, samples };
    }
    at += 8 + len + (len & 1);
  }
  throw new Error('no data in ' + file);
}

function rmsDb(samples, from, count) {
  let sum = 0;
  for (let i = from; i < from + count; ++i) sum += samples[i] * samples[i];
  return 10 * Math.log10(sum / count + 1e-12);
}

// The tune as the worklet played it, second by second, is as loud as the
// headless run's WAV of the same session: with sound clicked on at once,
// and clicked on late, the chip then started from the registers the tune
// had set.
test('sound: the worklet plays what a headless run writes, within 0.5 dB a second', async () => {
  for (const { keys, clickAtMs, from, to } of [
    { keys: 'wait:6500 Space', clickAtMs: 0, from: 0, to: 1000 },
    { keys: 'wait:9500 Space', clickAtMs: 3000, from: 3000, to: 4500 },
  ]) {
    const cwd = kit.tempDir();
    fs.copyFileSync(path.join(process.env.KRL_WEB_SITE, 'tunes', 'appgen.hsc'), path.join(cwd, 'APPGEN.HSC'));
    process.env.KRLPC_WAV = path.join(cwd, 'out.wav');
    const h = kit.headless('hscplay', { args: ['APPGEN.HSC'], keys, cwd });
    delete process.env.KRLPC_WAV;
    assert.strictEqual(h.code, 0, h.err);
    const want = readWav(path.join(cwd, 'out.wav'));

    const query = new URLSearchParams({ tune: 'appgen', keys, 'keep-sound': '' });
    const { page, problems, context } = await kit.open(k, 'hscplay.html?' + query);
    if (clickAtMs > 0) await kit.untilMachineMs(page, clickAtMs);
    await page.click('#sound');
    assert.strictEqual(await kit.waitEnded(page), 0);
    const got = await page.evaluate(() => krl.keptSound());
    assert.ok(got.fromMs >= from && got.fromMs < to, 'sound started at ' + got.fromMs + ' ms');
    const rate = 48000;
    const first = Math.ceil(got.fromMs / 1000), last = Math.floor(got.fromMs / 1000 + got.samples.length / rate) - 1;
    assert.ok(last - first >= 4, `only seconds ${first} to ${last} played`);
    for (let s = first; s <= last; ++s) {
      const page_db = rmsDb(got.samples, Math.round((s - got.fromMs / 1000) * rate), rate);
      const wav_db = rmsDb(want.samples, s * want.rate, want.rate);
      assert.ok(Math.abs(page_db - wav_db) <= 0.5,
                `clicked at ${clickAtMs} ms, second ${s}: ${page_db.toFixed(2)} dB against ${wav_db.toFixed(2)} dB`);
    }
    assert.deepStrictEqual(problems, []);
    await context.close();
  }
});

// The /500 game's anvil follows the pointer over the canvas, across.
test('appgen /500: the anvil follows the mouse over the canvas', async () => {
  const { page, problems, context } = await kit.open(k, 'appgen.html?args=/500');
  await kit.waitRunning(page);
  await kit.untilMachineMs(page, 1000);
  await page.keyboard.press('Space');
  await kit.untilMachineMs(page, (await kit.machineMs(page)) + 1500);
  const box = await page.$eval('#canvas', (c) => {
    const r = c.getBoundingClientRect();
    return { x: r.left, y: r.top, w: r.width, h: r.height };
  });
  // The middle of the lit pixels of the top 40 rows (the anvil), in picture pixels.
  const anvilAt = async (fx) => {
    await page.mouse.move(box.x + box.w * fx, box.y + box.h / 2, { steps: 5 });
    await kit.untilMachineMs(page, (await kit.machineMs(page)) + 300);
    const { width, rgb } = await kit.canvasRgb(page);
    let sum = 0, n = 0;
    for (let y = 0; y < 40; ++y) {
      for (let x = 40; x < width; ++x) {
        const i = (y * width + x) * 3;
        if (rgb[i] + rgb[i + 1] + rgb[i + 2] > 60) { sum += x; ++n; }
      }
    }
    assert.ok(n > 100, 'no anvil at the top');
    return sum / n / width;
  };
  const left = await anvilAt(0.2), right = await anvilAt(0.8);
  assert.ok(left < 0.4 && right > 0.6, `anvil at ${left.toFixed(2)} then ${right.toFixed(2)} of the width`);
  assert.deepStrictEqual(problems, []);
  await context.close();
});

// Files loaded onto drive C: from the page are there, byte for byte, once
// it has started again. (Headless Chromium cannot drive a folder picker:
// the input takes plain files here, as the picker hands over a folder's.)
test('a folder loaded onto drive C: is kept and the program started again', async () => {
  const dir = kit.tempDir();
  const bytes = Buffer.from('ATH0\r\n\x1a\xff', 'latin1');
  fs.writeFileSync(path.join(dir, 'MODEM.CFG'), bytes);
  const { page, problems, context } = await kit.open(k, 'reqgen.html');
  await kit.waitRunning(page);
  await page.$eval('#folder', (i) => i.removeAttribute('webkitdirectory'));
  const input = await page.$('#folder');
  await Promise.all([page.waitForNavigation(), input.uploadFile(path.join(dir, 'MODEM.CFG'))]);
  await kit.waitRunning(page);
  const kept = await page.evaluate(() => Array.from(FS.readFile('/c/MODEM.CFG')));
  assert.ok(Buffer.from(kept).equals(bytes));
  assert.deepStrictEqual(problems, []);
  await context.close();
});

// The index leads to every program's page, each of which loads cleanly.
test('the index page links every page, and each loads without a console message', async () => {
  const { page, problems, context } = await kit.open(k, 'index.html');
  const links = await page.$$eval('a', (as) => as.map((a) => a.getAttribute('href')));
  for (const p of ['reqgen', 'appgen', 'krlinfo', 'nupsetup']) assert.ok(links.includes(p + '.html'), p);
  for (const tune of ['reqgen', 'appgen', 'krlinfo']) assert.ok(links.includes('hscplay.html?tune=' + tune), tune);
  assert.deepStrictEqual(problems, []);
  for (const link of links) {
    const opened = await kit.open(k, link, context);
    await kit.waitRunning(opened.page);
    assert.strictEqual(await opened.page.$eval('#problems', (e) => e.textContent), '', link);
    assert.deepStrictEqual(opened.problems, [], link);
    await opened.page.close();
  }
  await context.close();
});
