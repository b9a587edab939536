// The live show's frame rate per scene window in headless Chromium (WebGL on SwiftShader):
// the page at WxH CSS pixels (one device pixel each) plays each window from its first
// beat, and the frames drawn in SECONDS of it are counted. A figure, not a check. Beside
// it, per frame drawn: the page's main thread's milliseconds in the animation frame's
// callback (the show's step and the WebGL calls, with any wait for the GPU process), and
// the CPU milliseconds of Chromium's GPU process (SwiftShader's work; from /proc, so on
// Linux only, else -), which on a loaded machine vary less than the frame rate.
// With `calls`, every WebGL call is counted instead (which slows the page): per window the
// mean and the most WebGL calls and draws in one animation frame that drew.
//   node web/tests/scene_fps.mjs [BUILD-WEB-DIR [WxH [SECONDS [calls]]]]
import {launchChromiumWith, serveFolder} from '../static_site.mjs';
import {mkdtempSync, readdirSync, readFileSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join, resolve} from 'node:path';

const root = resolve(process.argv[2] || 'build-web');
const [width, height] = (process.argv[3] || '1024x768').split('x').map(Number);
const seconds = Number(process.argv[4] || 4);
const counting = process.argv[5] === 'calls';
const site = await serveFolder(root);
const base = site.base;
const profile = mkdtempSync(join(tmpdir(), 'tavio-chromium-'));
const context = await launchChromiumWith(profile, {viewport: {width, height}, deviceScaleFactor: 1});
const page = await context.newPage();

// CPU milliseconds so far of the GPU process of this browser (the one whose command line
// names its profile), or NaN where /proc does not tell.
function gpuProcessMs() {
  try {
    for (const pid of readdirSync('/proc')) {
      if (!/^[0-9]+$/.test(pid))
        continue;
      let command;
      try {
        command = readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      } catch {
        continue;
      }
      if (!command.includes('--type=gpu-process') || !command.includes(profile))
        continue;
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const field = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      return (Number(field[11]) + Number(field[12])) * 10;  // utime + stime, at 100 ticks/s
    }
  } catch {
  }
  return NaN;
}

if (!counting) {
  // The time the page's main thread spends in each animation frame's callback.
  await page.addInitScript(() => {
    const t = window.tavioFrameTime = {ms: 0};
    const raf = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (callback) => raf((stamp) => {
      const start = performance.now();
      callback(stamp);
      t.ms += performance.now() - start;
    });
  });
}
if (counting) {
  // Every method of the context and of its extensions (instanced draws live on
  // ANGLE_instanced_arrays) counts; each animation frame's counts are kept.
  await page.addInitScript(() => {
    const c = window.tavioCalls = {calls: 0, draws: 0, frames: 0, sumCalls: 0, sumDraws: 0,
                                   maxCalls: 0, maxDraws: 0};
    const wrap = (object) => {
      for (const name of Object.getOwnPropertyNames(object)) {
        const d = Object.getOwnPropertyDescriptor(object, name);
        if (typeof d.value !== 'function' || name === 'constructor')
          continue;
        const f = d.value, draw = name.startsWith('draw');
        object[name] = function (...args) {
          c.calls++;
          if (draw)
            c.draws++;
          const r = f.apply(this, args);
          if (name === 'getExtension' && r && !r.tavioWrapped) {
            wrap(Object.getPrototypeOf(r));
            r.tavioWrapped = true;
          }
          return r;
        };
      }
    };
    wrap(WebGLRenderingContext.prototype);
    const raf = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (callback) => raf((t) => {
      c.calls = c.draws = 0;
      callback(t);
      if (c.draws > 0) {
        c.frames++;
        c.sumCalls += c.calls;
        c.sumDraws += c.draws;
        c.maxCalls = Math.max(c.maxCalls, c.calls);
        c.maxDraws = Math.max(c.maxDraws, c.draws);
      }
    });
  });
  console.log(`scene     WebGL calls and draws per frame at ${width}x${height}: mean, most`);
} else {
  console.log(`scene     fps at ${width}x${height} (${seconds} s each), main ms and GPU ms per frame, ` +
              'first beat, beat after');
}
// The scene windows as the program has them: each from its first beat to the next one's,
// the last to the show's end.
await page.goto(base);
await page.waitForFunction(() => document.body.dataset.state === 'ready', null, {timeout: 60000});
const timeline = await page.evaluate(() => JSON.parse(Module.UTF8ToString(Module._tavio_web_timeline())));
const windows = timeline.scenes.map((scene, i, all) =>
  [scene.name, scene.beat, i + 1 < all.length ? all[i + 1].beat : timeline.lastBeat]);
for (const [scene, from, to] of windows) {
  await page.goto(`${base}?from=${from}&to=${to}&loop`);
  await page.waitForFunction(() => document.body.dataset.state === 'ready', null, {timeout: 60000});
  await page.keyboard.press('Enter');
  await page.waitForTimeout(500);
  if (counting) {
    await page.evaluate(() => Object.assign(window.tavioCalls,
        {frames: 0, sumCalls: 0, sumDraws: 0, maxCalls: 0, maxDraws: 0}));
    await page.waitForTimeout(seconds * 1000);
    const c = await page.evaluate(() => window.tavioCalls);
    const mean = (v) => (c.frames ? v / c.frames : 0).toFixed(0).padStart(7);
    console.log(`${scene.padEnd(9)} calls ${mean(c.sumCalls)} ${String(c.maxCalls).padStart(7)}` +
                `  draws ${mean(c.sumDraws)} ${String(c.maxDraws).padStart(6)}`);
    continue;
  }
  const gpuBefore = gpuProcessMs();
  const a = await page.evaluate(() => [Module._tavio_web_frames_drawn(), performance.now(),
                                       window.tavioFrameTime.ms]);
  await page.waitForTimeout(seconds * 1000);
  const b = await page.evaluate(() => [Module._tavio_web_frames_drawn(), performance.now(),
                                       window.tavioFrameTime.ms]);
  const frames = b[0] - a[0], gpu = (gpuProcessMs() - gpuBefore) / frames;
  const fps = frames * 1000 / (b[1] - a[1]);
  console.log(`${scene.padEnd(9)} ${fps.toFixed(1).padStart(5)} ${((b[2] - a[2]) / frames).toFixed(2).padStart(6)}` +
              ` ${Number.isFinite(gpu) ? gpu.toFixed(1).padStart(6) : '     -'} ${String(from).padStart(3)}` +
              ` ${String(to).padStart(3)}`);
}
await context.close();
await site.stop();
rmSync(profile, {recursive: true, force: true});
