// The page in headless Chromium (the system's, driven by playwright-core): it loads
// without a console error and shows the start screen; a click or a key starts the show
// on a 4:3 canvas in device pixels; Escape shows the end screen; a bad link parameter
// and a browser without WebGL or Web Audio each get their message.
// The live show: the song position follows the clock, the keys move it, --to ends it, a
// pause stops it; a suspended sound is resumed; 5 s recorded from a `from` position equal
// the desktop's render.
//   node web/tests/page.mjs [BUILD-WEB-DIR [SONG-WAV]]
// SONG-WAV: tavio-song's render of the built-in song (the recording's check needs it).
import {launchChromiumWith, serveFolder} from '../static_site.mjs';
import {mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join, resolve} from 'node:path';

const root = resolve(process.argv[2] || 'build-web');
const songWav = process.argv[3];
// The folder on a free port of 127.0.0.1; what was asked is kept.
const requests = [];
const site = await serveFolder(root, {seen: (path) => requests.push(path)});
const base = site.base;

const profile = mkdtempSync(join(tmpdir(), 'tavio-chromium-'));
const context = await launchChromiumWith(profile, {viewport: {width: 1000, height: 600},
                                                    deviceScaleFactor: 2});

let passed = 0, failed = 0;
async function check(name, body) {
  const page = await context.newPage();
  const problems = [];
  page.on('console', (m) => { if (m.type() === 'error') problems.push('console: ' + m.text()); });
  page.on('pageerror', (e) => problems.push('page error: ' + e.message));
  page.on('response', (r) => { if (r.status() >= 400) problems.push(`${r.status()} ${r.url()}`); });
  // (a request still running when the test goes to the next link is cut off: no fault;
  // the browser fetches the manifest's icons on its own)
  page.on('requestfailed', (r) => {
    if (r.failure().errorText !== 'net::ERR_ABORTED')
      problems.push('request failed: ' + r.url() + ' ' + r.failure().errorText);
  });
  try {
    await body(page);
    if (problems.length)
      throw new Error(problems.join('\n'));
    console.log(`ok: ${name}`);
    passed++;
  } catch (e) {
    console.log(`FAIL: ${name}\n${e.message}`);
    failed++;
  } finally {
    await page.close();
  }
}

function expect(what, value, wanted) {
  if (JSON.stringify(value) !== JSON.stringify(wanted))
    throw new Error(`${what}: ${JSON.stringify(value)}, expected ${JSON.stringify(wanted)}`);
}

const state = (page) => page.evaluate(() => document.body.dataset.state);
const waitState = (page, s) =>
  page.waitForFunction((s) => document.body.dataset.state === s, s, {timeout: 30000, polling: 100});

await check('loads without a console error and shows the start screen', async (page) => {
  const t0 = Date.now();
  await page.goto(base);
  await waitState(page, 'ready');
  console.log(`  load to start screen: ${Date.now() - t0} ms`);
  expect('title', await page.title(), 'Tavio');
  expect('heading', await page.locator('#start h1').innerText(), 'Tavio');
  expect('prompt visible', await page.locator('#prompt').isVisible(), true);
  expect('prompt', await page.locator('#prompt').innerText(), 'Click or press a key to start');
  expect('progress hidden', await page.locator('#progress').isVisible(), false);
  expect('canvas hidden', await page.locator('#canvas').isVisible(), false);
  for (const file of ['/tavio.js', '/tavio.wasm'])
    expect('asked for ' + file, requests.includes(file), true);
  expect('asked for /favicon.ico', requests.includes('/favicon.ico'), false);
});

await check('a click starts: a 4:3 canvas in device pixels between bars, no pointer, F and a ' +
            'double click toggle full screen, Escape ends',
  async (page) => {
    await page.goto(base);
    await waitState(page, 'ready');
    await page.mouse.click(500, 300);
    expect('state', await state(page), 'running');
    const c = await page.evaluate(() => {
      const c = document.getElementById('canvas');
      const r = c.getBoundingClientRect();
      return {w: c.width, h: c.height, left: r.left, top: r.top, cssW: r.width, cssH: r.height,
              cursor: getComputedStyle(c).cursor};
    });
    // 1000 x 600 CSS pixels at 2 device pixels each: 1600 x 1200, bars of 100 left and right.
    expect('canvas', c, {w: 1600, h: 1200, left: 100, top: 0, cssW: 800, cssH: 600, cursor: 'none'});
    await page.setViewportSize({width: 640, height: 900});
    // (the resize event comes after the show's frame in progress)
    await page.waitForFunction(() => document.getElementById('canvas').width !== 1600);
    const tall = await page.evaluate(() => {
      const c = document.getElementById('canvas');
      return [c.width, c.height, c.getBoundingClientRect().top];
    });
    expect('canvas in a tall window', tall, [1280, 960, 210]);
    const fullScreen = () => page.evaluate(() => document.fullscreenElement !== null);
    await page.keyboard.press('f');
    await page.waitForFunction(() => document.fullscreenElement !== null, null, {polling: 100});
    await page.keyboard.press('f');
    await page.waitForFunction(() => document.fullscreenElement === null, null, {polling: 100});
    await page.mouse.dblclick(320, 450);
    await page.waitForFunction(() => document.fullscreenElement !== null, null, {polling: 100});
    expect('full screen after a double click', await fullScreen(), true);
    expect('state after a double click', await state(page), 'running');
    await page.keyboard.press('Escape');
    expect('state after Escape', await state(page), 'ended');
    expect('Play again', await page.locator('#again').innerText(), 'Play again');
    expect('end screen visible', await page.locator('#end').isVisible(), true);
    await page.locator('#again').click();
    expect('state after Play again', await state(page), 'running');
  });

const position = (page) => page.evaluate(() => ({
  frame: Module._tavio_web_song_frame(), at: performance.now(),
  scenes: Module.UTF8ToString(Module._tavio_web_scenes())}));
const nextFrame = (page) => page.evaluate(() => new Promise((ok) =>
  requestAnimationFrame(() => requestAnimationFrame(ok))));

await check('the song position follows the clock; Right, Home and Space move it and stop it',
  async (page) => {
    const t0 = Date.now();
    await page.goto(base);
    await waitState(page, 'ready');
    const ready = Date.now() - t0;
    await page.mouse.click(500, 300);
    await page.waitForFunction(() => window.tavio.firstFrameMs !== null, null, {timeout: 10000});
    const first = await page.evaluate(() => window.tavio.firstFrameMs);
    console.log(`  load to start screen ${ready} ms, click to first frame ${first.toFixed(0)} ms`);
    await page.waitForTimeout(500);
    const a = await position(page);
    await page.waitForTimeout(3000);
    const b = await position(page);
    const speed = (b.frame - a.frame) / 44.1 / (b.at - a.at);
    console.log(`  song position: ${speed.toFixed(3)} times real time, scenes ${b.scenes}`);
    if (!(speed > 0.9 && speed < 1.1))
      throw new Error(`the song plays at ${speed} times real time`);
    expect('scenes at the start', b.scenes, 'ball+titles');
    await page.keyboard.press('ArrowRight');
    // The seek renders the song up to beat 8 in slices, over a few frames.
    await page.waitForFunction(() => Module._tavio_web_song_frame() >=
                                     8 * Module._tavio_web_beat_frames(), null, {timeout: 10000});
    await nextFrame(page);
    const right = await position(page);
    const beat = right.frame / (await page.evaluate(() => Module._tavio_web_beat_frames()));
    if (!(beat >= 8 && beat < 8.5))
      throw new Error(`Right went to beat ${beat}, not 8`);
    expect('scenes after Right', right.scenes, 'ball+parade');
    await page.keyboard.press('Space');
    const p1 = await position(page);
    await page.waitForTimeout(500);
    const p2 = await position(page);
    expect('the song stands while paused', p2.frame, p1.frame);
    await page.keyboard.press('Space');
    await page.keyboard.press('Home');
    await nextFrame(page);
    const home = await position(page);
    if (home.frame > 44100)
      throw new Error(`Home went to frame ${home.frame}`);
    expect('scenes after Home', home.scenes, 'ball+titles');
  });

await check('to ends the show by itself; Play again starts at from', async (page) => {
  await page.goto(base + '?from=70&to=70.5');
  await waitState(page, 'ready');
  await page.keyboard.press('Enter');
  await waitState(page, 'ended');
  await page.locator('#again').click();
  // The sound worker goes back to beat 70 (from a state it kept there), and the song
  // position follows once it is there; left at the end, it would stay past 70.5.
  await page.waitForFunction(() => Module._tavio_web_position() >= 70 &&
                                    Module._tavio_web_position() < 70.5, null, {timeout: 10000})
      .catch(async () => {
        throw new Error(`Play again starts at beat ${
            await page.evaluate(() => Module._tavio_web_position())}`);
      });
});

// A background tab: no animation frames and document.hidden (headless Chromium keeps
// every tab visible, so the page is told so by a stand-in for both).
await check('in a background tab the drawing stops, the music keeps time and ends the show',
  async (page) => {
    await page.addInitScript(() => {
      window.tabHidden = false;
      const held = [];
      const real = window.requestAnimationFrame.bind(window);
      window.requestAnimationFrame = (f) => window.tabHidden ? held.push(f) : real(f);
      Object.defineProperty(document, 'hidden', {get: () => window.tabHidden});
      window.showTab = () => {
        window.tabHidden = false;
        held.splice(0).forEach((f) => real(f));
      };
    });
    await page.goto(base + '?from=71');
    await waitState(page, 'ready');
    await page.mouse.click(500, 300);
    await page.waitForTimeout(300);
    const at = () => page.evaluate(() => [Module._tavio_web_frames_drawn(),
                                          Module._tavio_web_song_frame(), performance.now()]);
    await page.evaluate(() => { window.tabHidden = true; });
    // The frame asked for before the tab went hidden is still drawn, late on a loaded
    // machine: the count starts once it has stood still for a while.
    let a = await at();
    for (let tries = 0; tries < 20; tries++) {
      await page.waitForTimeout(250);
      const now = await at();
      if (now[0] === a[0])
        break;
      a = now;
    }
    await page.waitForTimeout(1500);
    const b = await at();
    expect('frames drawn in the background', b[0] - a[0], 0);
    const speed = (b[1] - a[1]) / 44.1 / (b[2] - a[2]);
    if (!(speed > 0.9 && speed < 1.1))
      throw new Error(`in the background the song plays at ${speed} times real time`);
    await waitState(page, 'ended');  // beat 73 comes about 3.8 s after beat 71
    await page.evaluate(() => window.showTab());
  });

// The samples sent to the output, kept by ?record, against the desktop's render. A
// machine these tests share may starve the page's sound worker long enough for the audio
// queue to run dry (its count of underruns says so); the recording is then made again, up
// to twice, and it is said so.
if (songWav) {
  await check('5 s recorded from beat 20.25 equal tavio-song\'s render byte for byte',
    async (page) => {
      const frames = 5 * 44100;
      const wav = readFileSync(songWav);
      for (let attempt = 0; ; attempt++) {
        await page.goto(base + '?from=20.25&record=5');
        await waitState(page, 'ready');
        await page.mouse.click(500, 300);
        await page.waitForFunction(() => window.tavioRecording, null, {timeout: 20000});
        const got = Buffer.from(await page.evaluate(() => {
          let s = '';
          for (const b of window.tavioRecording)
            s += String.fromCharCode(b);
          return btoa(s);
        }), 'base64');
        const underruns = await page.evaluate(() => tavioSound.underruns());
        const from = await page.evaluate(() => Math.floor(20.25 * Module._tavio_web_beat_frames()));
        const want = wav.subarray(44 + 4 * from, 44 + 4 * (from + frames));
        expect('WAV header', got.subarray(0, 40).toString('hex'),
               wav.subarray(0, 40).toString('hex').replace(/^(.{8}).{8}/, (m, a) =>
                 a + Buffer.from(Uint32Array.of(36 + 4 * frames).buffer).toString('hex')));
        expect('data bytes', got.readUInt32LE(40), 4 * frames);
        const body = got.subarray(44);
        if (body.equals(want)) {
          console.log(`  ${frames} frames from song frame ${from}: byte for byte`);
          return;
        }
        let i = 0;
        while (i < body.length && body[i] === want[i])
          i++;
        const what = `the recording differs from song frame ${from + (i >> 2)} on`;
        if (underruns === 0 || attempt === 2)
          throw new Error(`${what} (${underruns} underruns)`);
        console.log(`  ${what} after ${underruns} underruns; again`);
      }
    });
}

// The browser may suspend the sound (a phone's call, a power saver): the page resumes it,
// but not after Escape, which stops it.
await check('a context the browser suspends is resumed; Escape stops the sound, also while ' +
            'the sound still starts', async (page) => {
  await page.addInitScript(() => {
    const Real = window.AudioContext;
    window.soundResumes = 0;  // the page's calls of resume()
    window.AudioContext = class extends Real {
      constructor(...args) {
        super(...args);
        window.soundContext = this;
      }
      resume() {
        window.soundResumes++;
        return super.resume();
      }
    };
    // The worklet's module loads only when the test lets it, as on a slow machine.
    const load = AudioWorklet.prototype.addModule;
    AudioWorklet.prototype.addModule = function (...args) {
      return new Promise((ok) => { window.loadWorklet = ok; }).then(() => load.apply(this, args));
    };
    const Node = window.AudioWorkletNode;
    window.AudioWorkletNode = class extends Node {
      constructor(...args) {
        super(...args);
        window.soundNode = this;
      }
    };
  });
  await page.goto(base);
  await waitState(page, 'ready');
  await page.mouse.click(500, 300);
  const running = () => page.waitForFunction(() => window.soundContext &&
                                                   window.soundContext.state === 'running');
  await running();
  expect('suspended', await page.evaluate(() => window.soundContext.suspend()
                                                      .then(() => window.soundContext.state)),
         'suspended');
  await running();
  await page.keyboard.press('Escape');
  // A suspend takes effect on the audio thread: on a busy machine that takes a while.
  await page.waitForFunction(() => window.soundContext.state === 'suspended', null,
                             {timeout: 5000}).catch(() => {});
  expect('after Escape', await page.evaluate(() => window.soundContext.state), 'suspended');
  // The start goes on once the module is there, and leaves the sound stopped.
  const resumes = await page.evaluate(() => window.soundResumes);
  await page.waitForFunction(() => window.loadWorklet, null, {polling: 50});
  await page.evaluate(() => window.loadWorklet());
  await page.waitForFunction(() => window.soundNode, null, {polling: 50});
  expect('resumed after Escape', await page.evaluate((r) => window.soundResumes - r, resumes), 0);
  expect('after the start', await page.evaluate(() => window.soundContext.state), 'suspended');
});

await check('a key starts the show', async (page) => {
  await page.goto(base);
  await waitState(page, 'ready');
  await page.keyboard.press('Space');
  expect('state', await state(page), 'running');
});

// Each bad link gets its own explanation, and the show is not loaded.
const badLinks = [
  ['?from=80', "from needs a song position from 0 to 72 beats, not '80'"],
  ['?from=abc', "from needs a song position from 0 to 72 beats, not 'abc'"],
  ['?from=-1', "from needs a song position from 0 to 72 beats, not '-1'"],
  ['?to=73.5', "to needs a song position up to 73 beats, not '73.5'"],
  ['?from=20&to=8', 'to 8 must lie after from 20'],
  ['?from=8&to=8', 'to 8 must lie after from 8'],
  ['?loop=2', "loop takes no value, not '2'"],
  ['?from=1&from=2', "'from' is given more than once"],
  ['?speed=2', "unknown parameter 'speed'"],
  ['?slow=1001', "slow needs a whole number of milliseconds from 0 to 1000, not '1001'"],
  ['?frame=10&slow=5', 'frame draws a still and takes no slow'],
  ['?record=0', "record needs a number of seconds above 0 and up to 300, not '0'"],
  ['?from=8&record=301', "record needs a number of seconds above 0 and up to 300, not '301'"],
  ['?frame=1.5', "frame needs a frame number from 0 to 1000000, not '1.5'"],
  ['?frame=10&from=8', 'frame draws a still and takes no from'],
  ['?frame=10&fps=0', "fps needs a whole number from 1 to 240, not '0'"],
  ['?frame=10&fps=241', "fps needs a whole number from 1 to 240, not '241'"],
  ['?frame=10&size=15x240', "size needs WxH with each side from 16 to 8192 pixels, not '15x240'"],
  ['?frame=10&size=320', "size needs WxH with each side from 16 to 8192 pixels, not '320'"],
  ['?size=320x240', 'size belongs to frame=K (a still), which is not given'],
  ['?t=abc', "t needs a time in the show as seconds (83 or 83.5) or minutes and seconds " +
             "(1m23s), not 'abc'"],
  ['?t=1m75s', "t needs a time in the show as seconds (83 or 83.5) or minutes and seconds " +
               "(1m23s), not '1m75s'"],
  ['?t=', "t needs a time in the show as seconds (83 or 83.5) or minutes and seconds (1m23s), " +
          "not ''"],
  ['?t=10&from=3', 't and from both say where to start: give one'],
  ['?kiosk=2', "kiosk takes no value, not '2'"],
  ['?frame=10&t=3', 'frame draws a still and takes no t'],
];
await check('a bad parameter is explained on the page', async (page) => {
  for (const [query, message] of badLinks) {
    requests.length = 0;
    await page.goto(base + query);
    await waitState(page, 'failed');
    const text = await page.locator('#problem').innerText();
    if (!text.includes(message))
      throw new Error(`${query}: the page says "${text}", not "${message}"`);
    expect(query + ': prompt visible', await page.locator('#prompt').isVisible(), false);
    expect(query + ': loaded the show', requests.includes('/tavio.wasm'), false);
  }
  for (const query of ['?from=8', '?from=0&to=73&loop', '?from=20.5&to=32', '?loop=', '?to=.5']) {
    await page.goto(base + query);
    await waitState(page, 'ready');
  }
  // ?t= as seconds or minutes and seconds becomes the beat the show starts from.
  for (const [query, seconds] of [['?t=1m23s', 83], ['?t=83.5', 83.5], ['?t=2m', 120],
                                  ['?t=45s&kiosk', 45]]) {
    await page.goto(base + query);
    await waitState(page, query.includes('kiosk') ? 'running' : 'ready');
    const got = await page.evaluate(() => [window.tavio.params.from * Module._tavio_web_beat_frames() / 44100,
                                           window.tavio.params.t]);
    if (!(Math.abs(got[0] - seconds) < 1e-6 && got[1] === seconds))
      throw new Error(`${query}: from ${got[0]} s, t ${got[1]}`);
  }
  await page.goto(base + '?to=.5');
  await waitState(page, 'ready');
  const params = await page.evaluate(() => window.tavio.params);
  expect('?to=.5', params, {from: 0, to: 0.5, loop: false, record: 0, slow: 0, frame: -1,
                            fps: 60, width: 1024, height: 768, t: -1, kiosk: false});
});

await check('a still after the show\'s end says where the show ends', async (page) => {
  await page.goto(base + '?frame=300&fps=1&size=64x48');
  await waitState(page, 'failed');
  const text = await page.locator('#problem').innerText();
  if (!/There is no frame 300 at 1 frames per second: the show ends with frame 14\d\./.test(text))
    throw new Error(`the page says "${text}"`);
});

const lacking = [
  ['WebGL', () => {
    const real = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
      return /webgl/.test(kind) ? null : real.call(this, kind, ...rest);
    };
  }],
  ['Web Audio', () => {
    delete window.AudioContext;
    delete window.webkitAudioContext;
  }],
];
for (const [feature, remove] of lacking) {
  await check(`a browser without ${feature} gets a clear message`, async (page) => {
    await page.addInitScript(remove);
    await page.goto(base);
    await waitState(page, 'failed');
    const text = await page.locator('#problem').innerText();
    if (!text.includes('This browser cannot show Tavio: it has no ' + feature))
      throw new Error(`the page says "${text}"`);
  });
}

await context.close();
await site.stop();
rmSync(profile, {recursive: true, force: true});
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
