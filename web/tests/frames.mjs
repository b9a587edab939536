// The page's stills (?frame=K) against tavio-capture's PNGs of the same frames, in headless
// Chromium: for each, the share of pixels within 2 and within 8 levels (every channel)
// and the mean difference per channel. Fails when a frame's mean difference is above 1
// level or fewer than 99% of its pixels lie within 8 levels.
//   node web/tests/frames.mjs BUILD-WEB-DIR REFERENCE-DIR FPS WxH K...
// REFERENCE-DIR holds tavio-capture's NNNNNN.png (--png) for each frame K.
import {launchChromiumWith, serveFolder} from '../static_site.mjs';
import {mkdtempSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join, resolve} from 'node:path';

const [rootArg, refArg, fps, size, ...frames] = process.argv.slice(2);
if (!frames.length) {
  console.error('usage: node frames.mjs BUILD-WEB-DIR REFERENCE-DIR FPS WxH K...');
  process.exit(2);
}
const root = resolve(rootArg), refs = resolve(refArg);
const MAX_MEAN = 1, MIN_WITHIN_8 = 99;

// The page's folder at /, the reference pictures at /ref/.
const site = await serveFolder(root, {folders: {'/ref/': refs}});
const base = site.base;

const profile = mkdtempSync(join(tmpdir(), 'tavio-chromium-'));
const context = await launchChromiumWith(profile, {viewport: {width: 1024, height: 768},
                                                    deviceScaleFactor: 1});

// In the page: the canvas's pixels (read from WebGL, rows bottom-up) against the
// reference PNG decoded as it is stored.
async function compare(reference) {
  const canvas = document.getElementById('canvas');
  const gl = canvas.getContext('webgl');
  const w = canvas.width, h = canvas.height;
  const drawn = new Uint8Array(w * h * 4);
  gl.readPixels(0, 0, w, h, gl.RGBA, gl.UNSIGNED_BYTE, drawn);
  const blob = await (await fetch(reference)).blob();
  const bitmap = await createImageBitmap(blob, {colorSpaceConversion: 'none',
                                                premultiplyAlpha: 'none'});
  if (bitmap.width !== w || bitmap.height !== h)
    return {error: `the reference is ${bitmap.width}x${bitmap.height}, the canvas ${w}x${h}`};
  const flat = new OffscreenCanvas(w, h).getContext('2d');
  flat.drawImage(bitmap, 0, 0);
  const ref = flat.getImageData(0, 0, w, h).data;
  let within2 = 0, within8 = 0, sum = 0;
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      const a = 4 * ((h - 1 - y) * w + x), b = 4 * (y * w + x);
      let most = 0;
      for (let c = 0; c < 3; c++) {
        const d = Math.abs(drawn[a + c] - ref[b + c]);
        sum += d;
        most = Math.max(most, d);
      }
      within2 += most <= 2;
      within8 += most <= 8;
    }
  }
  const n = w * h;
  return {within2: 100 * within2 / n, within8: 100 * within8 / n, mean: sum / (3 * n)};
}

let failed = 0;
console.log('frame    beat  scenes               within 2  within 8   mean  load ms');
const page = await context.newPage();
const problems = [];
page.on('console', (m) => { if (m.type() === 'error') problems.push('console: ' + m.text()); });
page.on('pageerror', (e) => problems.push('page error: ' + e.message));
for (const k of frames) {
  const t0 = Date.now();
  await page.goto(`${base}?frame=${k}&fps=${fps}&size=${size}`);
  await page.waitForFunction((k) => document.title === `frame ${k} ready` ||
                                    document.body.dataset.state === 'failed', k, {timeout: 120000});
  const ms = Date.now() - t0;
  if ((await page.title()) !== `frame ${k} ready`) {
    console.log(`${k}: ${await page.locator('#problem').innerText()}`);
    failed++;
    continue;
  }
  const name = String(k).padStart(6, '0') + '.png';
  const r = await page.evaluate(compare, '/ref/' + name);
  const where = await page.evaluate(() => [Module._tavio_web_position().toFixed(2),
                                           Module.UTF8ToString(Module._tavio_web_scenes())]);
  if (r.error) {
    console.log(`${k}: ${r.error}`);
    failed++;
    continue;
  }
  const bad = r.mean > MAX_MEAN || r.within8 < MIN_WITHIN_8;
  console.log(`${String(k).padStart(5)} ${String(where[0]).padStart(7)}  ${where[1].padEnd(20)}` +
              ` ${r.within2.toFixed(3).padStart(8)}% ${r.within8.toFixed(3).padStart(8)}%` +
              ` ${r.mean.toFixed(3).padStart(6)} ${String(ms).padStart(8)}${bad ? '  FAIL' : ''}`);
  failed += bad;
}
if (problems.length) {
  console.log(problems.join('\n'));
  failed++;
}
await context.close();
await site.stop();
rmSync(profile, {recursive: true, force: true});
console.log(failed ? `${failed} frames failed (target: mean <= ${MAX_MEAN}, within 8 >= ` +
                     `${MIN_WITHIN_8}%)` : `all ${frames.length} frames on target`);
process.exit(failed ? 1 : 0);
