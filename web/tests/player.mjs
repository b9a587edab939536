// The page as a player, in headless Chromium (the system's, driven by playwright-core),
// in one browser with a context for each profile:
//   a desktop: the controls show on a move and fade with the pointer; a click at a scene's
//     mark lands on that scene; the player's keys (K, M, 0-9, ?) and Tab through every
//     control, the controls never taking the show's keys; share's link starts where it
//     was copied; a ?t= past the end is explained; ?kiosk starts alone, shows no
//     controls and loops;
//   a phone (Pixel 5): a tap starts, a tap shows the controls, a double tap on the right
//     third goes to the next scene, and the page does not zoom;
//   a first visit: the preview tags and their poster; the service worker keeps the page,
//     which loads and plays again with the server stopped, and a new page replaces it.
//   node web/tests/player.mjs [BUILD-WEB-DIR]
import {devices} from 'playwright-core';
import {launchChromium, serveFolder} from '../static_site.mjs';
import {readFileSync} from 'node:fs';
import {join, resolve} from 'node:path';

const root = resolve(process.argv[2] || 'build-web');
const site = await serveFolder(root);
const base = site.base;
const browser = await launchChromium();
const desktop = await browser.newContext({viewport: {width: 1000, height: 600},
                                          deviceScaleFactor: 2});
await desktop.grantPermissions(['clipboard-read', 'clipboard-write'], {origin: base});
const phone = await browser.newContext({...devices['Pixel 5']});

let passed = 0, failed = 0;
async function check(name, context, body, {quiet = false} = {}) {
  const page = await context.newPage();
  const problems = [];
  page.on('console', (m) => { if (m.type() === 'error') problems.push('console: ' + m.text()); });
  page.on('pageerror', (e) => problems.push('page error: ' + e.message));
  if (!quiet)
    page.on('response', (r) => { if (r.status() >= 400) problems.push(`${r.status()} ${r.url()}`); });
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

function within(what, value, lo, hi) {
  if (!(value >= lo && value <= hi))
    throw new Error(`${what}: ${value}, expected ${lo} to ${hi}`);
}

const waitState = (page, s) =>
  page.waitForFunction((s) => document.body.dataset.state === s, s, {timeout: 30000, polling: 100});
const waitFor = (page, f, arg) => page.waitForFunction(f, arg, {timeout: 15000, polling: 50});
const controls = (page) => page.evaluate(() => document.body.dataset.controls);
const cursor = (page) => page.evaluate(() => getComputedStyle(document.getElementById('canvas')).cursor);
const beat = (page) => page.evaluate(() => playerBeat());  // the position heard
const scenes = (page) => page.evaluate(() => Module.UTF8ToString(Module._tavio_web_scenes()));
const label = (page, name) => page.getAttribute(`[data-control=${name}]`, 'aria-label');
const focused = (page) => page.evaluate(() => document.activeElement.id ||
  document.activeElement.getAttribute('aria-label') || document.activeElement.tagName);

// Waits up to 30 s for a new service worker to take over: only its cache is left and it is
// active. Returns {done, steps}: what the registration and the caches went through.
const takeover = (page) => page.evaluate(async () => {
  const steps = [], start = Date.now();
  for (const end = start + 30000; Date.now() < end;) {
    const registration = await navigator.serviceWorker.getRegistration();
    const names = (await caches.keys()).join();
    const step = ['installing', 'waiting', 'active'].map((k) =>
      k + ' ' + (registration[k] ? registration[k].state : '-')).join(', ') + '; caches ' + names;
    if (!steps.length || !steps[steps.length - 1].endsWith(step))
      steps.push(`${Date.now() - start} ms: ${step}`);
    if (names === 'tavio-renewed' && registration.active.state === 'activated')
      return {done: true, steps};
    await new Promise((ok) => setTimeout(ok, 50));
  }
  return {done: false, steps};
});

// Clicks a control as a person does: a move shows the bar, the pointer comes to rest on
// the control (the bar stays while hovered), then the click.
async function clickControl(page, selector) {
  const box = await page.locator(selector).boundingBox();
  const x = box.x + box.width / 2, y = box.y + box.height / 2;
  await page.mouse.move(x - 3, y);
  await page.mouse.move(x, y);
  await page.mouse.click(x, y);
}

// Loads the page and starts the show with a click; returns when the first frame is shown.
async function start(page, query = '') {
  await page.goto(base + query);
  await waitState(page, 'ready');
  await page.mouse.click(500, 300);
  await waitFor(page, () => window.tavio.firstFrameMs !== null);
}

await check('the controls show at the start and on a move, with the pointer, and fade after ' +
            'about 2.5 s', desktop, async (page) => {
  await start(page);
  expect('controls at the start', await controls(page), 'shown');
  expect('pointer at the start', await cursor(page), 'none');
  await waitFor(page, () => document.body.dataset.controls === 'hidden');
  expect('bar faded', await page.evaluate(() =>
    getComputedStyle(document.getElementById('player-bar')).pointerEvents), 'none');
  await page.mouse.move(400, 300);
  await page.mouse.move(420, 310);
  const moved = Date.now();
  expect('controls after a move', await controls(page), 'shown');
  expect('pointer after a move', await cursor(page), 'default');
  await waitFor(page, () => document.body.dataset.controls === 'hidden');
  within('seconds until they fade', (Date.now() - moved) / 1000, 2.2, 3.5);
  expect('pointer after the fade', await cursor(page), 'none');
});

await check('a click at a scene\'s mark lands on that scene; the keys stay with the show; ' +
            'K, M, 0-9 and ? work; Tab reaches every control', desktop, async (page) => {
  await start(page);
  const marked = Number(await page.getAttribute('.player-mark[data-name=faces]', 'data-beat'));
  expect('the faces\' mark', marked, 32);
  await clickControl(page, '.player-mark[data-name=faces]');
  await waitFor(page, () => Module._tavio_web_position() >= 32 &&
                            Module.UTF8ToString(Module._tavio_web_scenes()).includes('faces'));
  within('beat after the click', await beat(page), 32, 33);
  const where = await page.locator('.player-where').innerText();
  if (!/^1:0[12] \/ 2:20\s+beat 32 · the faces$/.test(where))
    throw new Error(`the bar says "${where}"`);

  // A click on a control leaves the focus, and so Space, with the show.
  await clickControl(page, '[data-control=mute]');
  expect('focus after a click on mute', await focused(page), 'canvas');
  expect('mute after a click', await label(page, 'mute'), 'Sound on (M)');
  await page.keyboard.press('Space');
  await waitFor(page, () => Module._tavio_web_paused() === 1 &&
    document.querySelector('[data-control=play]').getAttribute('aria-label') === 'Play (K)');
  await page.keyboard.press('k');
  await waitFor(page, () => Module._tavio_web_paused() === 0);
  await page.keyboard.press('m');
  expect('mute after M', await label(page, 'mute'), 'Mute (M)');
  await page.keyboard.press('5');  // half the show: beat 36.5
  await waitFor(page, () => Math.abs(Module._tavio_web_position() - 36.5) < 1);

  await page.keyboard.press('?');
  expect('help shown by ?', await page.locator('#player-help').isVisible(), true);
  const help = await page.locator('#player-help').innerText();
  for (const key of ['Space or K', 'M', '0 to 9', 'F or a double click'])
    if (!help.includes(key))
      throw new Error(`the help does not name ${key}: ${help}`);
  await page.keyboard.press('Escape');
  expect('help after Escape', await page.locator('#player-help').isVisible(), false);
  expect('state after Escape in the help', await page.evaluate(() => document.body.dataset.state),
         'running');

  await page.evaluate(() => document.getElementById('canvas').focus());
  const reached = [];
  for (let i = 0; i < 10; i++) {
    await page.keyboard.press('Tab');
    reached.push(await focused(page));
  }
  const every = ['Position in the show', 'Pause (K)', 'Mute (M)', 'Copy a link to this moment',
                 'Open a song text file', 'Edit the song (E)', 'Keys (?)', 'Full screen (F)'];
  for (const name of every)
    if (!reached.includes(name))
      throw new Error(`Tab does not reach "${name}": ${reached.join(', ')}`);
  expect('controls while a control has the focus', await controls(page), 'shown');
  // The focused control takes Space (a click) for itself, not the show as well.
  await page.locator('[data-control=mute]').focus();
  await page.keyboard.press('Space');
  expect('mute by Space on the button', await label(page, 'mute'), 'Sound on (M)');
  expect('not paused by the button\'s Space', await page.evaluate(() => Module._tavio_web_paused()), 0);
  await page.keyboard.press('Escape');
  expect('focus after Escape on a control', await focused(page), 'canvas');
  expect('state after Escape on a control', await page.evaluate(() => document.body.dataset.state),
         'running');
});

await check('share copies a link to this moment; opened, it starts within a beat of it',
  desktop, async (page) => {
    await start(page, '?from=40');
    await page.waitForTimeout(1500);
    await clickControl(page, '[data-control=share]');
    const copiedAt = await beat(page);
    await waitFor(page, () => document.getElementById('player-toast').textContent.includes('copied'));
    const link = await page.evaluate(() => navigator.clipboard.readText());
    if (!new RegExp('^' + base.replace(/[.]/g, '\\.') + '\\?t=\\d+$').test(link))
      throw new Error(`the link copied is ${link}`);
    const other = await desktop.newPage();
    await other.goto(link);
    await waitState(other, 'ready');
    await other.mouse.click(500, 300);
    // Where it starts: its first frame, drawn once the sound worker is there.
    await waitFor(other, () => window.tavio.firstFrameMs !== null);
    const started = await beat(other);
    await other.close();
    within(`beat where ${link} starts (copied at ${copiedAt.toFixed(2)})`, started - copiedAt, -1, 1);
  });

await check('?t= past the show\'s end is explained', desktop, async (page) => {
  await page.goto(base + '?t=2m30s');
  await waitState(page, 'failed');
  const text = await page.locator('#problem').innerText();
  if (!/t needs a time from 0 to 2:18 \(138 seconds\), not '2m30s'/.test(text))
    throw new Error(`the page says "${text}"`);
});

await check('?kiosk starts without a gesture, shows no controls and loops', desktop, async (page) => {
  await page.goto(base + '?kiosk&from=72');
  await waitState(page, 'running');
  expect('prompt', await page.locator('#prompt').isVisible(), false);
  await page.mouse.move(400, 300);
  await page.mouse.move(420, 320);
  expect('controls after a move', await page.locator('#player-bar').isVisible(), false);
  expect('pointer after a move', await cursor(page), 'none');
  await waitFor(page, () => Module._tavio_web_position() > 72.7);
  await waitFor(page, () => Module._tavio_web_position() < 72.5);  // back at from after 73
  expect('state after the loop', await page.evaluate(() => document.body.dataset.state), 'running');
});

await check('on a phone: a tap starts, a tap shows the controls, a double tap on the right ' +
            'third goes to the next scene, and the page does not zoom', phone, async (page) => {
  await page.goto(base);
  await waitState(page, 'ready');
  const {width, height} = page.viewportSize();
  await page.touchscreen.tap(width / 2, height / 2);
  await waitState(page, 'running');
  await waitFor(page, () => document.body.dataset.controls === 'hidden');
  await page.touchscreen.tap(width / 2, height / 3);
  await waitFor(page, () => document.body.dataset.controls === 'shown');
  await page.touchscreen.tap(width / 2, height / 3);
  await waitFor(page, () => document.body.dataset.controls === 'hidden');
  await page.touchscreen.tap(width * 0.85, height / 3);
  await page.touchscreen.tap(width * 0.85, height / 3);
  await waitFor(page, () => Module._tavio_web_position() >= 8);
  within('beat after a double tap on the right', await beat(page), 8, 9);
  expect('scenes', await scenes(page), 'ball+parade');
  // (headless Chromium's taps do not zoom a page at all: the property that stops a real
  // phone's double-tap zoom is checked too)
  expect('zoom', await page.evaluate(() => [window.visualViewport.scale,
    getComputedStyle(document.getElementById('canvas')).touchAction]), [1, 'manipulation']);
  expect('full screen', await page.evaluate(() => document.fullscreenElement), null);
});

// A context of its own: a first visit, then the same site with its server stopped, then
// with a new version of the page.
const visitor = await browser.newContext({viewport: {width: 800, height: 600}});
await check('the preview tags name the poster, a 1200x630 PNG that is not black; the ' +
            'manifest\'s icons load', visitor, async (page) => {
  await page.goto(base);
  await waitState(page, 'ready');
  const tags = await page.evaluate(() => Object.fromEntries(
    [...document.querySelectorAll('meta[property^="og:"], meta[name^="twitter:"]')]
      .map((m) => [m.getAttribute('property') || m.name, m.content])));
  for (const name of ['og:title', 'og:description', 'og:image', 'twitter:card', 'twitter:image'])
    if (!tags[name])
      throw new Error(`no ${name}: ${JSON.stringify(tags)}`);
  expect('twitter:card', tags['twitter:card'], 'summary_large_image');
  const png = readFileSync(join(root, tags['og:image']));
  expect('PNG signature', png.subarray(0, 8).toString('hex'), '89504e470d0a1a0a');
  expect('poster size', [png.readUInt32BE(16), png.readUInt32BE(20)], [1200, 630]);
  const look = await page.evaluate(async (src) => {
    const image = await createImageBitmap(await (await fetch(src)).blob());
    const c = new OffscreenCanvas(image.width, image.height).getContext('2d');
    c.drawImage(image, 0, 0);
    const d = c.getImageData(0, 0, image.width, image.height).data;
    let sum = 0, lit = 0;
    for (let i = 0; i < d.length; i += 4) {
      const v = (d[i] + d[i + 1] + d[i + 2]) / 3;
      sum += v;
      lit += v > 40;
    }
    return {mean: sum / (d.length / 4), lit: lit / (d.length / 4)};
  }, tags['og:image']);
  within('poster mean level', look.mean, 30, 255);
  within('share of the poster that is lit', look.lit, 0.3, 1);
  const manifest = await page.evaluate(async () => {
    const m = await (await fetch(document.querySelector('link[rel=manifest]').href)).json();
    const sizes = [];
    for (const icon of m.icons) {
      const image = await createImageBitmap(await (await fetch(icon.src)).blob());
      sizes.push(icon.sizes + ':' + image.width + 'x' + image.height);
    }
    return {display: m.display, orientation: m.orientation, sizes};
  });
  expect('manifest', manifest, {display: 'fullscreen', orientation: 'landscape',
                                sizes: ['192x192:192x192', '512x512:512x512']});
});

await check('the service worker keeps the page: with the server stopped it loads and plays; ' +
            'a new page replaces what it kept', visitor, async (page) => {
  await page.goto(base);
  await waitState(page, 'ready');
  await page.evaluate(() => navigator.serviceWorker.ready);
  await waitFor(page, () => navigator.serviceWorker.controller !== null);
  const kept = await page.evaluate(async () => {
    const names = await caches.keys();
    const cache = await caches.open(names[0]);
    return {names, files: (await cache.keys()).map((r) => new URL(r.url).pathname).sort()};
  });
  expect('caches', kept.names.length, 1);
  const list = readFileSync(join(root, 'sw.js'), 'utf8');
  for (const file of kept.files)
    if (!list.includes(`'${file.slice(1)}'`))
      throw new Error(`${file} is kept but not listed`);
  within('files kept', kept.files.length, 9, 100);

  await site.stop();
  const offline = await visitor.newPage();
  try {
    await offline.goto(base + '?t=30');
    await waitState(offline, 'ready');
    await offline.mouse.click(400, 300);
    await offline.waitForTimeout(1000);
    within('beat playing offline', await beat(offline), 15, 17);
  } finally {
    await offline.close();
  }

  // The same site, a new page: another index.html, and so another version of the worker.
  const asked = [];  // what the new site was asked for, and when: said if the takeover fails
  const renewed = await serveFolder(root, {port: site.port, seen: (path) => asked.push([path, Date.now()]),
                                           change: (name, body) => {
    if (name === 'index.html')
      return Buffer.from(body.toString().replace('<title>Tavio</title>', '<title>Tavio 2</title>'));
    if (name === 'sw.js')
      return Buffer.from(body.toString().replace(/const VERSION = '[^']*'/, "const VERSION = 'renewed'"));
    return body;
  }});
  try {
    // Still the page kept. Once it is ready it registers its worker, and the browser finds
    // the new one: a loaded machine takes seconds for each step, so the wait starts there.
    // A browser may also leave a visit's update unfinished (seen once on a build machine:
    // the old cache still kept 30 s on); a visitor's next visit starts it again, so the
    // check allows one more visit, and says what the first one went through.
    const since = Date.now();
    const seen = () => '\nasked of the new site since the load (ms): ' +
                       asked.map(([path, at]) => `${path} ${at - since}`).join(', ');
    await page.goto(base);
    await waitState(page, 'ready');
    let visit = await takeover(page);
    if (!visit.done) {
      console.log('note: the first visit left the new worker\'s takeover unfinished:\n' +
                  visit.steps.join('\n') + seen());
      await page.reload();
      await waitState(page, 'ready');
      visit = await takeover(page);
    }
    if (!visit.done)
      throw new Error('the new worker did not take over:\n' + visit.steps.join('\n') + seen());
    await page.goto(base);
    await waitState(page, 'ready');
    expect('title of the new page', await page.title(), 'Tavio 2');
  } finally {
    await renewed.stop();
  }
}, {quiet: true});

await visitor.close();
await browser.close();
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
