// The page as a player: the controls bar (play/pause, a timeline of the scenes, the
// position, mute, full screen, share, help), the player's keys (K, M, 0-9, ?), the taps
// of phones, ?t= and ?kiosk, the wake lock, and the service worker that keeps the page
// for a second visit without the network. index.html loads it before its own script and
// calls readPlayerParameters (reading the link) and playerReady (once the song is known);
// the rest follows the page's state (body[data-state]).
'use strict';

// The two doors to the sound: where the song is heard, in beats, and mute. Everything
// here reads and sets them through these alone.
function playerBeat() {
  return heardBeat();
}

function setMuted(on) {
  tavioSound.mute(on);
}

const CONTROLS_MS = 2500;  // the bar fades this long after the last move or tap
const DOUBLE_TAP_MS = 300, DOUBLE_TAP_PX = 60;
const SNAP_PX = 8;         // a click this close to a scene's mark goes to the scene's start
const SLIDER_STEP_S = 5;   // the timeline's arrow keys, as video players step

const player = {
  timeline: null,     // {rate, beatFrames, lastBeat, scenes: [{beat, name}]}, from the program
  kiosk: false,
  muted: false,
  shownUntil: 0,      // performance.now() until which the bar shows
  pointerSeen: false, // the bar was shown by the pointer: the pointer shows with it
  hovering: false,    // the pointer is over the bar
  dragBeat: -1,       // where a drag on the timeline points, -1 for none
  pending: null,      // {beat, until}: a seek asked for that the song has not reached yet
  paused: false,
  wakeLock: null,
  lastText: '',
  bar: null,
  help: null,
  toast: null,
};

// Reads ?t=SECONDS (whole or decimal, or 1m23s, 2m, 45s) and ?kiosk into result.t
// (seconds, -1 when not given) and result.kiosk, adding to errors as readParameters does.
// The seconds become a beat once the song's tempo is known (playerReady).
function readPlayerParameters(params, result, errors) {
  result.t = -1;
  result.kiosk = false;
  if (params.has('t')) {
    const text = params.get('t');
    const m = /^(?:(\d+)m)?(?:(\d+(?:\.\d+)?)s?)?$/.exec(text);
    const seconds = m && (m[1] || m[2]) && !(m[1] && m[2] && Number(m[2]) >= 60) ?
      Number(m[1] || 0) * 60 + Number(m[2] || 0) : NaN;
    if (isNaN(seconds))
      errors.push("t needs a time in the show as seconds (83 or 83.5) or minutes and seconds " +
                  "(1m23s), not '" + text + "'");
    else
      result.t = seconds;
    if (params.has('from'))
      errors.push('t and from both say where to start: give one');
  }
  if (params.has('kiosk')) {
    const text = params.get('kiosk');
    if (text !== '' && text !== '1' && text !== 'true')
      errors.push("kiosk takes no value, not '" + text + "'");
    result.kiosk = true;
    result.loop = true;
  }
  if (params.has('frame'))
    for (const name of ['t', 'kiosk'])
      if (params.has(name))
        errors.push('frame draws a still and takes no ' + name);
}

const beatSeconds = (beat) => beat * player.timeline.beatFrames / player.timeline.rate;
const secondsBeat = (s) => s * player.timeline.rate / player.timeline.beatFrames;

function clock(seconds) {
  const s = Math.max(0, Math.floor(seconds));
  return Math.floor(s / 60) + ':' + String(s % 60).padStart(2, '0');
}

// The scene window that holds `beat`.
function sceneAt(beat) {
  let found = player.timeline.scenes[0];
  for (const scene of player.timeline.scenes)
    if (scene.beat <= beat)
      found = scene;
  return found;
}

// The position the player shows: a seek's target until the song gets there.
function shownBeat() {
  const heard = playerBeat();
  const p = player.pending;
  if (p && (Math.abs(heard - p.beat) < 0.25 || performance.now() > p.until))
    player.pending = null;
  return player.pending ? player.pending.beat : heard;
}

// Every seek of the player goes through the program's jump, as the keys do.
function goToBeat(beat) {
  if (document.body.dataset.state !== 'running')
    return;
  beat = Math.max(0, Math.min(beat, player.timeline.lastBeat - 1));
  player.pending = {beat, until: performance.now() + 10000};
  Module._tavio_web_goto(beat);
}

function showKey(key) {
  if (document.body.dataset.state === 'running')
    Module._tavio_web_key(key);
}
const KEY_NEXT = 0, KEY_BACK = 1, KEY_PAUSE = 3;  // the show's own numbers (SHOW_KEYS)

function toggleMute() {
  player.muted = !player.muted;
  setMuted(player.muted);
  updateButtons();
}

// Full screen where the browser has it (then landscape, where it lets a page ask);
// else (an iPhone) the picture alone fills the viewport.
function fullScreenElement() {
  return document.fullscreenElement || document.webkitFullscreenElement || null;
}

function toggleFullScreen() {
  const root = document.documentElement;
  const request = root.requestFullscreen || root.webkitRequestFullscreen;
  if (fullScreenElement()) {
    const exit = document.exitFullscreen || document.webkitExitFullscreen;
    Promise.resolve(exit.call(document)).catch(() => {});
  } else if (request) {
    Promise.resolve(request.call(root)).then(() => {
      if (screen.orientation && screen.orientation.lock)
        screen.orientation.lock('landscape').catch(() => {});
    }).catch(() => {});
  } else {
    document.body.classList.toggle('filled');
    window.scrollTo(0, 0);
    window.dispatchEvent(new Event('resize'));
    updateButtons();
  }
}

function isFullScreen() {
  return !!fullScreenElement() || document.body.classList.contains('filled');
}

// The link to this moment: the page's address with ?t= at the position shown (whole
// seconds, as video links have them), keeping to and loop.
function momentLink() {
  const seconds = Math.floor(beatSeconds(shownBeat()));
  const now = new URLSearchParams(location.search);
  const link = new URLSearchParams({t: String(seconds)});
  for (const name of ['to', 'loop'])
    if (now.has(name))
      link.set(name, now.get(name));
  return location.origin + location.pathname + '?' + link.toString().replace(/=(&|$)/g, '$1');
}

// Share: the page's one link (song.js adds the song that plays to momentLink's), said
// with what to know about it (the song left out, a length that chats may cut).
async function share() {
  const {url, said} = window.tavioSong ? await window.tavioSong.link() : {url: momentLink(), said: ''};
  const at = clock(Number(new URL(url).searchParams.get('t')));
  window.tavio.sharedLink = url;
  if (navigator.share) {
    try {
      await navigator.share({title: document.title, url});
      return;
    } catch (e) {
      if (e.name === 'AbortError')
        return;
    }
  }
  let copied = false;
  try {
    await navigator.clipboard.writeText(url);
    copied = true;
  } catch {
    copied = false;
  }
  const told = said ? ' ' + said : '';
  say(copied ? 'Link to ' + at + ' copied.' + told : 'Copy this link to ' + at + '.' + told,
      copied ? null : url, !!said);
}

// A short note over the picture; with a link, a field that selects it for copying.
function say(text, link, long = false) {
  const box = player.toast;
  box.replaceChildren(document.createTextNode(text));
  if (link) {
    const field = document.createElement('input');
    field.value = link;
    field.readOnly = true;
    field.setAttribute('aria-label', 'Link to this moment');
    box.append(' ', field);
    field.select();
  }
  box.classList.add('shown');
  clearTimeout(box.timer);
  box.timer = setTimeout(() => box.classList.remove('shown'), link || long ? 8000 : 2500);
}

function toggleHelp(open = player.help.hidden) {
  player.help.hidden = !open;
  if (open)
    player.help.querySelector('button').focus({preventScroll: true});
  else if (player.help.contains(document.activeElement) || document.activeElement === document.body)
    document.getElementById('canvas').focus({preventScroll: true});
}

// --- The bar ---------------------------------------------------------------------------

const ICONS = {
  play: '<path d="M8 5v14l11-7z"/>',
  pause: '<path d="M6 5h4v14H6zM14 5h4v14h-4z"/>',
  sound: '<path d="M3 9v6h4l5 5V4L7 9H3zM16.5 12A4.5 4.5 0 0 0 14 8v8a4.5 4.5 0 0 0 2.5-4zM14 3.2v2.1a7 7 0 0 1 0 13.4v2.1a9 9 0 0 0 0-17.6z"/>',
  muted: '<path d="M3 9v6h4l5 5V4L7 9H3zM15.4 8.6 14 10l2 2-2 2 1.4 1.4 2-2 2 2 1.4-1.4-2-2 2-2-1.4-1.4-2 2z"/>',
  full: '<path d="M4 4h6v2H6v4H4zM14 4h6v6h-2V6h-4zM4 14h2v4h4v2H4zM18 14h2v6h-6v-2h4z"/>',
  leave: '<path d="M8 4h2v6H4V8h4zM14 4h2v4h4v2h-6zM4 14h6v6H8v-4H4zM14 14h6v2h-4v4h-2z"/>',
  share: '<path d="M18 16a3 3 0 0 0-2.4 1.2L8.9 13.3a3 3 0 0 0 0-2.6l6.7-3.9A3 3 0 1 0 15 5l-6.8 3.9a3 3 0 1 0 0 6.2L15 19a3 3 0 1 0 3-3z"/>',
  help: '<path d="M12 2a10 10 0 1 0 0 20 10 10 0 0 0 0-20zm1 17h-2v-2h2zm2.1-7.8-.9.9c-.7.7-1.2 1.3-1.2 2.9h-2v-.5c0-1.1.5-2.1 1.2-2.8l1.2-1.3A2 2 0 1 0 10 9H8a4 4 0 1 1 7.1 2.2z"/>',
};

function button(name, label, icon, action) {
  const b = document.createElement('button');
  b.type = 'button';
  b.className = 'player-button';
  b.dataset.control = name;
  b.addEventListener('click', action);
  setButton(b, label, icon);
  return b;
}

function setButton(b, label, icon) {
  if (b.getAttribute('aria-label') === label)
    return;
  b.setAttribute('aria-label', label);
  b.title = label;
  b.innerHTML = '<svg viewBox="0 0 24 24" aria-hidden="true" focusable="false">' + ICONS[icon] + '</svg>';
}

// Buttons added by other parts of the page (before help), as {name, label, icon (SVG paths),
// onClick}; before the bar is built they wait for it.
const addedButtons = [];
function playerAddButton({name, label, icon, onClick}) {
  ICONS[name] = icon;
  const b = button(name, label, name, onClick);
  if (player.bar)
    player.bar.querySelector('.player-right').insertBefore(b, player.bar.querySelector('[data-control=help]'));
  else
    addedButtons.push(b);
  return b;
}

// A song of another tempo plays: the timeline's seconds follow it, and before the start
// ?t= is read again in its time.
function playerTempoChanged() {
  if (!player.timeline)
    return;
  player.timeline = JSON.parse(Module.UTF8ToString(Module._tavio_web_timeline()));
  const params = window.tavio.params;
  if (params.t >= 0 && !['running', 'ended'].includes(document.body.dataset.state)) {
    params.from = Math.min(secondsBeat(params.t), player.timeline.lastBeat - 1);
    Module._tavio_web_from(params.from);
  }
  if (player.bar)
    player.bar.querySelector('.player-timeline').setAttribute(
        'aria-valuemax', String(Math.floor(beatSeconds(player.timeline.lastBeat))));
}

function buildBar() {
  const bar = document.createElement('div');
  bar.id = 'player-bar';
  bar.setAttribute('role', 'group');
  bar.setAttribute('aria-label', 'Player controls');
  const line = document.createElement('div');
  line.className = 'player-timeline';
  line.tabIndex = 0;
  line.setAttribute('role', 'slider');
  line.setAttribute('aria-label', 'Position in the show');
  line.setAttribute('aria-valuemin', '0');
  line.innerHTML = '<div class="player-track"><div class="player-done"></div></div>' +
                   '<div class="player-thumb"></div><div class="player-tip" hidden></div>';
  const last = player.timeline.lastBeat;
  line.setAttribute('aria-valuemax', String(Math.floor(beatSeconds(last))));
  for (const scene of player.timeline.scenes) {
    const mark = document.createElement('div');
    mark.className = 'player-mark';
    mark.dataset.beat = scene.beat;
    mark.dataset.name = scene.name;
    mark.title = 'the ' + scene.name;
    mark.style.left = 100 * scene.beat / last + '%';
    line.appendChild(mark);
  }
  const left = document.createElement('div');
  left.className = 'player-left';
  left.append(button('play', 'Pause (K)', 'pause', () => showKey(KEY_PAUSE)),
              button('mute', 'Mute (M)', 'sound', toggleMute));
  const where = document.createElement('div');
  where.className = 'player-where';
  where.setAttribute('aria-live', 'off');
  const right = document.createElement('div');
  right.className = 'player-right';
  right.append(button('share', 'Copy a link to this moment', 'share', share),
               ...addedButtons.splice(0),
               button('help', 'Keys (?)', 'help', () => toggleHelp()),
               button('full', 'Full screen (F)', 'full', toggleFullScreen));
  const row = document.createElement('div');
  row.className = 'player-row';
  row.append(left, where, right);
  bar.append(line, row);
  // A click on a control leaves the keys with the show (the canvas keeps the focus).
  bar.addEventListener('mousedown', (e) => e.preventDefault());
  bar.addEventListener('pointerenter', () => { player.hovering = true; });
  bar.addEventListener('pointerleave', () => { player.hovering = false; });
  bar.addEventListener('focusin', () => poke(false));
  document.body.appendChild(bar);
  player.bar = bar;
  listenTimeline(line);

  const help = document.createElement('div');
  help.id = 'player-help';
  help.setAttribute('role', 'dialog');
  help.setAttribute('aria-label', 'Keys');
  help.hidden = true;
  help.innerHTML = '<h2>Keys</h2><table>' + [
    ['Space or K', 'pause and play'],
    ['Right', 'the next scene'],
    ['Left', "this scene's start (at its start: the scene before)"],
    ['Home', 'the beginning'],
    ['0 to 9', 'a tenth of the show: 0 the beginning, 5 the middle'],
    ['M', 'mute and sound'],
    ['F or a double click', 'full screen'],
    ['?', 'these keys'],
    ['Escape', 'end the show'],
    ['Tap', 'the controls; a double tap on the left or right third: the scene before or after'],
  ].map(([k, v]) => '<tr><th>' + k + '</th><td>' + v + '</td></tr>').join('') +
    '</table><button type="button">Close</button>';
  help.querySelector('button').addEventListener('click', () => toggleHelp(false));
  help.addEventListener('click', (e) => {
    if (e.target === help)
      toggleHelp(false);
  });
  document.body.appendChild(help);
  player.help = help;

  const toast = document.createElement('div');
  toast.id = 'player-toast';
  toast.setAttribute('role', 'status');
  document.body.appendChild(toast);
  player.toast = toast;
}

// The beat under clientX on the timeline; close to a mark, the mark's beat.
function beatAtX(line, x) {
  const r = line.getBoundingClientRect();
  for (const mark of line.querySelectorAll('.player-mark')) {
    const m = mark.getBoundingClientRect();
    if (Math.abs(x - (m.left + m.width / 2)) <= SNAP_PX)
      return Number(mark.dataset.beat);
  }
  return Math.max(0, Math.min(1, (x - r.left) / r.width)) * player.timeline.lastBeat;
}

function listenTimeline(line) {
  const tip = line.querySelector('.player-tip');
  const showTip = (x) => {
    const beat = beatAtX(line, x);
    const r = line.getBoundingClientRect();
    tip.textContent = clock(beatSeconds(beat)) + '  the ' + sceneAt(beat).name;
    tip.style.left = Math.max(0, Math.min(r.width, x - r.left)) + 'px';
    tip.hidden = false;
  };
  line.addEventListener('pointerdown', (e) => {
    if (e.button !== 0)
      return;
    e.preventDefault();
    line.setPointerCapture(e.pointerId);
    player.dragBeat = beatAtX(line, e.clientX);
    showTip(e.clientX);
  });
  line.addEventListener('pointermove', (e) => {
    showTip(e.clientX);
    if (player.dragBeat >= 0)
      player.dragBeat = beatAtX(line, e.clientX);
  });
  const end = (e, go) => {
    if (player.dragBeat < 0)
      return;
    const beat = beatAtX(line, e.clientX);
    player.dragBeat = -1;
    if (go)
      goToBeat(beat);
    if (e.pointerType !== 'mouse')
      tip.hidden = true;
  };
  line.addEventListener('pointerup', (e) => end(e, true));
  line.addEventListener('pointercancel', (e) => end(e, false));
  line.addEventListener('pointerleave', () => {
    if (player.dragBeat < 0)
      tip.hidden = true;
  });
  // Its keys when it has the focus: steps of a few seconds, Home and End.
  line.addEventListener('keydown', (e) => {
    const step = secondsBeat(SLIDER_STEP_S);
    const to = {ArrowRight: shownBeat() + step, ArrowUp: shownBeat() + step,
                ArrowLeft: shownBeat() - step, ArrowDown: shownBeat() - step,
                Home: 0, End: player.timeline.lastBeat - 1}[e.key];
    if (to === undefined)
      return;
    e.preventDefault();
    e.stopPropagation();
    goToBeat(to);
  });
}

// Shows the bar for CONTROLS_MS; with the pointer when a pointer moved.
function poke(byPointer) {
  if (player.kiosk)
    return;
  player.shownUntil = performance.now() + CONTROLS_MS;
  player.pointerSeen = byPointer || (player.pointerSeen && isShown());
  refreshBar();
}

function isShown() {
  return document.body.dataset.controls === 'shown';
}

function hideBar() {
  player.shownUntil = 0;
  refreshBar();
}

function updateButtons() {
  if (!player.bar)
    return;
  const get = (name) => player.bar.querySelector('[data-control=' + name + ']');
  setButton(get('play'), player.paused ? 'Play (K)' : 'Pause (K)', player.paused ? 'play' : 'pause');
  setButton(get('mute'), player.muted ? 'Sound on (M)' : 'Mute (M)', player.muted ? 'muted' : 'sound');
  setButton(get('full'), isFullScreen() ? 'Leave full screen (F)' : 'Full screen (F)',
            isFullScreen() ? 'leave' : 'full');
}

// Once per animation frame while the show runs: the bar's visibility, and while it shows,
// the position.
function refreshBar() {
  if (!player.bar || document.body.dataset.state !== 'running')
    return;
  const kept = player.hovering || player.dragBeat >= 0 || player.paused ||
               player.bar.contains(document.activeElement) || !player.help.hidden;
  const shown = !player.kiosk && (kept || performance.now() < player.shownUntil);
  const state = shown ? 'shown' : 'hidden';
  if (document.body.dataset.controls !== state)
    document.body.dataset.controls = state;
  document.body.classList.toggle('pointer-shown', shown && player.pointerSeen);
  if (!shown)
    player.pointerSeen = false;
  if (!shown)
    return;
  const beat = player.dragBeat >= 0 ? player.dragBeat : shownBeat();
  const last = player.timeline.lastBeat;
  const share = Math.max(0, Math.min(1, beat / last));
  const line = player.bar.querySelector('.player-timeline');
  line.style.setProperty('--done', share);
  const seconds = beatSeconds(beat);
  const scene = sceneAt(beat).name;
  const text = clock(seconds) + ' / ' + clock(beatSeconds(last)) + '\u2003beat ' +
               Math.floor(beat) + ' \u00b7 the ' + scene;
  if (text !== player.lastText) {
    player.lastText = text;
    player.bar.querySelector('.player-where').textContent = text;
    line.setAttribute('aria-valuenow', String(Math.floor(seconds)));
    line.setAttribute('aria-valuetext', clock(seconds) + ', beat ' + Math.floor(beat) + ', the ' + scene);
  }
}

function frameLoop() {
  if (document.body.dataset.state !== 'running')
    return;
  const paused = !!Module._tavio_web_paused();
  if (paused !== player.paused) {
    player.paused = paused;
    updateButtons();
    holdScreen();
  }
  refreshBar();
  requestAnimationFrame(frameLoop);
}

// --- Touch ------------------------------------------------------------------------------

let lastTap = null;  // {at, x, y, timer}

// A tap shows or hides the bar; a double tap on the left or right third goes to the scene
// before or after, in the middle toggles full screen. A single tap waits to be sure.
function onTap(e) {
  if (e.pointerType !== 'touch' || document.body.dataset.state !== 'running' || player.kiosk)
    return;
  if (e.target.closest('#player-bar, #player-help, #player-toast'))
    return;
  const now = performance.now();
  if (lastTap && now - lastTap.at < DOUBLE_TAP_MS &&
      Math.hypot(e.clientX - lastTap.x, e.clientY - lastTap.y) < DOUBLE_TAP_PX) {
    clearTimeout(lastTap.timer);
    lastTap = null;
    const third = Math.floor(3 * e.clientX / window.innerWidth);
    if (third === 0)
      showKey(KEY_BACK);
    else if (third >= 2)
      showKey(KEY_NEXT);
    else
      toggleFullScreen();
    return;
  }
  const wasShown = isShown();
  lastTap = {at: now, x: e.clientX, y: e.clientY, timer: setTimeout(() => {
    lastTap = null;
    if (wasShown)
      hideBar();
    else
      poke(false);
  }, DOUBLE_TAP_MS)};
}

// --- Keys -------------------------------------------------------------------------------

// Before the page's own keys (window, capture): the player's keys, and the keys that a
// focused control or the help takes for itself.
function onKey(e) {
  if (document.body.dataset.state !== 'running' || e.ctrlKey || e.altKey || e.metaKey)
    return;
  if (e.target.closest && e.target.closest('input, textarea, [contenteditable]'))
    return;  // a text being typed (the song editor) keeps its keys
  const inBar = e.target.closest && e.target.closest('#player-bar, #player-help, #player-toast');
  const take = () => {
    e.preventDefault();
    e.stopPropagation();
  };
  if (!player.help.hidden && (e.key === 'Escape' || e.key === '?')) {
    take();
    toggleHelp(false);
    return;
  }
  if (inBar && (e.key === ' ' || e.key === 'Enter')) {
    e.stopPropagation();  // the button's own: it clicks
    return;
  }
  if (inBar && e.key === 'Escape') {
    take();
    document.getElementById('canvas').focus({preventScroll: true});
    return;
  }
  if (e.key === 'm' || e.key === 'M') {
    take();
    toggleMute();
  } else if (e.key === 'k' || e.key === 'K') {
    take();
    if (!e.repeat)
      showKey(KEY_PAUSE);
  } else if (e.key >= '0' && e.key <= '9' && e.key.length === 1) {
    take();
    goToBeat(player.timeline.lastBeat * Number(e.key) / 10);
  } else if (e.key === '?') {
    take();
    toggleHelp();
  }
}

// --- The screen kept on -------------------------------------------------------------------

async function holdScreen() {
  const want = document.body.dataset.state === 'running' && !player.paused &&
               document.visibilityState === 'visible';
  if (!('wakeLock' in navigator))
    return;
  if (want && !player.wakeLock) {
    player.wakeLock = 'asking';
    try {
      const lock = await navigator.wakeLock.request('screen');
      player.wakeLock = lock;
      lock.addEventListener('release', () => {
        if (player.wakeLock === lock)
          player.wakeLock = null;
      });
      if (!(document.body.dataset.state === 'running' && !player.paused))
        holdScreen();
    } catch {
      player.wakeLock = null;
    }
  } else if (!want && player.wakeLock && player.wakeLock !== 'asking') {
    const lock = player.wakeLock;
    player.wakeLock = null;
    lock.release().catch(() => {});
  }
}

// --- Start-up -------------------------------------------------------------------------------

// Sound without a gesture: the browser says so, or a context made now runs by itself.
async function soundAllowed() {
  if (navigator.getAutoplayPolicy) {
    try {
      return navigator.getAutoplayPolicy('audiocontext') === 'allowed';
    } catch {
      // an older form of the call: try a context
    }
  }
  const Context = window.AudioContext || window.webkitAudioContext;
  const probe = new Context();
  try {
    await Promise.race([probe.resume(), new Promise((ok) => setTimeout(ok, 300))]);
    return probe.state === 'running';
  } finally {
    probe.close().catch(() => {});
  }
}

function registerWorker() {
  if ('serviceWorker' in navigator && /^https?:$/.test(location.protocol))
    navigator.serviceWorker.register('sw.js').catch((e) => console.warn('tavio: no offline copy: ' + e.message));
}

// Once the song is there (before the show goes to its start): the timeline from the
// program, ?t= as a beat, the bar. Returns false after showing why the link cannot play.
function playerReady(params) {
  player.timeline = JSON.parse(Module.UTF8ToString(Module._tavio_web_timeline()));
  player.kiosk = params.kiosk;
  if (params.t >= 0) {
    const end = beatSeconds(player.timeline.lastBeat - 1);
    if (params.t > end) {
      showProblem(['This link cannot be played: t needs a time from 0 to ' + clock(end) +
                   " (" + Math.floor(end) + " seconds), not '" + new URLSearchParams(location.search).get('t') + "'.", USAGE]);
      return false;
    }
    params.from = secondsBeat(params.t);
    if (params.to >= 0 && params.to <= params.from) {
      showProblem(['This link cannot be played: to ' + params.to + ' must lie after t ' +
                   params.t + ' (beat ' + params.from.toFixed(2) + ').', USAGE]);
      return false;
    }
  }
  buildBar();
  document.body.classList.toggle('kiosk', player.kiosk);
  return true;
}

// The page's states: ready (the start screen), running, ended.
function onState() {
  const state = document.body.dataset.state;
  if (state === 'ready' && !onState.ready) {
    onState.ready = true;
    registerWorker();
    if (player.kiosk) {
      document.getElementById('prompt').classList.add('hidden');
      soundAllowed().then((yes) => {
        if (yes)
          startShow();
        else
          document.getElementById('prompt').classList.remove('hidden');
      });
    }
  }
  if (state === 'running') {
    player.paused = false;
    player.pending = null;
    updateButtons();
    poke(false);  // the bar shows at the start, so that it is found
    requestAnimationFrame(frameLoop);
  } else {
    delete document.body.dataset.controls;
    document.body.classList.remove('pointer-shown');
    if (player.help)
      player.help.hidden = true;
  }
  holdScreen();
}

function listenPlayer() {
  // A still (?frame=) is a picture for tests and the poster: no player.
  if (new URLSearchParams(location.search).has('frame'))
    return;
  document.body.classList.add('player');
  new MutationObserver(onState).observe(document.body, {attributes: true,
                                                         attributeFilter: ['data-state']});
  window.addEventListener('keydown', onKey, true);
  window.addEventListener('pointermove', (e) => {
    if (e.pointerType === 'mouse' || e.pointerType === 'pen')
      poke(true);
  });
  window.addEventListener('pointerup', onTap);
  // A double tap is the player's; a double click (mouse) stays the page's full screen.
  let lastPointer = 'mouse';
  window.addEventListener('pointerdown', (e) => { lastPointer = e.pointerType; }, true);
  window.addEventListener('dblclick', (e) => {
    if (lastPointer === 'touch')
      e.stopPropagation();
  }, true);
  for (const event of ['fullscreenchange', 'webkitfullscreenchange'])
    document.addEventListener(event, updateButtons);
  document.addEventListener('visibilitychange', holdScreen);
}

listenPlayer();
