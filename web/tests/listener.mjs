// What a listener hears from the page, in headless Chromium: a tap AudioWorklet put between
// the page's audio node and the output keeps every sample sent to the speakers, and they
// are compared with tavio-song's render in blocks of 128 frames (the render quantum), after
// finding where the song starts in them. A block differs unless it is the song at the
// place the sound should be; silence counts as differing too, except while paused and
// while a jump's target is being reached. The first 100 ms of the show and after each key
// are not counted. With the drawn song positions (taken where the page hands them to the
// frame step) against what the tap heard at that moment, this is also the sync check.
//   node web/tests/listener.mjs BUILD-WEB-DIR SONG-WAV [SMALL-SONG SMALL-SONG-WAV]
//   node web/tests/listener.mjs --table BUILD-WEB-DIR SONG-WAV   (figures only, any build)
// SONG-WAV: tavio-song's render of the built-in song; SMALL-SONG and its render: a song
// text played through loadSong.
import {chromium} from 'playwright-core';
import {createServer} from 'node:http';
import {readFileSync} from 'node:fs';
import {extname, join, resolve} from 'node:path';

const args = process.argv.slice(2);
const table = args[0] === '--table';
if (table)
  args.shift();
const [rootArg, songWav, smallSong, smallWav] = args;
if (!songWav) {
  console.error('usage: node listener.mjs [--table] BUILD-WEB-DIR SONG-WAV [SMALL-SONG SMALL-SONG-WAV]');
  process.exit(2);
}
const root = resolve(rootArg);
const RATE = 44100, BLOCK = 128, GRACE = Math.round(0.1 * RATE);
const types = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm'};
const server = createServer((req, res) => {
  const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
  try {
    const body = readFileSync(join(root, path === '/' ? 'index.html' : path));
    res.writeHead(200, {'Content-Type': types[extname(path)] || 'text/html'}).end(body);
  } catch {
    res.writeHead(404).end();
  }
});
await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
const base = `http://127.0.0.1:${server.address().port}/`;
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--headless=new', '--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
         '--autoplay-policy=no-user-gesture-required', '--disable-background-networking',
         '--disable-component-update', '--no-first-run'],
});

const wavSamples = (file) => {
  const b = readFileSync(file);
  return new Int16Array(b.buffer.slice(b.byteOffset + 44, b.byteOffset + b.length));
};
const song = wavSamples(songWav);

// In the page before it loads: every connection to the speakers goes through the tap; a
// key's time and each position drawn are noted on the context's output clock.
function installTap(seconds) {
  const Node = window.AudioWorkletNode;  // kept, should the page's test take it away
  const code = `class Tap extends AudioWorkletProcessor {
    constructor(o) {
      super();
      this.data = new Float32Array(2 * o.processorOptions.frames);
      this.n = 0;
      this.start = -1;
      this.port.onmessage = () => this.port.postMessage({start: this.start, n: this.n,
                                                         data: this.data.subarray(0, 2 * this.n)});
    }
    process(inputs, outputs) {
      const i = inputs[0], o = outputs[0];
      if (this.start < 0)
        this.start = currentTime;
      for (let c = 0; c < 2; c++) {
        if (i[c]) o[c].set(i[c]); else o[c].fill(0);
      }
      for (let f = 0; f < o[0].length && 2 * this.n < this.data.length; f++, this.n++) {
        this.data[2 * this.n] = o[0][f];
        this.data[2 * this.n + 1] = o[1][f];
      }
      return true;
    }
  }
  registerProcessor('tap', Tap);`;
  const url = URL.createObjectURL(new Blob([code], {type: 'text/javascript'}));
  const connect = AudioNode.prototype.connect;
  const tap = window.tap = {ctx: null, node: null, keys: [], drawn: []};
  tap.outputTime = () => {
    const t = tap.ctx.getOutputTimestamp();
    return t.contextTime + (performance.now() - t.performanceTime) / 1000;
  };
  AudioNode.prototype.connect = function (to, ...rest) {
    if (!(to instanceof AudioDestinationNode))
      return connect.call(this, to, ...rest);
    const pre = to.context.createGain();
    tap.ctx = to.context;
    to.context.audioWorklet.addModule(url).then(() => {
      tap.node = new Node(to.context, 'tap', {
        numberOfInputs: 1, numberOfOutputs: 1, outputChannelCount: [2], channelCount: 2,
        channelCountMode: 'explicit', processorOptions: {frames: Math.ceil(seconds * 44100)}});
      connect.call(pre, tap.node);
      connect.call(tap.node, to);
    });
    connect.call(this, pre);
    return to;
  };
  addEventListener('keydown', () => { if (tap.ctx) tap.keys.push(tap.outputTime()); }, true);
  // The position the frame step is handed, when the page has one to hand (sound.js).
  addEventListener('load', () => {
    if (typeof tavioSound === 'undefined')
      return;
    const hear = tavioSound.hear;
    tavioSound.hear = () => {
      hear();
      if (tap.ctx && tap.ctx.state === 'running')
        tap.drawn.push([Module._tavio_web_song_frame(), tap.outputTime()]);
    };
  });
}

// Plays the page at `query` and returns what the tap kept: samples (Int16Array, as the
// render's), the context time of its first, the keys' and the drawn positions' times.
async function listen(query, {seconds = 3.5, keys = [], size = [320, 240], before} = {}) {
  const context = await browser.newContext({viewport: {width: size[0], height: size[1]},
                                            deviceScaleFactor: 1});
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (e) => problems.push(e.message));
  page.on('console', (m) => { if (m.type() === 'error') problems.push(m.text()); });
  const warnings = [];
  page.on('console', (m) => { if (m.type() === 'warning') warnings.push(m.text()); });
  await page.addInitScript(installTap, seconds + 2);
  if (before)
    await page.addInitScript(before);
  await page.goto(base + query);
  await page.waitForFunction(() => document.body.dataset.state === 'ready', null, {timeout: 60000});
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => window.tap.node, null, {timeout: 10000});
  const t0 = Date.now();
  for (const [ms, key] of keys) {
    await page.waitForTimeout(Math.max(0, t0 + ms - Date.now()));
    await page.keyboard.press(key);
  }
  await page.waitForTimeout(Math.max(0, t0 + seconds * 1000 - Date.now()));
  const got = await page.evaluate(async () => {
    const tap = window.tap;
    const dump = await new Promise((ok) => {
      tap.node.port.onmessage = (e) => ok(e.data);
      tap.node.port.postMessage('dump');
    });
    const ints = new Int16Array(dump.data.length);
    for (let i = 0; i < ints.length; i++)
      ints[i] = Math.round(dump.data[i] * 32768);
    let text = '';
    const bytes = new Uint8Array(ints.buffer);
    for (let i = 0; i < bytes.length; i += 0x8000)
      text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return {samples: btoa(text), start: dump.start, keys: tap.keys, drawn: tap.drawn,
            frames: Module._tavio_web_frames_drawn(),
            beatFrames: Module._tavio_web_beat_frames(),
            underruns: typeof tavioSound === 'undefined' ? -1 : tavioSound.underruns()};
  });
  await context.close();
  const b = Buffer.from(got.samples, 'base64');
  got.samples = new Int16Array(b.buffer, b.byteOffset, b.length / 2);
  got.problems = problems;
  got.warnings = warnings;
  return got;
}

const blockIs = (tap, k, ref, s) => {
  if (s < 0 || 2 * (s + BLOCK) > ref.length)
    return false;
  for (let i = 0; i < 2 * BLOCK; i++)
    if (tap[2 * k + i] !== ref[2 * s + i])
      return false;
  return true;
};
const silent = (tap, k) => {
  for (let i = 0; i < 2 * BLOCK; i++)
    if (tap[2 * k + i] !== 0)
      return false;
  return true;
};
const key = (a, f) => (a[2 * f] & 0xffff) * 65536 + (a[2 * f + 1] & 0xffff);
const runIs = (tap, k, ref, s) => {  // 8 blocks: one block of clipped samples could be anywhere
  for (let i = 0; i < 8 * BLOCK; i += BLOCK)
    if (!blockIs(tap, k + i, ref, s + i))
      return false;
  return true;
};

// The render's frames by their samples (silent ones left out), over the stretches from
// each start on where the tap may be heard.
function indexRender(ref, starts, seconds) {
  const index = new Map();
  for (const start of starts) {
    const end = Math.min(ref.length / 2 - 8 * BLOCK, start + Math.ceil((seconds + 2) * RATE));
    for (let f = Math.max(0, start - RATE); f < end; f++) {
      const v = key(ref, f);
      if (v === 0)
        continue;
      const list = index.get(v);
      if (list)
        list.push(f);
      else
        index.set(v, [f]);
    }
  }
  return index;
}

// The first tap frame from `from` on (before `until`) where the render from `s` sounds.
function find(tap, from, until, ref, s) {
  let skip = 0;  // a silent stretch of the render matches any silence: look past it
  while (2 * (s + skip + BLOCK) <= ref.length && silent(ref, s + skip) && skip < RATE)
    skip += BLOCK;
  for (let k = from + skip; k < until && 2 * (k + 8 * BLOCK) <= tap.length; k++)
    if (runIs(tap, k, ref, s + skip))
      return k - skip;
  return -1;
}

// Where the sound goes on after a glitch: the first tap frame from k on that starts 8
// blocks of the render found within a second or two of s; [frame, render frame] or null.
function resync(tap, k, until, ref, index, s) {
  for (let f = k; f < until && 2 * (f + 8 * BLOCK) <= tap.length; f++) {
    const list = index.get(key(tap, f));
    if (!list)
      continue;
    for (const at of list)
      if (at >= s - RATE && at <= s + 2 * RATE && runIs(tap, f, ref, at))
        return [f, at];
  }
  return null;
}

// Walks the tap from the song's start `s0`: each block either is the render where the sound
// should be, or differs. `moves`: the sound's changes after keys, in order: {at (tap frame
// of the key), to (render frame where the sound goes; -1 for a pause: it holds and goes on
// where it stopped), until (a pause: the tap frame up to which silence is right)}. Returns
// the counts, the change heard after each key, and for each block the render frame heard
// there (-1: none).
function compare(got, ref, s0, moves = []) {
  const tap = got.samples, n = Math.floor(tap.length / 2 / BLOCK) * BLOCK;
  const heard = new Int32Array(n / BLOCK).fill(-1);
  const index = indexRender(ref, [s0, ...moves.filter((m) => m.to >= 0).map((m) => m.to)],
                            n / RATE);
  // The start: the render from s0 on, heard within a second of the first sound (the tap
  // may have missed the very first frames, while it was being connected, and a script
  // processor may glitch at once).
  let k = 0;
  while (k < n && tap[2 * k] === 0 && tap[2 * k + 1] === 0)
    k++;
  const first = resync(tap, k, Math.min(n, k + RATE), ref, index, s0 + RATE);
  if (!first || first[1] < s0)
    return {error: `the song from frame ${s0} is not what was heard first`};
  let s = first[1];
  const result = {startAt: k, blocks: 0, differ: 0, changes: [], heard};
  const quiet = [];  // [from, to) tap frames where silence is right
  const grace = [[k, k + GRACE]];
  const inside = (b, spans) => spans.some(([from, to]) => b >= from && b < to);
  const count = (from, to) => {
    for (let b = from; b < to && b + BLOCK <= n; b += BLOCK) {
      result.blocks++;
      if (!inside(b, grace) && !(silent(tap, b) && inside(b, quiet))) {
        if (!result.differ++)
          result.firstDiffers = b;
      }
    }
  };
  let m = 0;
  while (k + BLOCK <= n) {
    const move = moves[m];
    if (move && k >= move.at) {
      // The change heard: the first block from the key on that is not the sound before it.
      let c = move.at - move.at % BLOCK;
      while (c + BLOCK <= n && blockIs(tap, c, ref, s + (c - k)))
        c += BLOCK;
      // A pause goes on where the queue held, which a glitch just before it may have moved.
      const to = move.to < 0 ? s + (c - k) : move.to;
      const again = move.to < 0 ? resync(tap, c, n, ref, index, to) : null;
      const at = move.to < 0 ? (again ? again[0] : -1) : find(tap, c, n, ref, to);
      result.changes.push({key: move.at, change: c, sound: at, from: k});
      if (at < 0)
        return Object.assign(result, {error: `after a key the song from ${to} is never heard`});
      grace.push([move.at, move.at + GRACE]);
      quiet.push([move.at, move.to < 0 ? move.until : at]);
      for (; k < c; k += BLOCK, s += BLOCK, result.blocks++)
        heard[k / BLOCK | 0] = s;
      count(c, at);
      k = at;
      s = again ? again[1] : to;
      m++;
      continue;
    }
    if (blockIs(tap, k, ref, s)) {
      heard[k / BLOCK | 0] = s;
      result.blocks++;
      k += BLOCK;
      s += BLOCK;
      continue;
    }
    // Not the song here: a gap or a glitch. Where does it go on?
    const next = moves[m] ? moves[m].at : n;
    const found = resync(tap, k + 1, next, ref, index, s);
    const at = found ? found[0] : next;
    count(k, at);
    k = at;
    if (found)
      s = found[1];
  }
  return result;
}

// Drawn against heard: for every drawn position whose time the tap heard as the song,
// the difference in milliseconds.
function sync(got, result) {
  const gaps = [];
  for (const [frame, time] of got.drawn) {
    const k = Math.round((time - got.start) * RATE);
    const at = result.heard[Math.floor(k / BLOCK)];
    if (k >= result.startAt + GRACE && at >= 0)
      gaps.push((frame - (at + k % BLOCK)) / RATE * 1000);
  }
  gaps.sort((a, b) => Math.abs(a) - Math.abs(b));
  const median = gaps.length ? gaps[gaps.length >> 1] : NaN;
  const worst = gaps.length ? gaps[gaps.length - 1] : NaN;
  return {count: gaps.length, median, worst};
}

const ms = (frames) => (frames / RATE * 1000).toFixed(0);
const tapFrame = (got, time) => Math.round((time - got.start) * RATE);

if (table) {
  // The figures of the sound heard, per scene, page size and busy frame: blocks that differ.
  // The busy work is put in each animation frame by the test here, so that it runs on any
  // build; ?slow does the same on the page.
  const busy = (ms) => `(() => {
    const real = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (f) => real((t) => {
      const until = performance.now() + ${ms};
      while (performance.now() < until) {}
      f(t);
    });
  })()`;
  console.log('from      size       busy  fps   blocks  differ  underruns');
  for (const [name, from, size, slow] of [['titles', 2, [320, 240], 0], ['faces', 33, [320, 240], 0],
                                          ['faces', 33, [640, 480], 0], ['faces', 33, [1024, 768], 0],
                                          ['faces', 33, [320, 240], 100], ['faces', 33, [320, 240], 250],
                                          ['spiral', 64, [320, 240], 0]]) {
    const got = await listen(`?from=${from}`, {seconds: 6, size, before: slow ? busy(slow) : undefined});
    const r = compare(got, song, Math.floor(from * got.beatFrames));
    const fps = got.frames / 6;
    console.log(`${(name + ' ' + from).padEnd(9)} ${size.join('x').padEnd(9)} ${String(slow).padStart(5)}` +
                ` ${fps.toFixed(1).padStart(5)} ${String(r.blocks).padStart(7)} ` +
                (r.error || `${(100 * r.differ / r.blocks).toFixed(1).padStart(5)}%`) +
                (got.underruns >= 0 ? String(got.underruns).padStart(11) : ''));
  }
  await browser.close();
  server.close();
  process.exit(0);
}

let failed = 0;
function check(name, ok, detail) {
  console.log(`${ok ? 'ok' : 'FAIL'}: ${name}${detail ? ' (' + detail + ')' : ''}`);
  failed += !ok;
}
function heardRight(name, got, r) {
  if (got.problems.length)
    return check(name, false, got.problems.join('; '));
  if (r.error)
    return check(name, false, r.error);
  check(name, r.differ === 0, `${r.differ} of ${r.blocks} blocks differ` +
        (r.differ ? ` (the first ${ms(r.firstDiffers - r.startAt)} ms after the start)` : '') +
        `, ${got.underruns} underruns, ${got.frames} frames drawn`);
}

// A machine this test shares may starve the worker long enough for the queue to run dry
// (its count of underruns says so): such a case is played again, up to twice, and it is
// said so.
async function heard(name, run) {
  let [got, r] = await run();
  for (let again = 0; again < 2 && !r.error && r.differ > 0 && got.underruns > 0; again++) {
    console.log(`  ${name}: ${r.differ} blocks differ after ${got.underruns} underruns; again`);
    [got, r] = await run();
  }
  heardRight(name, got, r);
  return [got, r];
}

// The song heard while frames take 100 and 250 ms, from the faces and the spiral; with
// 100 ms frames, the positions drawn against those heard.
for (const [from, slow] of [[33, 100], [33, 250], [64, 0]]) {
  const [got, r] = await heard(`from beat ${from}, frames of ${slow || 'no'} busy ms: the song, ` +
                               'block for block', async () => {
    const got = await listen(`?from=${from}${slow ? '&slow=' + slow : ''}`);
    return [got, compare(got, song, Math.floor(from * got.beatFrames))];
  });
  if (slow === 100 && !r.error) {
    const s = sync(got, r);
    check('the positions drawn follow the sound heard: median within 20 ms, none over 50', s.count >= 5 &&
          Math.abs(s.median) <= 20 && Math.abs(s.worst) <= 50,
          `${s.count} frames, median ${s.median.toFixed(1)} ms, worst ${s.worst.toFixed(1)} ms`);
  }
}

// Keys: the sound changes at once, and what follows is the render from where it goes.
{
  const [, r] = await heard('after a Right: the render from beat 48', async () => {
    // Late in the faces: the worker renders little to get to beat 48.
    const got = await listen('?from=46&slow=100', {seconds: 4, keys: [[1500, 'ArrowRight']]});
    return [got, compare(got, song, Math.floor(46 * got.beatFrames),
                         [{at: tapFrame(got, got.keys[0]), to: 48 * got.beatFrames}])];
  });
  const c = r.changes[0];
  if (c)
    console.log(`  key to the sound stopping ${ms(c.change - c.key)} ms, to beat 48 heard ` +
                `${ms(c.sound - c.key)} ms`);
  check('the sound before a Right stops within 100 ms', c && c.change - c.key <= GRACE);
}
{
  // Back to beat 64 from 66: the state there is one the worker kept in the background.
  const [, r] = await heard('after a Left: the render from beat 64', async () => {
    const got = await listen('?from=66&slow=100', {seconds: 4, keys: [[2000, 'ArrowLeft']]});
    return [got, compare(got, song, Math.floor(66 * got.beatFrames),
                         [{at: tapFrame(got, got.keys[0]), to: 64 * got.beatFrames}])];
  });
  const c = r.changes[0];
  if (c)
    console.log(`  key to the sound stopping ${ms(c.change - c.key)} ms, to beat 64 heard ` +
                `${ms(c.sound - c.key)} ms`);
  check('the sound before a Left stops within 100 ms', c && c.change - c.key <= GRACE);
}
{
  let resume = 0;
  const [, r] = await heard('a pause and a resume: silence, then the song on from where it stopped',
    async () => {
      const got = await listen('?from=64', {seconds: 4, keys: [[1200, ' '], [2000, ' ']]});
      const [pause, again] = got.keys.map((t) => tapFrame(got, t));
      resume = again;
      return [got, compare(got, song, Math.floor(64 * got.beatFrames),
                           [{at: pause, to: -1, until: again + GRACE}])];
    });
  const c = r.changes[0];
  if (c)
    console.log(`  Space to silence ${ms(c.change - c.key)} ms, resume to sound ` +
                `${ms(c.sound - resume)} ms`);
  check('the sound stops within 100 ms of Space', c && c.change - c.key <= GRACE);
}

// Where no AudioWorklet runs, a script processor on the page plays the same queue.
// It shares the main thread with the drawing, so a glitch may come; most of it must be right.
{
  const got = await listen('?from=33', {before: () => { delete window.AudioWorkletNode; }});
  const r = compare(got, song, Math.floor(33 * got.beatFrames));
  check('without AudioWorklet: the script processor plays the song', !r.error && r.differ <= r.blocks / 10,
        r.error || `${r.differ} of ${r.blocks} blocks differ, ${got.underruns} underruns`);
  check('the console says why', got.warnings.some((w) => /no AudioWorklet.*script processor/.test(w)),
        got.warnings.join('; '));
}

// A song text given to loadSong plays as tavio-song renders it; a bad one is refused with
// tavio-song's message, and the song before plays on.
if (smallSong) {
  const text = readFileSync(smallSong, 'utf8');
  const want = readFileSync(smallWav).subarray(44, 44 + 3 * RATE * 4);
  for (let attempt = 0; ; attempt++) {
    const context = await browser.newContext();
    const page = await context.newPage();
    await page.goto(base + '?record=3');
    await page.waitForFunction(() => document.body.dataset.state === 'ready', null, {timeout: 60000});
    const bad = await page.evaluate(() => loadSong('bpm:125\ni1:saha,1,2,3,4,0\np1:c5,vol\nt1:p1\n',
                                                   'bad.txt'));
    const good = await page.evaluate((text) => loadSong(text, 'small.txt'), text);
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.tavioRecording, null, {timeout: 20000});
    const wav = Buffer.from(await page.evaluate(() => {
      let text = '';
      for (let i = 0; i < window.tavioRecording.length; i += 0x8000)
        text += String.fromCharCode(...window.tavioRecording.subarray(i, i + 0x8000));
      return btoa(text);
    }), 'base64');
    const underruns = await page.evaluate(() => tavioSound.underruns());
    await context.close();
    let i = 44;
    while (i < wav.length && wav[i] === want[i - 44])
      i++;
    const same = i === wav.length && i === want.length + 44;
    if (!same && underruns > 0 && attempt < 2) {  // a starved worker, as above
      console.log(`  the recording of a song given to loadSong differs after ${underruns} underruns; again`);
      continue;
    }
    check('a bad song is refused as tavio-song says it',
          !bad.ok && bad.error === "bad.txt:3: 'vol' without an argument", JSON.stringify(bad));
    check('a good song is taken', good.ok, JSON.stringify(good));
    check('it records as tavio-song renders it, byte for byte', same,
          same ? `${wav.length} bytes` : `from song frame ${(i - 44) >> 2} on it differs`);
    break;
  }
}

await browser.close();
server.close();
console.log(failed ? `${failed} failed` : 'all passed');
process.exit(failed ? 1 : 0);
