// A lost WebGL context in headless Chromium (WEBGL_lose_context), during the tunnel: while
// lost the page draws nothing and the song plays on; once restored the show draws on where
// it is, the tunnel's bricks as before and not a few stray ones on black. Lost for more
// than 3 s, the page says so and links to the show at that moment; a late restore still
// brings the picture back.
//   node web/tests/context_loss.mjs [BUILD-WEB-DIR]
import {launchChromiumWith, serveFolder} from '../static_site.mjs';
import {mkdtempSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join, resolve} from 'node:path';

const root = resolve(process.argv[2] || 'build-web');
const site = await serveFolder(root);
const profile = mkdtempSync(join(tmpdir(), 'tavio-chromium-'));
const context = await launchChromiumWith(profile, {viewport: {width: 320, height: 240},
                                                    deviceScaleFactor: 1});
const page = await context.newPage();
const problems = [];
page.on('pageerror', (e) => problems.push('page error: ' + e.message));
let failed = 0;
const check = (ok, what) => {
  console.log(`${ok ? 'ok' : 'FAIL'}: ${what}`);
  if (!ok)
    failed++;
};

// The share of the canvas's pixels that are not black, read in the animation frame after
// one the show drew in (before the drawing buffer is shown and cleared).
const litShare = () => page.evaluate(() => new Promise((done) => requestAnimationFrame(() => {
  const gl = document.getElementById('canvas');
  const c = document.createElement('canvas');
  c.width = 160;
  c.height = 120;
  const g = c.getContext('2d');
  g.drawImage(gl, 0, 0, c.width, c.height);
  const d = g.getImageData(0, 0, c.width, c.height).data;
  let lit = 0;
  for (let i = 0; i < d.length; i += 4)
    lit += d[i] + d[i + 1] + d[i + 2] > 30;
  done(lit / (c.width * c.height));
})));
const frames = () => page.evaluate(() => Module._tavio_web_frames_drawn());
const position = () => page.evaluate(() => Module._tavio_web_position());
const lose = () => page.evaluate(() => {
  window.loser = window.loser ||
      document.getElementById('canvas').getContext('webgl').getExtension('WEBGL_lose_context');
  window.loser.loseContext();
});
const restore = () => page.evaluate(() => window.loser.restoreContext());
async function framesGo(what) {
  const f = await frames();
  await page.waitForFunction((f) => Module._tavio_web_frames_drawn() >= f + 5, f,
                             {timeout: 20000}).catch(() => {});
  check(await frames() >= f + 5, what);
}

await page.goto(site.base + '?from=22&to=31&loop');
await page.waitForFunction(() => document.body.dataset.state === 'ready', null, {timeout: 60000});
await page.keyboard.press('Enter');
await framesGo('the tunnel is drawn');
const before = await litShare();
check(before > 0.1, `the tunnel fills ${(100 * before).toFixed(0)}% of the picture`);

await lose();
await page.waitForTimeout(300);
const [f0, p0] = [await frames(), await position()];
await page.waitForTimeout(1000);
const [f1, p1] = [await frames(), await position()];
check(f1 === f0, `lost: nothing is drawn (${f1 - f0} frames)`);
check(p1 - p0 > 0.2, `lost: the song plays on (${(p1 - p0).toFixed(2)} beats in 1 s)`);

await restore();
await framesGo('restored: the show draws on');
const after = await litShare();
check(after > 0.5 * before, `restored: the tunnel fills ${(100 * after).toFixed(0)}% of the picture ` +
      `(${(100 * before).toFixed(0)}% before)`);
check(await position() > p1, 'restored: the show goes on from where the song is');
check(!(await page.$('#graphics-lost')), 'restored quickly: no note about lost graphics');

await lose();
await page.waitForSelector('#graphics-lost', {timeout: 6000}).catch(() => {});
const note = await page.evaluate(() => {
  const n = document.getElementById('graphics-lost');
  return n && {text: n.textContent, href: n.querySelector('a').getAttribute('href'),
               lost: document.body.dataset.graphics};
});
const beat = await position();
check(note && /graphics were lost/.test(note.text) && note.lost === 'lost',
      'lost for 3 s: the page says that the graphics were lost');
const from = note && Number(new URLSearchParams(note.href.split('?')[1]).get('from'));
check(note && Math.abs(from - beat) < 1 && /to=31/.test(note.href) && /loop/.test(note.href),
      `lost for 3 s: the link reopens the show at this moment (${note && note.href}, beat ${beat.toFixed(2)})`);
await restore();
await framesGo('restored late: the show draws on');
check(!(await page.$('#graphics-lost')), 'restored late: the note is gone');
check(await litShare() > 0.5 * before, 'restored late: the tunnel is back');

check(problems.length === 0, 'no page errors' + (problems.length ? ': ' + problems.join('; ') : ''));
await context.close();
await site.stop();
rmSync(profile, {recursive: true, force: true});
process.exit(failed ? 1 : 0);
