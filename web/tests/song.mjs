// The page's songs in headless Chromium (web/song.js): the editor opens with the built-in
// song's text byte for byte, beside the show or as a sheet on a phone, keeps the show's
// keys away from the text, hands Ctrl+Enter's text over, marks an error at its line,
// downloads, and offers the last edit on the next visit; a dropped file, Open song,
// ?song=URL and a #song= link each hand the right text over, and what cannot be read is
// explained; the browser's link codec and tavio-song's agree both ways.
// The songs reach the page through applySong, a stub for now: the tests read its calls.
//   node web/tests/song.mjs BUILD-WEB-DIR SOURCE-DIR TAVIO-SONG
import {chromium, devices} from 'playwright-core';
import {spawnSync} from 'node:child_process';
import {createServer} from 'node:http';
import {mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {extname, join, resolve} from 'node:path';

const [rootArg, sourceArg, tavioSong] = process.argv.slice(2);
const root = resolve(rootArg), source = resolve(sourceArg);
const songsDir = join(source, 'tests/fuzz/seeds/song');
const types = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
               '.css': 'text/css', '.txt': 'text/plain'};
const builtin = readFileSync(join(source, 'data/piisi.txt'), 'utf8');
const commands = readFileSync(join(songsDir, 'commands.txt'), 'utf8');

// The page's folder at /, the test songs at /songs/.
const server = createServer((req, res) => {
  const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
  const [dir, rest] = path.startsWith('/songs/') ? [songsDir, path.slice(7)] : [root, path];
  const file = join(dir, rest === '/' ? 'index.html' : rest);
  let body;
  try {
    if (!file.startsWith(dir + '/'))
      throw new Error('outside');
    body = readFileSync(file);
  } catch {
    res.writeHead(404, 'Not Found').end('not found');
    return;
  }
  res.writeHead(200, {'Content-Type': types[extname(file)] || 'application/octet-stream'});
  res.end(body);
});
await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
const base = `http://127.0.0.1:${server.address().port}/`;

const profile = mkdtempSync(join(tmpdir(), 'tavio-chromium-'));
const context = await chromium.launchPersistentContext(profile, {
  executablePath: '/usr/bin/chromium',
  headless: false,  // the flag below chooses Chromium's own headless mode
  args: ['--headless=new', '--no-sandbox', '--use-angle=swiftshader',
         '--enable-unsafe-swiftshader', '--autoplay-policy=no-user-gesture-required',
         '--disable-background-networking', '--disable-component-update', '--disable-sync',
         '--no-first-run'],
  viewport: {width: 1000, height: 600},
  acceptDownloads: true,
});

// tavio-song ARGS: {status, out, err}.
function song(...args) {
  const r = spawnSync(tavioSong, args, {encoding: 'utf8'});
  return {status: r.status, out: r.stdout.trim(), err: r.stderr.trim()};
}

let passed = 0, failed = 0;
// Runs a check in a fresh page; `allowed` lists the failed requests it expects.
async function check(name, body, {allowed = [], on = context} = {}) {
  const page = await on.newPage();
  const problems = [];
  page.on('console', (m) => {
    // (a failed request the check expects is also said on the console)
    const expected = allowed.length && m.text().startsWith('Failed to load resource');
    if (m.type() === 'error' && !expected)
      problems.push('console: ' + m.text());
  });
  page.on('pageerror', (e) => problems.push('page error: ' + e.message));
  page.on('response', (r) => {
    if (r.status() >= 400 && !allowed.some((a) => r.url().endsWith(a)))
      problems.push(`${r.status()} ${r.url()}`);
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

const waitState = (page, s) =>
  page.waitForFunction((s) => document.body.dataset.state === s, s, {timeout: 30000, polling: 100});
const applied = (page) => page.evaluate(() => window.tavioSong.song.applied);
// Waits for the n-th song handed over and returns it.
async function nthApplied(page, n) {
  await page.waitForFunction((n) => window.tavioSong.song.applied.length >= n, n,
                             {timeout: 10000, polling: 50});
  return (await applied(page))[n - 1];
}
const noteText = (page) =>
  page.waitForSelector('#song-note.song-error', {timeout: 10000}).then((n) => n.innerText());
const songFrame = (page) => page.evaluate(() => Module._tavio_web_song_frame());

await check('the editor: the built-in text byte for byte, beside the show; a space types a ' +
            'space; Ctrl+Enter hands the text over; an error marked at its line; Escape ' +
            'closes it and the show plays on; Download; the last edit offered next time',
  async (page) => {
    await page.goto(base);
    await waitState(page, 'ready');
    await page.mouse.click(500, 300);
    await waitState(page, 'running');
    const wide = await page.evaluate(() => document.getElementById('canvas').width);
    await page.keyboard.press('e');
    expect('state after E', await page.evaluate(() => document.body.dataset.state), 'running');
    const text = page.locator('#song-text');
    await page.waitForFunction(() => document.getElementById('song-text').value !== '');
    expect('the editor holds the built-in song', await text.inputValue() === builtin, true);
    expect('focus', await page.evaluate(() => document.activeElement.id), 'song-text');
    const lines = await page.evaluate(() => document.querySelector('#song-gutter pre').dataset.lines);
    expect('line numbers', Number(lines), builtin.split('\n').length);
    // Beside the show: the panel at the right, the canvas narrower and clear of it.
    const place = await page.evaluate(() => ({
      panel: document.getElementById('song-editor').getBoundingClientRect().left,
      right: document.getElementById('canvas').getBoundingClientRect().right,
      width: document.getElementById('canvas').width}));
    if (!(place.panel > 300 && place.right <= place.panel + 0.5 && place.width < wide))
      throw new Error('the show is not beside the editor: ' + JSON.stringify(place));

    // A space in the text is a space, and the show plays on.
    await page.keyboard.press('Control+Home');
    await page.keyboard.type('# my remix ');  // three spaces: any one leaked would leave it paused
    const f1 = await songFrame(page);
    await page.waitForTimeout(400);
    if (!(await songFrame(page) > f1))
      throw new Error('the song stood still while typing: a space paused the show');
    const edited = '# my remix ' + builtin;
    expect('typed text', await text.inputValue() === edited, true);

    await page.keyboard.press('Control+Enter');
    expect('handed over on Ctrl+Enter', await nthApplied(page, 1) ,
           {text: edited, name: 'piisi.txt'});
    await page.evaluate(() => { window.tavioSong.song.stubError = "piisi.txt:3: 'vol' without an argument"; });
    await page.click('#song-play');
    await nthApplied(page, 2);
    await page.waitForSelector('#song-message:not(.hidden)');
    expect('the error in words', await page.locator('#song-message').innerText(),
           "Line 3: 'vol' without an argument. The song before plays on.");
    expect('the line marked', await page.evaluate(() => {
      const m = document.getElementById('song-marker');
      return [m.classList.contains('hidden'), m.dataset.line, parseFloat(m.style.top)];
    }), [false, '3', 6 + 2 * 18]);

    const [file] = await Promise.all([page.waitForEvent('download'), page.click('#song-download')]);
    expect('download name', file.suggestedFilename(), 'piisi.txt');
    expect('download text', readFileSync(await file.path(), 'utf8') === edited, true);

    await page.focus('#song-text');
    await page.keyboard.press('Escape');
    expect('editor closed', await page.locator('#song-editor').isVisible(), false);
    expect('state after Escape in the text', await page.evaluate(() => document.body.dataset.state),
           'running');
    expect('canvas back', await page.evaluate(() => document.getElementById('canvas').width), wide);

    // The next visit offers the last edit and applies nothing by itself.
    await page.goto(base);
    await waitState(page, 'ready');
    await page.click('#song-last');
    expect('the last edit in the editor', await text.inputValue() === edited, true);
    expect('nothing applied', (await applied(page)).length, 0);
  });

const phoneProfile = mkdtempSync(join(tmpdir(), 'tavio-phone-'));
const phone = await chromium.launchPersistentContext(phoneProfile, {
  executablePath: '/usr/bin/chromium', headless: false,
  args: ['--headless=new', '--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
         '--autoplay-policy=no-user-gesture-required'],
  ...devices['Pixel 5']});
await check('on a phone the editor is a sheet over the lower half, the show above it',
  async (page) => {
    await page.goto(base);
    await waitState(page, 'ready');
    await page.mouse.click(200, 200);
    await waitState(page, 'running');
    await page.click('#song-edit');
    const box = await page.evaluate(() => {
      const e = document.getElementById('song-editor').getBoundingClientRect();
      const c = document.getElementById('canvas').getBoundingClientRect();
      return {top: e.top, width: e.width, canvasBottom: c.bottom, inner: innerHeight,
              innerW: innerWidth};
    });
    if (!(Math.abs(box.top - box.inner / 2) < 2 && box.width === box.innerW &&
          box.canvasBottom <= box.top + 0.5))
      throw new Error('not a sheet over the lower half below the show: ' + JSON.stringify(box));
  }, {on: phone});
await phone.close();
rmSync(phoneProfile, {recursive: true, force: true});

await check('a dropped file and Open song hand their text over, named after the file',
  async (page) => {
    await page.goto(base);
    await waitState(page, 'ready');
    const drop = await page.evaluateHandle((text) => {
      const d = new DataTransfer();
      d.items.add(new File([text], 'dropped.txt', {type: 'text/plain'}));
      return d;
    }, commands);
    for (const type of ['dragenter', 'dragover', 'drop'])
      await page.dispatchEvent('body', type, {dataTransfer: drop});
    expect('dropped', await nthApplied(page, 1), {text: commands, name: 'dropped.txt'});
    await page.setInputFiles('#song-file', join(songsDir, 'commands.txt'));
    expect('opened', await nthApplied(page, 2), {text: commands, name: 'commands.txt'});
    expect('the editor holds it', await page.locator('#song-text').inputValue() === commands, true);
  });

await check('?song=URL hands the text over, named after the URL; a fetch that fails says ' +
            'which URL and why',
  async (page) => {
    await page.goto(base + '?song=songs/commands.txt');
    expect('?song=', await nthApplied(page, 1), {text: commands, name: 'commands.txt'});
    await page.goto(base + '?song=songs/missing.txt');
    expect('the failed fetch', await noteText(page),
           base + 'songs/missing.txt: cannot fetch: HTTP 404 Not Found');
    expect('nothing applied', (await applied(page)).length, 0);
  }, {allowed: ['/songs/missing.txt']});

await check("#song= hands the song over as 'link'; the link of the song that plays opens to " +
            'the same song; a damaged link is explained',
  async (page) => {
    const link = song(join(songsDir, 'commands.txt'), '--link').out;
    await page.goto(base + '?from=2' + link);
    expect('#song=', await nthApplied(page, 1), {text: commands, name: 'link'});
    const made = await page.evaluate(() => window.tavioSong.link());
    if (!made.url.startsWith(base + '?from=2#song='))
      throw new Error('the link lost the page or its parameters: ' + made.url);
    await page.goto('about:blank');
    await page.goto(made.url);
    expect('the link made opens to the same song', await nthApplied(page, 1),
           {text: commands, name: 'link'});
    await page.goto(base + '#song=q1Yq!y0');
    expect('the damaged link explained', await noteText(page),
           "This link's song cannot be read: link: the song data is damaged: '!' at character " +
           '5 after #song= is not base64url (A-Z, a-z, 0-9, - and _) (the link may have been ' +
           'cut or changed on its way)');
  });

await check("the browser's link codec and tavio-song's agree both ways, and refuse the same " +
            'damaged DEFLATE data with the same line',
  async (page) => {
    await page.goto(base);
    await waitState(page, 'ready');
    for (const text of [builtin, commands]) {
      const file = text === builtin ? [] : [join(songsDir, 'commands.txt')];
      const desktop = song(...file, '--link').out;
      const here = await page.evaluate(async ([link, text]) => {
        const c = await import('./song-link.js');
        return {read: c.songText(await c.readLink(link)) === text,
                made: await c.makeLink(c.songBytes(text))};
      }, [desktop, text]);
      expect("the desktop's link read in the page", here.read, true);
      expect("the page's link read by tavio-song", song(here.made, '--link').out, desktop);
    }
    const good = song(join(songsDir, 'commands.txt'), '--link').out;
    for (const bad of [good.slice(0, 200), good + 'AAAA', '#song=____']) {
      const said = await page.evaluate((link) => import('./song-link.js').then(
          (c) => c.readLink(link).then(() => 'read', (e) => e.message)), bad);
      expect(`the page on ${bad.slice(-12)}`, said, song(bad).err);
    }
  });

await context.close();
server.close();
rmSync(profile, {recursive: true, force: true});
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
