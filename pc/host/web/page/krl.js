// The page around a program: drive C: in the browser's storage, the
// settings from the address, the canvas, keys, mouse, paste and sound, and
// the files the run wrote offered for download when it ends.
'use strict';

const krl = (() => {
  const program = document.body.dataset.program;
  const canvas = document.getElementById('canvas');
  // Desynchronized: what is put on the canvas goes to the browser's
  // compositor straight away, without waiting for the page's next drawing
  // (and without the page's compositing each frame of the program).
  const ctx = canvas.getContext('2d', { desynchronized: true });
  const status = document.getElementById('status');
  const problems = document.getElementById('problems');
  const output = document.getElementById('output');
  const soundButton = document.getElementById('sound');
  const drive = '/c';
  const query = new URLSearchParams(location.search);
  let running = false;
  let ended = false;
  let aspect43 = false;
  let graphics = false;
  let image = null;
  let before = new Map();
  let audio = null;
  let audioWanted = false;
  let endPicture = null;

  // A wait of the program's: a timer, ended early by input for it. A timer
  // set from the last timer's callback is held to 4 ms at the least, so a
  // shorter one is set from a message the page sends itself; a longer one
  // is set at once, saving the page a task per wait.
  const channel = new MessageChannel();
  const waits = [];
  function setTimer(w) {
    w.timer = setTimeout(() => { if (sleeping === w) { sleeping = null; w.resume(); } }, w.ms);
  }
  channel.port1.onmessage = () => {
    const w = waits.shift();
    if (w && sleeping === w) setTimer(w);
  };
  let sleeping = null;
  function sleep(resume, ms) {
    sleeping = { resume, ms, timer: null };
    if (ms >= 4) {
      setTimer(sleeping);
      return;
    }
    waits.push(sleeping);
    channel.port2.postMessage(0);
  }
  function wake() {
    if (!sleeping) return;
    const { timer, resume } = sleeping;
    sleeping = null;
    if (timer !== null) clearTimeout(timer);
    resume();
  }

  function problem(text) {
    problems.textContent += (problems.textContent ? '\n' : '') + text;
  }

  // The canvas at its picture's size, shown at the largest whole zoom that
  // fits the page (mode 13h's pixels doubled across, as on a monitor).
  function layout() {
    const w = canvas.width * (graphics ? 2 : 1);
    const h = canvas.height * (graphics ? 2 : 1) * (graphics && aspect43 ? 1.2 : 1);
    const zoom = Math.max(1, Math.floor(Math.min((innerWidth - 32) / w, (innerHeight - 160) / h)));
    canvas.style.width = w * zoom + 'px';
    canvas.style.height = h * zoom + 'px';
    canvas.classList.toggle('smooth', graphics && aspect43);
  }
  addEventListener('resize', layout);

  // Each frame the program shows is put on the canvas as it comes, the
  // rectangle [x0, x1) x [y0, y1) that changed since the one before.
  function show(ptr, w, h, x0, y0, x1, y1, isGraphics) {
    // Since the page began to load (the benchmark's figure).
    if (krl.firstFrameMs === undefined) krl.firstFrameMs = performance.now();
    if (canvas.width !== w || canvas.height !== h || !image || graphics !== !!isGraphics) {
      canvas.width = w;
      canvas.height = h;
      graphics = !!isGraphics;
      image = ctx.createImageData(w, h);
      layout();
    }
    const bytes = w * 4;
    image.data.set(Module.HEAPU8.subarray(ptr + y0 * bytes, ptr + y1 * bytes), y0 * bytes);
    ctx.putImageData(image, 0, 0, x0, y0, x1 - x0, y1 - y0);
  }

  // Sound can start only on a key or a click.
  async function startSound() {
    if (audioWanted || ended) return;
    audioWanted = true;
    soundButton.hidden = true;
    try {
      const context = new AudioContext({ sampleRate: 48000, latencyHint: 'playback' });
      await context.audioWorklet.addModule('audio.js');
      const node = new AudioWorkletNode(context, 'krl-sound', { outputChannelCount: [1] });
      if (query.has('keep-sound')) node.port.postMessage('keep');
      node.connect(context.destination);
      await context.resume();
      audio = node;
      if (running && !ended) Module._krl_web_audio_started();
    } catch (e) {
      problem('no sound: ' + e.message);
    }
  }

  function sound(ptr, n) {
    if (!audio) return;
    const block = Module.HEAPF32.slice(ptr >> 2, (ptr >> 2) + n);
    audio.port.postMessage(block, [block.buffer]);
  }

  // The samples the worklet played (with keep-sound in the address), and
  // the machine time in ms the first of them belongs to.
  let soundFromMs = -1;
  function keptSound() {
    return new Promise((resolve) => {
      audio.port.onmessage = (e) => resolve({ fromMs: soundFromMs, samples: Array.from(e.data) });
      audio.port.postMessage('kept');
    });
  }

  function mods(e) {
    return (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0);
  }

  document.addEventListener('keydown', (e) => {
    startSound();
    if (!running || ended) return;
    if (e.ctrlKey && !e.altKey && (e.key === 'v' || e.key === 'V')) return;  // the paste event
    if (Module.ccall('krl_web_key', 'number', ['string', 'string', 'number'],
                     [e.key, e.code, mods(e)])) {
      e.preventDefault();
      wake();
    }
  });
  document.addEventListener('paste', (e) => {
    if (!running || ended) return;
    Module.ccall('krl_web_paste', null, ['string'], [e.clipboardData.getData('text')]);
    e.preventDefault();
    wake();
  });
  document.addEventListener('mousedown', startSound);
  soundButton.addEventListener('click', startSound);

  let buttons = 0;
  function mouse(e) {
    if (!running || ended) return;
    const r = canvas.getBoundingClientRect();
    const fx = Math.min(Math.max((e.clientX - r.left) / r.width, 0), 0.999999);
    const fy = Math.min(Math.max((e.clientY - r.top) / r.height, 0), 0.999999);
    if (e.type === 'mousedown' || e.type === 'mouseup') {
      const bit = e.button === 0 ? 1 : e.button === 2 ? 2 : e.button === 1 ? 4 : 0;
      buttons = e.type === 'mousedown' ? buttons | bit : buttons & ~bit;
    }
    Module._krl_web_mouse(fx, fy, buttons);
    wake();
  }
  for (const type of ['mousemove', 'mousedown', 'mouseup']) canvas.addEventListener(type, mouse);
  canvas.addEventListener('contextmenu', (e) => e.preventDefault());

  // The files under drive C: with their contents, to find what a run wrote.
  function files(dir = drive, out = new Map()) {
    for (const name of FS.readdir(dir)) {
      if (name === '.' || name === '..') continue;
      const path = dir + '/' + name;
      if (FS.isDir(FS.stat(path).mode)) files(path, out);
      else out.set(path, FS.readFile(path));
    }
    return out;
  }

  function same(a, b) {
    if (!a || a.length !== b.length) return false;
    for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
    return true;
  }

  function sync(populate) {
    return new Promise((resolve) => FS.syncfs(populate, (err) => {
      if (err) problem('drive C: could not be ' + (populate ? 'read from' : 'kept in') +
                       ' the browser storage: ' + err);
      resolve();
    }));
  }

  // A file on drive C:, with the folders on its path.
  function writeFile(path, bytes) {
    let dir = '';
    for (const p of path.split('/').slice(0, -1)) {
      if (!p) continue;
      dir += '/' + p;
      if (!FS.analyzePath(dir).exists) FS.mkdir(dir);
    }
    FS.writeFile(path, bytes);
  }

  async function fetchInto(url, path) {
    const r = await fetch(url);
    if (!r.ok) throw new Error('cannot load ' + url);
    writeFile(path, new Uint8Array(await r.arrayBuffer()));
  }

  // The address's settings as the KRLPC_ variables they stand for (set
  // before the runtime starts: the C library reads its environment once);
  // `args` is the command line, `tune` hscplay's module.
  function variables() {
    const out = [];
    for (const [name, value] of query) {
      if (name === 'args' || name === 'keep-sound' || (name === 'tune' && program === 'hscplay')) continue;
      out.push(['KRLPC_' + name.toUpperCase(), value, name]);
    }
    return out;
  }
  function setEnvironment() {
    for (const [variable, value] of variables()) ENV[variable] = value;
    ENV.KRLPC_DRIVE_C = drive;
  }
  // A name the settings do not have is shown, and the program not run.
  function settingsKnown() {
    let ok = true;
    for (const [variable, , name] of variables()) {
      if (!Module.ccall('krl_web_known_setting', 'number', ['string'], [variable])) {
        problem('unknown setting "' + name + '" in the address');
        ok = false;
      }
    }
    return ok;
  }

  async function start() {
    FS.mkdir(drive);
    FS.mount(IDBFS, {}, drive);
    await sync(true);
    let cwd = drive;
    const args = (query.get('args') || '').split(' ').filter((a) => a);
    try {
      if (program === 'nupsetup') {
        // The sample BBS: the Iniquity folders and the mod's, where the
        // sysop starts it.
        const list = await (await fetch('bbs/files.json')).json();
        for (const f of list) {
          if (!FS.analyzePath(drive + '/' + f).exists) await fetchInto('bbs/' + f, drive + '/' + f);
        }
        cwd = drive + '/TRELOCK';
      } else if (program === 'hscplay') {
        const tune = (query.get('tune') || 'reqgen').replace(/[^a-z0-9_]/gi, '');
        const name = tune.toUpperCase() + '.HSC';
        await fetchInto('tunes/' + tune + '.hsc', drive + '/' + name);
        args.unshift(name);
      }
    } catch (e) {
      problem(e.message);
    }
    if (!settingsKnown()) {
      ended = true;
      status.textContent = program + ' did not start: see above';
      document.title = program + ' did not start';
      return;
    }
    FS.chdir(cwd);
    before = files();
    running = true;
    status.textContent = program + ' is running';
    Module.callMain(args);
    // callMain returns at the program's first wait.
    if (audio && !ended) Module._krl_web_audio_started();
  }

  // The run is over: its code on the page, its files kept and offered.
  async function ended_(code, report) {
    ended = true;
    // The picture the program ended on, kept apart from the canvas, on
    // which a text screen goes on blinking (the page's tests compare it).
    endPicture = document.createElement('canvas');
    endPicture.width = canvas.width;
    endPicture.height = canvas.height;
    endPicture.getContext('2d').drawImage(canvas, 0, 0);
    const text = program + ' ended, exit code ' + code;
    document.title = text;
    status.textContent = text + (report ? ': ' + report : '');
    soundButton.hidden = true;
    const list = document.getElementById('files');
    for (const [path, data] of files()) {
      if (same(before.get(path), data)) continue;
      const a = document.createElement('a');
      a.href = URL.createObjectURL(new Blob([data], { type: 'application/octet-stream' }));
      a.download = path.split('/').pop();
      a.textContent = 'C:' + path.slice(drive.length).replaceAll('/', '\\');
      a.className = 'download';
      list.append(a, ' ');
    }
    await sync(false);
    document.body.dataset.ended = code;
  }

  // A folder of the user's own onto drive C:, kept, and the page run again.
  document.getElementById('folder').addEventListener('change', async (e) => {
    for (const file of e.target.files) {
      // The chosen folder's contents go to the root of the drive.
      const parts = (file.webkitRelativePath || file.name).split('/');
      const path = drive + '/' + (parts.length > 1 ? parts.slice(1) : parts).join('/');
      writeFile(path, new Uint8Array(await file.arrayBuffer()));
    }
    await sync(false);
    location.reload();
  });

  return { program, sleep, keptSound, endPicture: () => endPicture, soundFrom: (ms) => { soundFromMs = ms; }, started: (a) => { aspect43 = !!a; }, show, sound, ended: ended_, start, problem,
           output, setEnvironment, exited: (code) => { if (!ended) ended_(code, ''); } };
})();

var Module = {
  // argv[0]: the program's name in its messages.
  thisProgram: krl.program,
  canvas: document.getElementById('canvas'),
  print: (text) => { krl.output.textContent += text + '\n'; },
  printErr: (text) => { krl.problem(text); },
  preRun: [() => krl.setEnvironment()],
  onRuntimeInitialized: () => { krl.start(); },
  onAbort: (what) => { krl.problem('the program stopped: ' + what); },
  // A program that ends before its machine starts (a refused setting).
  onExit: (code) => { krl.exited(code); },
};
