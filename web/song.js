// The page's own songs: a song text dropped on the page or opened with "Open song",
// ?song=URL, a #song= link; the editor beside the show (E), with line numbers, Play
// (Ctrl+Enter), Download, the song's link and a short reference of the format; the last
// edit kept in localStorage and offered on the next visit.
import {linksWork, makeLink, readLink, songBytes, songText, SONG_MAX_BYTES} from './song-link.js';

const BUILTIN_NAME = 'piisi.txt';   // the built-in song's file in the sources
const LONG_LINK = 8000;             // characters beyond which some chats cut a link
const STORE_KEY = 'tavio.lastEdit'; // localStorage: {text, name, at} of the last edit
const SAVE_DELAY_MS = 400;          // an edit is stored once typing pauses this long

// The song the page plays.
const song = {
  name: BUILTIN_NAME,  // NAME in "NAME:LINE: reason": the file's or URL's last name, or "link"
  text: null,          // its text; null: the built-in song
};

// Plays `text` as the show's song, named `name` in its errors, through the sound worker
// (sound.js): from the same beat while the show plays, from the start before it. Resolves
// to null when the song plays, or to the line that says why it cannot, "NAME:LINE:
// reason", as tavio-song says it (the song before then plays on).
async function applySong(text, name) {
  const {ok, error} = await loadSong(text, name);
  if (ok)
    return null;
  // Where the browser cannot give the memory that the song asks for, the parser says
  // "out of memory"; the browser is the limit here, not the song format.
  return /out of memory|worker failed/.test(error)
    ? error + ' (this browser cannot give the song the memory it asks for)' : error;
}

const $ = (id) => document.getElementById(id);
// An element with its properties (aria-* and role as attributes) and children.
const el = (tag, props = {}, ...children) => {
  const e = document.createElement(tag);
  for (const [key, value] of Object.entries(props)) {
    if (key.startsWith('aria-') || key === 'role')
      e.setAttribute(key, value);
    else
      e[key] = value;
  }
  e.append(...children);
  return e;
};

// The built-in song's text byte for byte, from the program once it runs; else null.
function builtinText() {
  const M = window.Module;
  if (!M || !M._tavio_web_song_text || !M.HEAPU8)
    return null;
  try {
    const at = M._tavio_web_song_text(), n = M._tavio_web_song_bytes();
    return songText(M.HEAPU8.subarray(at, at + n));
  } catch {
    return null;  // the runtime is not up yet
  }
}

// ---- Notes: what happened to a song, in one line at the foot of the page ----

let noteTimer = 0;
const beforeStart = () => ['loading', 'ready'].includes(document.body.dataset.state);

// A song refused before the start: the start screen says why and offers the built-in
// song (which is the song that plays then).
function refuseAtStart(text) {
  let box = $('song-refused');
  if (!box) {
    box = el('div', {id: 'song-refused', 'role': 'alert'}, el('p'),
             button('song-builtin', 'Play the built-in song', 'Start the show with its own song',
                    () => window.startShow()));
    $('start').append(box);
  }
  box.firstChild.textContent = text;
}

function note(text, isError = false) {
  if (isError && beforeStart())
    return refuseAtStart(text);
  const box = $('song-note');
  box.textContent = text;
  box.classList.toggle('song-error', isError);
  box.classList.remove('hidden');
  clearTimeout(noteTimer);
  if (!isError)
    noteTimer = setTimeout(() => box.classList.add('hidden'), 6000);
}

// ---- Taking a song: from a file, a URL or a link ----

// Hands the song over and says what came of it. `fromEditor`: the error is marked in the
// editor's text, which is the text given.
async function take(text, name, fromEditor = false) {
  if (!fromEditor)
    showInEditor(text, name);
  note('Rendering the instruments of ' + name + '…');
  const error = await applySong(text, name);
  if (error) {
    note(error + ' (the song before plays on)', true);
    markError(error);
    return false;
  }
  song.text = text;
  song.name = name;
  $('song-refused')?.remove();
  markError(null);
  $('song-title').textContent = name;
  note(name + ' plays');
  return true;
}

// The last part of a file's or URL's path: what a song from it is called.
function lastName(path) {
  const parts = path.split(/[/\\]/).filter(Boolean);
  let name = parts.length ? parts[parts.length - 1] : '';
  try {
    name = decodeURIComponent(name);
  } catch {
    // kept as written
  }
  return name;
}

async function takeFile(file) {
  if (file.size > SONG_MAX_BYTES)
    return note(file.name + ': the file is ' + file.size + ' bytes; a song is at most ' +
                SONG_MAX_BYTES, true);
  if (file.size === 0)
    return note(file.name + ': the file is empty', true);
  let bytes;
  try {
    bytes = new Uint8Array(await file.arrayBuffer());
  } catch (e) {
    return note(file.name + ': cannot read: ' + e.message, true);
  }
  return take(songText(bytes), file.name);
}

async function takeUrl(given) {
  let url;
  try {
    if (!given.trim())
      throw new Error('empty');
    url = new URL(given, location.href);
  } catch {
    return note("?song= needs a song's URL, not '" + given + "'", true);
  }
  const name = lastName(url.pathname) || url.host;
  note('Loading ' + url.href + '…');
  let response;
  try {
    response = await fetch(url);
  } catch (e) {
    return note(url.href + ': cannot fetch: ' + e.message + ' (the address is wrong, the ' +
                'host is down, or it does not let other pages read its files)', true);
  }
  if (!response.ok)
    return note(url.href + ': cannot fetch: HTTP ' + response.status + ' ' +
                response.statusText, true);
  const told = Number(response.headers.get('Content-Length'));
  if (told > SONG_MAX_BYTES)
    return note(url.href + ': the file is ' + told + ' bytes; a song is at most ' +
                SONG_MAX_BYTES, true);
  const bytes = new Uint8Array(await response.arrayBuffer());
  if (bytes.length > SONG_MAX_BYTES)
    return note(url.href + ': the file is ' + bytes.length + ' bytes; a song is at most ' +
                SONG_MAX_BYTES, true);
  if (!bytes.length)
    return note(url.href + ': the file is empty', true);
  return take(songText(bytes), name);
}

let lastLink = '';
async function takeLink(hash) {
  if (hash === lastLink)
    return;
  lastLink = hash;
  let bytes;
  try {
    bytes = await readLink(hash);
  } catch (e) {
    return note("This link's song cannot be read: " + e.message +
                ' (the link may have been cut or changed on its way)', true);
  }
  return take(songText(bytes), 'link');
}

// ---- The song's link ----

// The page's one link, for the player's Share and the editor's Link: the link to this
// moment (player.js's momentLink: ?t=, to, loop) with the song that plays in its fragment
// (none for the built-in song): {url, said}, where `said` tells what to know about it.
async function songLink() {
  const url = momentLink();
  if (song.text === null || song.text === builtinText())
    return {url, said: ''};
  if (!linksWork())
    return {url, said: 'This browser cannot compress the song (it has no CompressionStream): ' +
            'the link carries no song.'};
  const link = url + await makeLink(songBytes(song.text));
  const said = link.length > LONG_LINK
    ? 'The link is ' + link.length + ' characters: some chats may cut a link this long.'
    : 'The link carries the song (' + link.length + ' characters).';
  return {url: link, said};
}

// ---- The editor ----

const REFERENCE = [
  ['h3', 'Lines'],
  ['dl',
    ['# anything', 'a comment'],
    ['bpm:TEMPO', 'the length of a row (125: 0.12 s); before every instrument line'],
    ['iN:WAVE,ATTACK,DECAY,SUSTAIN,RELEASE,MODULATION[,SWEEP[,PAN[,FILTER]]]',
     'renders instrument N, which track N plays'],
    ['pN:ENTRY,ENTRY,...', 'pattern N: one entry per row, at most 99 slots'],
    ['tN:pA,pB,...[,loop]', 'the patterns track N plays, one after another']],
  ['p', 'Spaces and carriage returns are taken out; tabs stay. Tracks and instruments are ' +
        '0 to 29; the tracks that play are 1, 2, 3, ... up to the first without a list. ' +
        'The scenes move to the notes of tracks 3 and 4.'],
  ['h3', 'Instruments'],
  ['dl',
    ['WAVE', 'kantti (square), sini (sine), saha (sawtooth), kohina (noise)'],
    ['ATTACK DECAY SUSTAIN RELEASE', 'stage lengths in sound frames, 44100 a second'],
    ['MODULATION', 'ring modulation, percent of the base pitch; 0 = none'],
    ['SWEEP', 'pitch change through the note; 0 = none, -70 a kick drum'],
    ['PAN', 'percent of the track that goes left, 0 to 100'],
    ['FILTER', 'low-pass, -100 to 100; higher is duller']],
  ['h3', 'Pattern entries'],
  ['dl',
    ['c4 C4 d4 ... b4', 'a note: c C d D e f F g G a A b (upper case: a semitone up), ' +
                        'octave 1 to 6; a4 is 440 Hz'],
    ['0, any other word', 'an empty row: the note before goes on'],
    ['echo1, echo0', "feed the track's echo from this row on; stop feeding it"],
    ['stop', "silences the track's note at once"],
    ['vol,N', "the track's volume, N percent"],
    ['sld,N', 'a pitch slide of N × 0.00001 of the base pitch a frame; sld,0 ends it']],
  ['p', 'A command takes a row of its own: in echo1,c5 the note sounds one row later. ' +
        'Ctrl+Enter (⌘+Enter on a Mac) plays the text at the same beat.'],
];

function reference() {
  const box = el('aside', {id: 'song-ref', className: 'song-ref'});
  for (const [tag, ...rest] of REFERENCE) {
    if (tag !== 'dl') {
      box.append(el(tag, {}, rest[0]));
      continue;
    }
    const list = el('dl');
    for (const [term, meaning] of rest)
      list.append(el('dt', {}, el('code', {}, term)), el('dd', {}, meaning));
    box.append(list);
  }
  return box;
}

function button(id, label, title, action) {
  const b = el('button', {id, type: 'button', title}, label);
  b.addEventListener('click', action);
  return b;
}

let textBox, gutter, marker;

function buildEditor() {
  textBox = el('textarea', {id: 'song-text', spellcheck: false, wrap: 'off',
                            autocomplete: 'off', 'aria-label': 'The song text'});
  textBox.setAttribute('autocapitalize', 'off');
  gutter = el('div', {id: 'song-gutter', 'aria-hidden': 'true'});
  marker = el('div', {id: 'song-marker', className: 'hidden'});
  gutter.append(el('pre'), marker);
  const panel = el('section', {id: 'song-editor', className: 'hidden', 'aria-label': 'Song editor'},
    el('header', {},
      el('strong', {id: 'song-title'}, song.name),
      button('song-play', 'Play', 'Play this text at the same beat (Ctrl+Enter)', playEdit),
      button('song-download', 'Download', 'Save this text as a .txt file', download),
      button('song-link', 'Link', "A link with the song that plays", showLink),
      button('song-format', 'Format', 'The song format in short', () =>
        panel.classList.toggle('song-ref-open')),
      button('song-close', 'Close', 'Close the editor (Escape)', closeEditor)),
    el('p', {id: 'song-message', className: 'hidden', 'role': 'alert'}),
    el('p', {id: 'song-link-out', className: 'hidden'},
      el('input', {id: 'song-link-url', readOnly: true, 'aria-label': 'The link'}),
      el('span', {id: 'song-link-said'})),
    el('div', {className: 'song-body'},
      el('div', {className: 'song-lines'}, gutter, textBox),
      reference()));
  if (matchMedia('(min-width: 1200px)').matches)
    panel.classList.add('song-ref-open');
  document.body.append(panel);

  textBox.addEventListener('input', () => {
    numberLines();
    markError(null);
    keepEdit();
  });
  textBox.addEventListener('scroll', () => { gutter.scrollTop = textBox.scrollTop; });
  // While the text has focus the show's keys do not act: a space is a space.
  textBox.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' && (event.ctrlKey || event.metaKey)) {
      event.preventDefault();
      playEdit();
    }
  });
  panel.addEventListener('keydown', (event) => {
    event.stopPropagation();
    if (event.key === 'Escape') {
      event.preventDefault();
      closeEditor();
    }
  });
}

function numberLines() {
  const lines = textBox.value.split('\n').length;
  const pre = gutter.firstChild;
  if (pre.dataset.lines !== String(lines)) {
    pre.textContent = Array.from({length: lines}, (_, i) => i + 1).join('\n');
    pre.dataset.lines = lines;
  }
}

// Marks the line an error names ("NAME:LINE: reason"), in the gutter and in words; null
// clears the mark.
function markError(error) {
  const message = $('song-message');
  const m = error && /^.*?:(\d+): (.*)$/.exec(error);
  marker.classList.toggle('hidden', !m);
  message.classList.toggle('hidden', !error);
  if (!error)
    return;
  if (!m) {
    message.textContent = error;
    return;
  }
  const line = Number(m[1]);
  message.textContent = 'Line ' + line + ': ' + m[2] + '. The song before plays on.';
  const height = parseFloat(getComputedStyle(textBox).lineHeight) || 16;
  const top = parseFloat(getComputedStyle(textBox).paddingTop) || 0;
  marker.style.top = top + (line - 1) * height + 'px';
  marker.style.height = height + 'px';
  marker.dataset.line = line;
  // The line's start selected and scrolled into sight.
  const text = textBox.value;
  let at = 0;
  for (let i = 1; i < line && at >= 0; i++)
    at = text.indexOf('\n', at) + 1 || -1;
  if (at >= 0) {
    textBox.setSelectionRange(at, at);
    textBox.scrollTop = Math.max(0, (line - 3) * height);
  }
}

function showInEditor(text, name) {
  textBox.value = text;
  $('song-title').textContent = name;
  textBox.dataset.name = name;
  numberLines();
  markError(null);
}

// The panel takes the right side of a wide screen (the show shrinks beside it) and the
// lower half of a narrow one (CSS); the page fits its canvas to what is left of the
// window, asking window.tavioInset() whenever it does.
function measureInset() {
  const panel = $('song-editor');
  const open = !panel.classList.contains('hidden');
  const box = panel.getBoundingClientRect();
  const side = open && box.left > 0;
  return {right: side ? box.width : 0, bottom: open && !side ? box.height : 0};
}

const placeShow = () => window.dispatchEvent(new Event('resize'));

// Opens the editor with `text`, or with what it held (at first the song that plays).
function openEditor(text, name) {
  $('song-editor').classList.remove('hidden');
  document.body.classList.add('song-editing');
  if (text !== undefined)
    showInEditor(text, name);
  else if (!textBox.value)
    fillEditor();
  placeShow();
  textBox.focus();
}

// The song that plays; the built-in one once the program has it.
function fillEditor() {
  const text = song.text !== null ? song.text : builtinText();
  if (text === null) {
    textBox.value = '';
    textBox.placeholder = 'Loading the built-in song…';
    setTimeout(() => { if (!textBox.value && !textBox.dataset.name) fillEditor(); }, 100);
    return;
  }
  showInEditor(text, song.name);
}

function closeEditor() {
  const panel = $('song-editor');
  if (!panel || panel.classList.contains('hidden'))
    return;
  storeEdit();
  panel.classList.add('hidden');
  document.body.classList.remove('song-editing');
  placeShow();
  if (document.body.dataset.state === 'running')
    $('canvas').focus();
}

function playEdit() {
  storeEdit();
  return take(textBox.value, textBox.dataset.name || song.name, true);
}

function download() {
  const name = /\.txt$/i.test(textBox.dataset.name || '') ? textBox.dataset.name
    : (textBox.dataset.name || 'song') + '.txt';
  const url = URL.createObjectURL(new Blob([songBytes(textBox.value)], {type: 'text/plain'}));
  const a = el('a', {href: url, download: name});
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 1000);
}

async function showLink() {
  const {url, said} = await songLink();
  $('song-link-url').value = url;
  $('song-link-said').textContent = said || 'The built-in song plays: the link carries no song.';
  $('song-link-out').classList.remove('hidden');
  $('song-link-url').select();
  if (navigator.clipboard)
    navigator.clipboard.writeText(url).then(() => {
      $('song-link-said').textContent += ' Copied.';
    }, () => {});
}

// ---- The last edit, kept for the next visit ----

let saveTimer = 0;  // 0: nothing waits to be stored
function keepEdit() {
  clearTimeout(saveTimer);
  saveTimer = setTimeout(storeEdit, SAVE_DELAY_MS);
}

// Stores the edit that waits, at once. Leaving the page, hiding it, Play and closing the
// editor call it too: a page left within SAVE_DELAY_MS of the last key would lose the edit
// with the timer.
function storeEdit() {
  if (!saveTimer)
    return;
  clearTimeout(saveTimer);
  saveTimer = 0;
  try {
    localStorage.setItem(STORE_KEY, JSON.stringify(
        {text: textBox.value, name: textBox.dataset.name || song.name, at: Date.now()}));
  } catch {
    // storage full or not allowed: the edit is simply not kept
  }
}

function lastEdit() {
  try {
    const kept = JSON.parse(localStorage.getItem(STORE_KEY));
    return kept && typeof kept.text === 'string' ? kept : null;
  } catch {
    return null;
  }
}

// ---- The bar, the keys and the songs given with the page ----

const OPEN_ICON = '<path d="M4 4h6l2 2h8v12H4zM12 9l-4 4h3v4h2v-4h3z"/>';
const EDIT_ICON = '<path d="M4 17.2V20h2.8l8.3-8.3-2.8-2.8zM19.7 7.3a1 1 0 0 0 0-1.4l-1.6-1.6a1 1 0 0 0-1.4 0l-1.3 1.3 2.8 2.8z"/>';

// Open song and Edit song in the player's bar; the last edit offered on the start screen.
function buildBar() {
  const input = el('input', {id: 'song-file', type: 'file', accept: '.txt,text/plain',
                             className: 'hidden'});
  input.addEventListener('change', () => {
    if (input.files[0])
      takeFile(input.files[0]);
    input.value = '';
  });
  playerAddButton({name: 'song-open', label: 'Open a song text file', icon: OPEN_ICON,
                   onClick: () => input.click()});
  playerAddButton({name: 'song-edit', label: 'Edit the song (E)', icon: EDIT_ICON,
                   onClick: () => openEditor()});
  const kept = lastEdit();
  if (kept) {
    const when = new Date(kept.at).toLocaleString();
    $('start').append(button('song-last', 'Your last edit', kept.name + ', ' + when +
                             ': opens it in the editor (Play plays it)', (event) => {
      event.stopPropagation();  // (a click on the start screen starts the show)
      event.currentTarget.remove();
      openEditor(kept.text, kept.name);
      markError(null);
      note('Your last edit of ' + kept.name + ' (' + when + '); Play or Ctrl+Enter plays it');
    }));
  }
  document.body.append(input, el('p', {id: 'song-note', className: 'hidden', 'role': 'status'}),
                       el('div', {id: 'song-drop', className: 'hidden'},
                          'Drop a song text to play it'));
}

function listen() {
  // E opens the editor, before the show and during it (the show's keys come after).
  window.addEventListener('keydown', (event) => {
    if ((event.key !== 'e' && event.key !== 'E') || event.ctrlKey || event.altKey ||
        event.metaKey || event.target.closest?.('input, textarea, #song-editor'))
      return;
    if (!['ready', 'running', 'ended'].includes(document.body.dataset.state))
      return;
    event.preventDefault();
    event.stopImmediatePropagation();
    openEditor();
  }, true);
  const dropping = (on) => $('song-drop').classList.toggle('hidden', !on);
  window.addEventListener('dragover', (event) => {
    if (![...event.dataTransfer.types].includes('Files'))
      return;
    event.preventDefault();
    event.dataTransfer.dropEffect = 'copy';
    dropping(true);
  });
  window.addEventListener('dragleave', (event) => {
    if (!event.relatedTarget)
      dropping(false);
  });
  window.addEventListener('drop', (event) => {
    event.preventDefault();
    dropping(false);
    const file = event.dataTransfer.files[0];
    if (file)
      takeFile(file);
  });
  window.addEventListener('pagehide', storeEdit);
  document.addEventListener('visibilitychange', () => {
    if (document.hidden)
      storeEdit();
  });
  window.addEventListener('hashchange', () => {
    if (location.hash.includes('#song='))
      takeLink(location.hash);
  });
}

function start() {
  const params = window.tavio && window.tavio.params;
  if (!params || params.errors || params.frame >= 0)
    return;  // a link the page refused, or a still: no songs
  window.tavioSong = {song, open: openEditor, close: closeEditor, link: songLink};
  buildBar();
  buildEditor();
  window.tavioInset = measureInset;
  listen();
  // A song in the fragment wins over ?song=: it is the song a link was made with.
  const given = new URLSearchParams(location.search).get('song');
  // The start screen waits for it (window.tavio.songGiven).
  if (location.hash.includes('#song='))
    window.tavio.songGiven = takeLink(location.hash);
  else if (given !== null)
    window.tavio.songGiven = takeUrl(given);
}

start();
