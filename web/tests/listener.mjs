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
import {launchChromium, serveFolder} from '../static_site.mjs';
import {readFileSync} from 'node:fs';
import {BLOCK, EARLY, GRACE, RATE, compare, listener, ms, tapFrame, wavSamples} from './tap.mjs';
import {resolve} from 'node:path';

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
const site = await serveFolder(root);
const base = site.base;
const browser = await launchChromium();

const song = wavSamples(songWav);
const listen = listener(browser, base);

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
  await site.stop();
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
// Right late in the faces: the worker renders little to get to beat 48; Left back to beat
// 64 from 66: the state there is one the worker kept in the background.
for (const [name, key, from, to, at] of [['Right', 'ArrowRight', 46, 48, 1500],
                                         ['Left', 'ArrowLeft', 66, 64, 2000]]) {
  const [, r] = await heard(`after a ${name}: the render from beat ${to}`, async () => {
    const got = await listen(`?from=${from}&slow=100`, {seconds: 4, keys: [[at, key]]});
    return [got, compare(got, song, Math.floor(from * got.beatFrames),
                         [{at: tapFrame(got, got.keys[0]), to: to * got.beatFrames}])];
  });
  const c = r.changes[0];
  if (c)
    console.log(`  key to the sound stopping ${ms(c.change - c.key)} ms, to beat ${to} heard ` +
                `${ms(c.sound - c.key)} ms`);
  check(`the sound before a ${name} stops within 100 ms`, c && c.change - c.key <= GRACE);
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

// M: the song plays on unheard and comes back where it is by then (the render's frame less
// the tap's frame is the same before the mute and after it).
{
  const [, r] = await heard('mute and unmute: silence, then the song where it is by then',
    async () => {
      const got = await listen('?from=64', {seconds: 4, keys: [[1200, 'm'], [2200, 'm']]});
      const [mute, unmute] = got.keys.map((t) => tapFrame(got, t));
      return [got, compare(got, song, Math.floor(64 * got.beatFrames),
                           [{at: mute, to: -1, until: unmute + GRACE}])];
    });
  const c = r.changes[0];
  const offset = (b) => r.heard[b] - b * BLOCK;
  const before = c ? Math.floor((c.key - EARLY) / BLOCK) - 2 : -1;
  let after = r.heard.length - 1;
  while (after > 0 && r.heard[after] < 0)
    after--;
  check('the sound stops within 100 ms of M', c && c.change - c.key <= GRACE);
  check('after the second M the song is where it would be had it been heard',
        c && before >= 0 && r.heard[before] >= 0 && after > before && offset(after) === offset(before),
        c ? `offset ${offset(before)} before, ${offset(after)} after` : 'no change heard');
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
await site.stop();
console.log(failed ? `${failed} failed` : 'all passed');
process.exit(failed ? 1 : 0);
