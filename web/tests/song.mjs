// The page's songs in headless Chromium (web/song.js, through the sound worker): a song
// from ?song=URL, a #song= link or a dropped file records as tavio-song renders it; a song
// with a mistake is said as tavio-song says it, on the start screen, which offers the
// built-in song; the editor opens with the built-in song's text byte for byte, beside the
// show or as a sheet on a phone, keeps the show's keys away from the text, and its
// Ctrl+Enter is heard as the new song from the same beat (the listener's tap); an error is
// marked at its line and the song before plays on; Download; the last edit offered on
// the next visit; Share's link carries the song and opened plays it, says when it is long
// and when the browser cannot compress; the browser's link codec and tavio-song's agree.
//   node web/tests/song.mjs BUILD-WEB-DIR SOURCE-DIR TAVIO-SONG
import {devices} from 'playwright-core';
import {spawnSync} from 'node:child_process';
import {launchChromium, serveFolder} from '../static_site.mjs';
import {mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {compare, find, listener, RATE, tapFrame, wavSamples} from './tap.mjs';
import {tmpdir} from 'node:os';
import {join, resolve} from 'node:path';

const [rootArg, sourceArg, tavioSongArg] = process.argv.slice(2);
const tavioSong = resolve(tavioSongArg);
const root = resolve(rootArg), source = resolve(sourceArg);
const songsDir = join(source, 'tests/fuzz/seeds/song');
const builtin = readFileSync(join(source, 'data/piisi.txt'), 'utf8');
const commands = readFileSync(join(songsDir, 'commands.txt'), 'utf8');

// The page's folder at /, the test songs at /songs/.
const site = await serveFolder(root, {folders: {'/songs/': songsDir}});
const base = site.base;
const browser = await launchChromium();
const context = await browser.newContext({viewport: {width: 1000, height: 600},
                                          acceptDownloads: true});
await context.grantPermissions(['clipboard-read', 'clipboard-write']);
const work = mkdtempSync(join(tmpdir(), 'tavio-songs-'));

// tavio-song ARGS: {status, out, err}.
function song(...args) {
  const r = spawnSync(tavioSong, args, {encoding: 'utf8'});
  return {status: r.status, out: r.stdout.trim(), err: r.stderr.trim()};
}

let passed = 0, failed = 0;
// Runs a check in a fresh page; `allowed` lists the failed requests it expects.
// A check whose recording differs after underruns (a worker starved by a busy machine, as
// the count says) is run again, up to twice, and it is said so.
async function check(name, body, options = {}, attempt = 0) {
  if (process.env.ONLY && !name.includes(process.env.ONLY))
    return;
  const {allowed = [], on = context} = options;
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
    if (/underruns: [1-9]/.test(e.message) && attempt < 2) {
      console.log(`  ${name}: ${e.message}; again`);
      await page.close();
      return check(name, body, options, attempt + 1);
    }
    console.log(`FAIL: ${name}\n${e.message}`);
    failed++;
  } finally {
    if (!page.isClosed())
      await page.close();
  }
}

function expect(what, value, wanted) {
  if (JSON.stringify(value) !== JSON.stringify(wanted))
    throw new Error(`${what}: ${JSON.stringify(value)}, expected ${JSON.stringify(wanted)}`);
}

const waitState = (page, s) =>
  page.waitForFunction((s) => document.body.dataset.state === s, s, {timeout: 30000, polling: 100});
const playing = (page) => page.evaluate(() => window.tavioSong.song);
// Waits for the song that plays to be the one named `name`.
const waitSong = (page, name) => page.waitForFunction(
    (name) => window.tavioSong.song.name === name, name, {timeout: 20000, polling: 50});
const noteText = (page) =>
  page.waitForSelector('#song-note.song-error', {timeout: 10000}).then((n) => n.innerText());
const refusedText = (page) =>
  page.waitForSelector('#song-refused p', {timeout: 20000}).then((n) => n.innerText());
const songFrame = (page) => page.evaluate(() => Module._tavio_web_song_frame());
// Whether the song moves on from where it is within `ms` (a loaded machine can hold the
// page's sound back for a while; a paused show never moves).
const songMovesOn = async (page, ms = 3000) => {
  const from = await songFrame(page);
  return page.waitForFunction((f) => Module._tavio_web_song_frame() > f, from, {timeout: ms})
      .then(() => true, () => false);
};

// tavio-song's render of a song text (the file written in the work folder), at least
// `seconds` long: the WAV's sample bytes.
function render(text, name, seconds = 3) {
  const file = join(work, name);
  writeFileSync(file, text);
  const r = spawnSync(tavioSong, [file, '-o', file + '.wav', '--min-frames',
                                  String(Math.ceil(seconds * RATE))]);
  if (r.status !== 0)
    throw new Error('tavio-song cannot render ' + name + ': ' + r.stderr);
  return file + '.wav';
}

// The page's ?record= recording (after the start), against the render from song frame
// `from` on.
async function recorded(page, wav, from = 0) {
  await page.waitForFunction(() => window.tavioRecording, null, {timeout: 30000});
  const got = Buffer.from(await page.evaluate(() => {
    let text = '';
    for (let i = 0; i < window.tavioRecording.length; i += 0x8000)
      text += String.fromCharCode(...window.tavioRecording.subarray(i, i + 0x8000));
    return btoa(text);
  }), 'base64');
  const want = readFileSync(wav).subarray(44 + 4 * from, 44 + 4 * from + got.length - 44);
  let i = 44;
  while (i < got.length && got[i] === want[i - 44])
    i++;
  if (i !== got.length || want.length !== got.length - 44)
    throw new Error(`the recording differs from the render from song frame ${(i - 44) >> 2} on` +
                    ` (underruns: ${await page.evaluate(() => tavioSound.underruns())})`);
}
const commandsWav = render(commands, 'commands.txt');

// The editor's Ctrl+Enter during the show, heard through the listener's tap: after the key
// the tap hears the edited song's render from the beat where the song was (the move the
// page makes for it), block for block.
const listen = listener(browser, base);
async function editHeard(text, name, from = 20, seconds = 5) {
  const wav = wavSamples(render(text, name, 200));
  let beatAtKey = 0;
  const got = await listen('?from=' + from, {seconds, size: [640, 400], act: async (page) => {
    await page.waitForTimeout(1000);
    await page.keyboard.press('e');
    await page.waitForFunction(() => document.getElementById('song-text').value !== '');
    await page.locator('#song-text').fill(text);
    beatAtKey = await page.evaluate(() => heardBeat());
    await page.keyboard.press('Control+Enter');
  }});
  const key = tapFrame(got, got.keys[got.keys.length - 1]);
  const [target] = got.moves[got.moves.length - 1] || [-1];
  const n = got.samples.length >> 1;
  const at = target < 0 ? -1 : find(got.samples, key, n, wav, target);
  const rest = at < 0 ? null : compare({samples: got.samples.subarray(2 * at)}, wav, target);
  return {got, key, target, at, rest, beatAtKey};
}

// Figures only (bench/web_remix): the time from Ctrl+Enter to the new song heard, for an
// edit of the built-in song and for a song of 30 instruments at the length limit.
if (process.argv.includes('--edit-figures')) {
  const long = ['bpm: 125'];
  for (let i = 0; i < 30; i++)  // 1000 + 1000 + 4190000 + 2303 + 1 frames: the limit
    long.push(`i${i}: ${['sini', 'saha', 'kantti', 'kohina'][i % 4]}, 1000, 1000, 4190000, 2303, ${i}`);
  long.push('p1: c4, 0, 0, 0, e4, 0, 0, 0');
  for (let t = 1; t < 30; t++)
    long.push(`t${t}: p1, loop`);
  for (const [what, text, name] of [['an edit of the built-in song (bpm 131)',
                                     builtin.replace('bpm: 125', 'bpm: 131'), 'faster.txt'],
                                    ['30 instruments at the length limit', long.join('\n') + '\n',
                                     'long.txt']]) {
    const r = await editHeard(text, name, 20, 12);
    console.log(`${what}: ` + (r.at < 0 ? 'the new song was not heard' :
                `key to the new song heard ${((r.at - r.key) / RATE * 1000).toFixed(0)} ms` +
                (r.rest ? `, then ${r.rest.differ} of ${r.rest.blocks} blocks differ` : '')));
  }
  await browser.close();
  await site.stop();
  rmSync(work, {recursive: true, force: true});
  process.exit(0);
}


await check('the editor: the built-in text byte for byte, beside the show; a space types a ' +
            'space; Ctrl+Enter hands the text over; an error marked at its line; Escape ' +
            'closes it and the show plays on; Download; the last edit offered next time, even one ' +
            'typed just before leaving',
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
    await page.keyboard.press('Enter');
    if (!(await songMovesOn(page)))
      throw new Error('the song stood still while typing: a space paused the show');
    const edited = '# my remix \n' + builtin;
    const typed = await text.inputValue();
    if (typed !== edited)
      throw new Error('typed text: ' + JSON.stringify(typed.slice(0, 40)));

    await page.keyboard.press('Control+Enter');
    await page.waitForFunction((t) => window.tavioSong.song.text === t, edited, {timeout: 20000})
        .catch(async (e) => {
          throw new Error(e.message + ' ' + JSON.stringify(await page.evaluate(() => [
            document.getElementById('song-note').textContent, window.tavioSong.song.name])));
        });
    const bad = 'bpm:125\ni1:saha,1,2,3,4,0\np1:c5,vol\nt1:p1\n';
    await text.fill(bad);
    await page.click('#song-play');
    await page.waitForSelector('#song-message:not(.hidden)', {timeout: 20000});
    expect('the error in words', await page.locator('#song-message').innerText(),
           "Line 3: 'vol' without an argument. The song before plays on.");
    expect('the line marked', await page.evaluate(() => {
      const m = document.getElementById('song-marker');
      return [m.classList.contains('hidden'), m.dataset.line, parseFloat(m.style.top)];
    }), [false, '3', 6 + 2 * 18]);
    expect('the song before plays on', (await playing(page)).text === edited, true);
    if (!(await songMovesOn(page)))
      throw new Error('the song stood still after a refused edit');

    const [file] = await Promise.all([page.waitForEvent('download'), page.click('#song-download')]);
    expect('download name', file.suggestedFilename(), 'piisi.txt');
    expect('download text', readFileSync(await file.path(), 'utf8'), bad);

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
    expect('the last edit in the editor', await text.inputValue(), bad);
    expect('nothing applied', (await playing(page)).text, null);
    expect('state after the last edit is opened', await page.evaluate(() => document.body.dataset.state),
           'ready');

    // A key typed just before the page is left is kept too.
    await text.press('Control+End');
    await page.keyboard.type('x');
    await page.goto(base);
    await waitState(page, 'ready');
    await page.click('#song-last');
    expect('the edit typed just before leaving', await text.inputValue(), bad + 'x');
  });

const phone = await browser.newContext(devices['Pixel 5']);
await check('on a phone the editor is a sheet over the lower half, the show above it',
  async (page) => {
    await page.goto(base);
    await waitState(page, 'ready');
    await page.mouse.click(200, 200);
    await waitState(page, 'running');
    // A tap shows the bar (or hides it, were it shown), and it fades 2.5 s later: on a busy
    // machine the click may come too late, so the tap and the click are tried again.
    for (let attempt = 1; ; attempt++) {
      await page.touchscreen.tap(200, 200);
      const shown = await page.waitForFunction(() => document.body.dataset.controls === 'shown',
                                               null, {timeout: 3000}).then(() => true, () => false);
      if (shown && await page.click('[data-control=song-edit]', {timeout: 2000})
                             .then(() => true, () => false))
        break;
      if (attempt === 3)
        throw new Error('the bar that a tap shows never took the click on Edit');
    }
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

await check('a file dropped before the start records as tavio-song renders it; Open song ' +
            'plays a file named after it', async (page) => {
    await page.goto(base + '?record=2');
    await waitState(page, 'ready');
    const drop = await page.evaluateHandle((text) => {
      const d = new DataTransfer();
      d.items.add(new File([text], 'dropped.txt', {type: 'text/plain'}));
      return d;
    }, commands);
    for (const type of ['dragenter', 'dragover', 'drop'])
      await page.dispatchEvent('body', type, {dataTransfer: drop});
    await page.keyboard.press('Enter');  // (the start waits for the song)
    await recorded(page, commandsWav);
    expect('dropped', await playing(page), {name: 'dropped.txt', text: commands});
    await page.setInputFiles('#song-file', join(songsDir, 'short-instruments.txt'));
    await waitSong(page, 'short-instruments.txt');
    expect('the editor holds it', await page.locator('#song-text').inputValue() ===
           readFileSync(join(songsDir, 'short-instruments.txt'), 'utf8'), true);
  });

await check('?song=URL records as tavio-song renders it; a fetch that fails says which URL ' +
            'and why; a song with a mistake is said as tavio-song says it, and the built-in ' +
            'song is offered', async (page) => {
    await page.goto(base + '?song=songs/commands.txt&record=2');
    await waitState(page, 'ready');
    expect('?song= before the start', await playing(page), {name: 'commands.txt', text: commands});
    await page.keyboard.press('Enter');
    await recorded(page, commandsWav);
    await page.goto(base + '?song=songs/missing.txt');
    expect('the failed fetch', await refusedText(page),
           base + 'songs/missing.txt: cannot fetch: HTTP 404 Not Found');
    await page.goto(base + '?song=songs/refused.txt');
    const said = spawnSync(tavioSong, ['refused.txt'], {cwd: songsDir, encoding: 'utf8'}).stderr.trim();
    expect('the mistake', await refusedText(page), said + ' (the song before plays on)');
    await waitState(page, 'ready');
    await page.click('#song-builtin');
    await waitState(page, 'running');
    expect('the built-in song plays', (await playing(page)).text, null);
  }, {allowed: ['/songs/missing.txt']});

await check('a #song= link records as tavio-song renders it; the link of the song that ' +
            'plays opens to the same song; a damaged link is explained', async (page) => {
    const link = song(join(songsDir, 'commands.txt'), '--link').out;
    await page.goto(base + '?record=2' + link);
    await waitState(page, 'ready');
    expect('#song=', await playing(page), {name: 'link', text: commands});
    await page.keyboard.press('Enter');
    await recorded(page, commandsWav);
    const made = await page.evaluate(() => window.tavioSong.link());
    if (!/^[^#]*\?t=\d+#song=/.test(made.url) || !made.url.startsWith(base))
      throw new Error('the link lost the page or its moment: ' + made.url);
    await page.goto('about:blank');
    await page.goto(made.url);
    await waitState(page, 'ready');
    expect('the link made opens to the same song', await playing(page),
           {name: 'link', text: commands});
    await page.goto(base + '#song=q1Yq!y0');
    expect('the damaged link explained', await refusedText(page),
           "This link's song cannot be read: link: the song data is damaged: '!' at character " +
           '5 after #song= is not base64url (A-Z, a-z, 0-9, - and _) (the link may have been ' +
           'cut or changed on its way)');
  });

// Share from the player, as a person clicks it: {link, toast}.
async function share(page) {
  await page.mouse.move(500, 300);
  await page.mouse.move(501, 300);
  await page.locator('[data-control=share]').hover();
  await page.click('[data-control=share]');
  await page.waitForFunction(() => /copied/.test(document.getElementById('player-toast').textContent),
                             null, {timeout: 10000});
  const got = {link: await page.evaluate(() => navigator.clipboard.readText()),
               toast: await page.locator('#player-toast').innerText()};
  await page.evaluate(() => navigator.clipboard.writeText(''));
  await page.evaluate(() => document.getElementById('player-toast').replaceChildren());
  return got;
}

await check("Share's link carries the song and ?t=; opened in a new page it plays that song " +
            'from there; a long link is still made, with a warning; without CompressionStream ' +
            'the link carries no song and says so', async (page) => {
    const short = readFileSync(join(songsDir, 'short-instruments.txt'), 'utf8');
    const wav = render(short, 'short-instruments.txt', 40);
    await page.goto(base + '?song=songs/short-instruments.txt&from=10');
    await waitState(page, 'ready');
    await page.keyboard.press('Enter');
    await page.waitForTimeout(1000);
    const {link, toast} = await share(page);
    if (!/\?t=\d+#song=/.test(link) || !/carries the song/.test(toast))
      throw new Error(`Share gave ${link} and said "${toast}"`);
    const other = await context.newPage();
    await other.goto(link.replace('?t=', '?record=2&t='));
    await waitState(other, 'ready');
    expect('the song opened', await playing(other), {name: 'link', text: short});
    const from = await other.evaluate(() => Math.floor(window.tavio.params.from *
                                                       Module._tavio_web_beat_frames()));
    await other.keyboard.press('Enter');
    await recorded(other, wav, from);
    await other.close();

    // A song text of about 9 kB that does not compress (a comment of random letters).
    let noise = '#';
    for (let i = 0; i < 9000; i++)
      noise += String.fromCharCode(33 + Math.floor(Math.random() * 90));
    await page.evaluate(() => window.tavioSong.open());
    await page.locator('#song-text').fill(noise + '\n' + commands);
    await page.click('#song-play');
    await waitSong(page, 'short-instruments.txt');
    await page.waitForFunction((t) => window.tavioSong.song.text === t, noise + '\n' + commands);
    await page.evaluate(() => window.tavioSong.close());
    const long = await share(page);
    if (!(long.link.length > 8000) || !/some chats may cut/.test(long.toast))
      throw new Error(`a link of ${long.link.length} characters, said "${long.toast}"`);
  });

await check('without CompressionStream Share says so and its link carries no song',
  async (page) => {
    await page.addInitScript(() => { delete window.CompressionStream; });
    await page.goto(base + '?song=songs/commands.txt');
    await waitState(page, 'ready');
    await page.keyboard.press('Enter');
    const {link, toast} = await share(page);
    if (link.includes('#song=') || !/cannot compress/.test(toast))
      throw new Error(`Share gave ${link} and said "${toast}"`);
  });

await check('a slow song (tempo 3) started far into it shows how far the worker is, and the ' +
            'page stays responsive; Home goes back at once', async (page) => {
    // Seconds of work even on a fast machine: near the show's end.
    await page.goto(base + '?from=70');
    await waitState(page, 'ready');
    const drop = await page.evaluateHandle(() => {
      const d = new DataTransfer();  // a long note on every row, and its echo
      d.items.add(new File(['bpm: 3\ni1: saha, 1000, 1000, 300000, 2303, 0\n' +
                            'i2: sini, 1000, 1000, 300000, 2303, 0\np1: c4, echo1, e4\n' +
                            't1: p1, loop\nt2: p1, loop\n'], 'slow.txt'));
      return d;
    });
    await page.dispatchEvent('body', 'drop', {dataTransfer: drop});
    await page.keyboard.press('Enter');
    await waitSong(page, 'slow.txt');
    await page.waitForSelector('#busy:not(.hidden)', {timeout: 10000});
    const first = await page.locator('#busy').innerText();
    // Animation frames go on meanwhile: the main thread is free.
    const frames = await page.evaluate(() => new Promise((done) => {
      let n = 0;
      const t0 = performance.now();
      const step = () => (++n < 10 ? requestAnimationFrame(step) : done(performance.now() - t0));
      requestAnimationFrame(step);
    }));
    if (!(frames < 2000))
      throw new Error(`10 animation frames took ${frames.toFixed(0)} ms during the move`);
    // The progress goes on (on a slow machine the move may even have ended meanwhile).
    await page.waitForFunction((t) => {
      const busy = document.getElementById('busy');
      return busy.textContent !== t || busy.classList.contains('hidden');
    }, first, {timeout: 20000});
    const later = await page.evaluate(() => document.getElementById('busy').textContent);
    if (!/\d+%$/.test(first) || !(parseInt(later.match(/(\d+)%/)[1]) >= parseInt(first.match(/(\d+)%/)[1])))
      throw new Error(`the progress said "${first}", then "${later}"`);
    await page.keyboard.press('Home');
    await page.waitForSelector('#busy', {state: 'hidden', timeout: 5000});
  });

await check('Ctrl+Enter during the show is heard as the new song from the same beat', async () => {
  const edited = builtin.replace('bpm: 125', 'bpm: 131');
  let r;
  for (let attempt = 0; attempt < 3; attempt++) {
    r = await editHeard(edited, 'faster.txt');
    if (!(r.rest && r.rest.differ > 0 && r.got.underruns > 0))
      break;
    console.log(`  the edit heard differs after ${r.got.underruns} underruns; again`);
  }
  const {got, key, target, at, rest, beatAtKey} = r;
  if (got.problems.length)
    throw new Error(got.problems.join('; '));
  if (target < 0 || at < 0)
    throw new Error(`the new song is never heard (the move: ${target})`);
  const movedTo = target / got.beatFrames;
  if (!(Math.abs(movedTo - beatAtKey) < 0.5))
    throw new Error(`the key came at beat ${beatAtKey.toFixed(2)}, the new song at ${movedTo.toFixed(2)}`);
  if (rest.error || rest.differ > 0)
    throw new Error(rest.error || `${rest.differ} of ${rest.blocks} blocks after the new song ` +
                    `begins differ from its render`);
  console.log(`  key to the new song heard: ${((at - key) / RATE * 1000).toFixed(0)} ms ` +
              `(beat ${beatAtKey.toFixed(2)} to ${movedTo.toFixed(2)}), ${rest.blocks} blocks heard right`);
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
await browser.close();
await site.stop();
rmSync(work, {recursive: true, force: true});
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
