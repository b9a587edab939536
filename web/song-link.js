// Songs in links, as the desktop's programs make and read them: "#song=" and the song's
// exact bytes compressed with raw DEFLATE, in base64url without padding, up to the first
// "&". The browser's CompressionStream and DecompressionStream ('deflate-raw') do the
// DEFLATE; refusals are worded as the desktop words them, after "link: ".
// An ES module for the page (song.js) and for node (web/tests/song_link.mjs).

export const LINK_KEY = '#song=';
// A song's text is at most this many bytes, from a file or a link: the desktop's
// SYNA_MAX_SONG_FILE (the tests check that both refuse the same links).
export const SONG_MAX_BYTES = 16 << 20;

const DIGITS = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_';
const VALUE = new Int8Array(256).fill(-1);
for (let i = 0; i < 64; i++)
  VALUE[DIGITS.charCodeAt(i)] = i;

// The page and the desktop read the same bytes: UTF-8, a byte-order mark kept (it is
// part of the first line, as the desktop's parser sees it).
export const songBytes = (text) => new TextEncoder().encode(text);
export const songText = (bytes) => new TextDecoder('utf-8', {ignoreBOM: true}).decode(bytes);

// Whether this browser can make and read links.
export function linksWork() {
  try {
    new CompressionStream('deflate-raw');
    new DecompressionStream('deflate-raw');
    return true;
  } catch {
    return false;
  }
}

class LinkError extends Error {}
const refuse = (why) => { throw new LinkError(why); };

// The song data of a fragment or a whole address: the text after "#song=" up to "&",
// or null when it holds no "#song=".
export function songData(link) {
  const at = link.indexOf(LINK_KEY);
  if (at < 0)
    return null;
  const data = link.slice(at + LINK_KEY.length);
  const end = data.indexOf('&');
  return end < 0 ? data : data.slice(0, end);
}

function base64urlDecode(data) {
  let n = data.length;
  while (n > 0 && data[n - 1] === '=')
    n--;
  if (n % 4 === 1)
    refuse('the song data is damaged: base64url cannot end after ' + n +
           ' characters (cut short?)');
  const bytes = new Uint8Array(Math.floor(n * 3 / 4));
  let bits = 0, have = 0, out = 0;
  for (let i = 0; i < n; i++) {
    const c = data.charCodeAt(i);
    const v = c < 256 ? VALUE[c] : -1;
    if (v < 0) {
      const shown = c > 32 && c < 127 ? "'" + data[i] + "'" : 'byte ' + c;
      refuse('the song data is damaged: ' + shown + ' at character ' + (i + 1) +
             ' after #song= is not base64url (A-Z, a-z, 0-9, - and _)');
    }
    bits = (bits << 6 | v) & 0xffffff;
    have += 6;
    if (have >= 8) {
      have -= 8;
      bytes[out++] = bits >> have & 255;
    }
  }
  return bytes;
}

function base64urlEncode(bytes) {
  let s = '', bits = 0, have = 0;
  for (const b of bytes) {
    bits = (bits << 8 | b) & 0xffffff;
    have += 8;
    while (have >= 6) {
      have -= 6;
      s += DIGITS[bits >> have & 63];
    }
  }
  if (have > 0)
    s += DIGITS[bits << (6 - have) & 63];
  return s;
}

// Inflates, reading slice by slice, and stops as soon as the song passes `limit` bytes.
async function inflate(packed, limit) {
  const reader = new Blob([packed]).stream()
      .pipeThrough(new DecompressionStream('deflate-raw')).getReader();
  const parts = [];
  let size = 0;
  try {
    for (;;) {
      const {done, value} = await reader.read();
      if (done)
        break;
      size += value.length;
      if (size > limit) {
        reader.cancel().catch(() => {});
        refuse('the song in the link is more than ' + limit + ' bytes; a song is at most ' + limit);
      }
      parts.push(value);
    }
  } catch (e) {
    if (e instanceof LinkError)
      throw e;
    // zlib's own words, as the desktop gives them (Chromium wraps them in a sentence)
    const why = String(e && e.message || e).replace(/^.*not valid: /, '').replace(/\.$/, '');
    if (/unexpected end|end of (the )?(stream|file|input)|truncated/i.test(why))
      refuse('the song data is cut short: its DEFLATE data ends before the song');
    if (/junk|after (the )?end/i.test(why))
      refuse('the song data is damaged: bytes follow the end of its DEFLATE data');
    refuse('the song data is damaged: not raw DEFLATE data (' + why + ')');
  }
  const bytes = new Uint8Array(size);
  let at = 0;
  for (const part of parts) {
    bytes.set(part, at);
    at += part.length;
  }
  return bytes;
}

// The song bytes a link carries. Rejects with an Error whose message is the one line the
// desktop prints for the same link ("link: ...").
export async function readLink(link, limit = SONG_MAX_BYTES) {
  try {
    const data = songData(link);
    if (data === null)
      refuse('this is no song link: it holds no #song=');
    if (data === '')
      refuse('the link holds no song: nothing follows #song=');
    const packed = base64urlDecode(data);
    if (!linksWork())
      refuse('this browser cannot read song links: it has no DecompressionStream');
    const bytes = await inflate(packed, limit);
    if (bytes.length === 0)
      refuse('the song in the link is empty');
    return bytes;
  } catch (e) {
    throw new Error('link: ' + (e instanceof LinkError ? e.message : String(e)));
  }
}

// The fragment "#song=..." that carries `bytes` (a song's text as bytes) exactly.
export async function makeLink(bytes) {
  const packed = await new Response(new Blob([bytes]).stream()
      .pipeThrough(new CompressionStream('deflate-raw'))).arrayBuffer();
  return LINK_KEY + base64urlEncode(new Uint8Array(packed));
}
