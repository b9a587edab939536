// The listener's tap, shared by the page's sound tests: a tap AudioWorklet put between the
// page's audio node and the output keeps every sample sent to the speakers (with the keys'
// times, the positions drawn and the song's moves on the output clock), and the samples
// are compared with tavio-song's render in blocks of 128 frames (the render quantum).
import {readFileSync} from 'node:fs';

export const RATE = 44100, BLOCK = 128, GRACE = Math.round(0.1 * RATE);
// A key's time on the output clock is an estimate (the context's last output timestamp
// carried forward), which a loaded machine may put tens of milliseconds late: silence that
// begins up to EARLY before a pause's or a mute's key is that key's.
export const EARLY = Math.round(0.05 * RATE);

export const wavSamples = (file) => {
  const b = readFileSync(file);
  return new Int16Array(b.buffer.slice(b.byteOffset + 44, b.byteOffset + b.length));
};

// In the page before it loads: every connection to the speakers goes through the tap; a
// key's time and each position drawn are noted on the context's output clock.
export function installTap(seconds) {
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
  const tap = window.tap = {ctx: null, node: null, keys: [], drawn: [], moves: []};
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
    const move = tavioSound.move;  // where the song goes, and when (a key, a new song)
    tavioSound.move = (frame) => {
      move(frame);
      if (tap.ctx)
        tap.moves.push([frame, tap.outputTime()]);
    };
  });
}


// listen(query, options) for pages served at `base` in `browser`: plays the page at `query`
// and returns what the tap kept: samples (Int16Array, as the render's), the context time of
// its first, the keys', the drawn positions' and the moves' times. Options: seconds, keys
// ([[ms after the start, key]]), size, before (an init script), act(page) (run after the
// start, in place of keys).
export const listener = (browser, base) => async function listen(query,
    {seconds = 3.5, keys = [], size = [320, 240], before, act} = {}) {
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
  if (act)
    await act(page);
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
    return {samples: btoa(text), start: dump.start, keys: tap.keys, drawn: tap.drawn, moves: tap.moves,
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
};

export const blockIs = (tap, k, ref, s) => {
  if (s < 0 || 2 * (s + BLOCK) > ref.length)
    return false;
  for (let i = 0; i < 2 * BLOCK; i++)
    if (tap[2 * k + i] !== ref[2 * s + i])
      return false;
  return true;
};
export const silent = (tap, k) => {
  for (let i = 0; i < 2 * BLOCK; i++)
    if (tap[2 * k + i] !== 0)
      return false;
  return true;
};
export const key = (a, f) => (a[2 * f] & 0xffff) * 65536 + (a[2 * f + 1] & 0xffff);
export const runIs = (tap, k, ref, s) => {  // 8 blocks: one block of clipped samples could be anywhere
  for (let i = 0; i < 8 * BLOCK; i += BLOCK)
    if (!blockIs(tap, k + i, ref, s + i))
      return false;
  return true;
};

// The render's frames by their samples (silent ones left out), over the stretches from
// each start on where the tap may be heard.
export function indexRender(ref, starts, seconds) {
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
export function find(tap, from, until, ref, s) {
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
export function resync(tap, k, until, ref, index, s) {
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
export function compare(got, ref, s0, moves = []) {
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
  // [from, to) tap frames where silence is right: from a little before each pause's key.
  const quiet = moves.filter((m) => m.to < 0).map((m) => [m.at - EARLY, m.at]);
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


export const ms = (frames) => (frames / RATE * 1000).toFixed(0);
export const tapFrame = (got, time) => Math.round((time - got.start) * RATE);
