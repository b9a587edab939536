// The page's link codec (web/song-link.js, under node 20's CompressionStream) and the
// desktop's tavio-song agree both ways: each reads the other's links to the same bytes,
// and the same bad links are refused by both with the same line.
//   node web/tests/song_link.mjs TAVIO-SONG SOURCE-DIR
import {spawnSync} from 'node:child_process';
import {readFileSync} from 'node:fs';
import {join} from 'node:path';
import {makeLink, readLink, songData, SONG_MAX_BYTES} from '../song-link.js';

const [tavioSong, source] = process.argv.slice(2);
let failed = 0;
function check(what, ok, detail) {
  if (!ok) {
    console.log(`FAIL: ${what}${detail ? '\n' + detail : ''}`);
    failed++;
  }
}

// tavio-song ARGS: {status, out, err}.
function song(...args) {
  const r = spawnSync(tavioSong, args, {encoding: 'utf8', maxBuffer: 1 << 26});
  return {status: r.status, out: r.stdout.trim(), err: r.stderr.trim()};
}

const same = (a, b) => a.length === b.length && a.every((v, i) => v === b[i]);

// A text with what a link must keep: a byte-order mark, CR LF, tabs, UTF-8 in a comment.
const bytesSong = new TextEncoder().encode(
    '\ufeff# r\u00e9mix \u266b\r\nbpm: 125\r\ni1:saha,1,2,300,4000,0\t\np1:c5,e5\nt1:p1\n');
const songs = [
  ['the built-in song', null, readFileSync(join(source, 'data/piisi.txt'))],
  ['commands.txt', join(source, 'tests/fuzz/seeds/song/commands.txt')],
  ['short-instruments.txt', join(source, 'tests/fuzz/seeds/song/short-instruments.txt')],
  ['a text of odd bytes', null, bytesSong],
];
for (const [name, file, given] of songs) {
  const bytes = new Uint8Array(given || readFileSync(file));
  const desktop = file ? song(file, '--link') : given === bytesSong ? null : song('--link');
  const jsLink = await makeLink(bytes);
  if (desktop) {
    check(`${name}: tavio-song --link`, desktop.status === 0, desktop.err);
    // The desktop's link read here; the page's link read by the desktop and made again.
    check(`${name}: the desktop's link reads to other bytes here`,
          same(await readLink(desktop.out), bytes));
    const back = song(jsLink, '--link');
    check(`${name}: the page's link reads to another song on the desktop`,
          back.status === 0 && back.out === desktop.out, back.err);
    console.log(`${name}: link of ${desktop.out.length} characters (the page's: ${jsLink.length})`);
  } else {
    // Not a song the parser takes whole: its bytes come back through both.
    check(`${name}: the page's link does not come back`, same(await readLink(jsLink), bytes));
    const info = song(jsLink, '--info');
    check(`${name}: the desktop refuses the page's link`, info.status === 0, info.err);
  }
}
check('the song data ends at &', songData('https://x/?t=3#song=abc&t=4') === 'abc');

// The same bad links, the same one-line refusals.
const good = song(join(source, 'tests/fuzz/seeds/song/commands.txt'), '--link').out;
const fill = (n) => {
  const b = new Uint8Array(n).fill(97);
  b.set(new TextEncoder().encode('bpm:125\ni1:saha,1,2,3,4,0\np1:c5\nt1:p1\n#'));
  return b;
};
const atLimit = await makeLink(fill(SONG_MAX_BYTES));
const bad = [
  '#song=', 'https://example.org/#song=&t=3', good.slice(0, 40) + '!' + good.slice(41),
  good.slice(0, 40) + '%2F' + good.slice(40), '#song=A', good.slice(0, 200), '#song=____',
  '#song=AAAA', await makeLink(fill(SONG_MAX_BYTES + 1)),
];
for (const link of bad) {
  const desktop = song(link);
  let page = null;
  try {
    await readLink(link);
  } catch (e) {
    page = e.message;
  }
  check(`${link.slice(0, 40)}...: refused otherwise`, desktop.status === 1 && page === desktop.err,
        `desktop (status ${desktop.status}): ${desktop.err}\npage: ${page}`);
}
check(`a link of ${SONG_MAX_BYTES} bytes is refused here`,
      (await readLink(atLimit)).length === SONG_MAX_BYTES);
check(`a link of ${SONG_MAX_BYTES} bytes is refused on the desktop`,
      song(atLimit, '--info').status === 0);

if (failed) {
  console.log(`${failed} failed`);
  process.exit(1);
}
console.log(`ok: the page's links and the desktop's agree (${songs.length} songs, ${bad.length} bad links)`);
