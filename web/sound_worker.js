// The sound worker's JavaScript, built into tavio-sound.js ahead of the synthesizer's
// runtime (sound_worker.cpp): it takes the page's messages, moves the song, and renders it
// ahead in blocks that it sends to the page's audio queue over the port the page hands
// across, about AHEAD_SECONDS past what the queue says it has played (and two of its pulls
// more: a script processor takes 4096 frames at a time, well before they are heard). The row
// states of every block go to the page, which sets the scenes' sync from them.
// Once the show plays, the worker also keeps the song's state at the first beat of every
// scene window, in slices of a few milliseconds while the queue is full, so that jumps
// there land at once.
//   page -> worker: {type: 'port', port}, {type: 'go', gen, frame},
//                   {type: 'load', id, text, name}, {type: 'scenes', beats}
//   worker -> page: {type: 'ready', ok, error, rowFrames, tempo},
//                   {type: 'arrived', gen, state}, {type: 'rows', gen, rows},
//                   {type: 'going', gen, frame, target} (a far move's progress),
//                   {type: 'loaded', id, ok, error, rowFrames, tempo}
//   worker -> queue: {type: 'block', gen, frame, samples}
//   queue -> worker: {type: 'played', gen, frame, pull (frames it takes at a time)}
'use strict';

const AHEAD_SECONDS = 0.25;  // how far ahead of what the queue has played the blocks go
const BLOCK_FRAMES = 1024;   // 23 ms a block
const ROW_INTS = 32;         // a row state: frame, beat, lastrig of 30 tracks (sound_worker.cpp)

const sound = {
  ready: false,
  early: [],     // messages that came before the runtime
  port: null,    // to the audio queue
  gen: -1,       // the page's count of song moves: blocks and reports carry it
  next: 0,       // the song frame of the next block
  played: 0,     // the song frame the queue has played up to (its last report)
  pull: 128,     // the frames the queue takes at a time
  sending: false,
  keeping: false,  // a slice of the background work is due
  kept: true,      // the background work is done (until new scenes or a new song)
  sceneBeats: null,  // the scene windows' first beats (Int32Array), once the page sends them
  rate: 0,           // frames a second (the synthesizer's, once it runs)
  ahead: 0,          // AHEAD_SECONDS in frames
};

function soundState(pointer, count) {
  const at = pointer >> 2;
  return Module.HEAP32.slice(at, at + count * ROW_INTS);
}

function soundFacts() {
  return {rowFrames: Module._sound_row_frames(), tempo: Module._sound_tempo()};
}

// Sends blocks while the queue holds less than AHEAD_SECONDS of this move's song.
function soundPump() {
  while (sound.port && sound.sending && sound.next - sound.played < sound.ahead + 2 * sound.pull) {
    const rows = Module._sound_render(BLOCK_FRAMES);
    const at = Module._sound_block() >> 1;
    const samples = Module.HEAP16.slice(at, at + 2 * BLOCK_FRAMES);
    if (rows)
      postMessage({type: 'rows', gen: sound.gen, rows: soundState(Module._sound_rows(), rows)});
    sound.port.postMessage({type: 'block', gen: sound.gen, frame: sound.next, samples},
                           [samples.buffer]);
    sound.next += BLOCK_FRAMES;
  }
  soundIdle();
}

// Once the show plays (the queue is there), a slice of the background work after a
// message, when the queue has all it wants. One slice for each message: the queue's
// reports (every 23 ms) pace the work, and a move never waits behind more than one slice.
function soundKeep() {
  sound.keeping = false;
  if (!sound.port || (sound.sending && sound.next - sound.played < sound.ahead))
    return;  // the next report pumps and comes back here
  sound.kept = !Module._sound_keep_slice();
}

function soundIdle() {
  if (sound.port && !sound.keeping && !sound.kept) {
    sound.keeping = true;
    setTimeout(soundKeep, 0);
  }
}

// Moves the song to m.frame: at once when it is near; far into a slow song in slices of
// GO_SLICE_MS, saying how far it is ('going'), with the messages read in between (a newer
// move takes over).
const GO_SLICE_MS = 50;
function soundGo(m) {
  if (m.gen !== sound.gen)
    return;
  const until = performance.now() + GO_SLICE_MS;
  let at = -1;
  while (performance.now() < until && (at = Module._sound_toward(m.frame, sound.rate)) < m.frame) {
  }
  if (at < m.frame) {
    postMessage({type: 'going', gen: m.gen, frame: at, target: m.frame});
    setTimeout(() => soundGo(m), 0);
    return;
  }
  const state = soundState(Module._sound_go(m.frame), 1);
  sound.next = sound.played = m.frame;
  sound.sending = true;
  postMessage({type: 'arrived', gen: m.gen, state});
  soundPump();
}

function soundText(text) {
  const size = Module.lengthBytesUTF8(text) + 1;
  const p = Module._malloc(size);
  Module.stringToUTF8(text, p, size);
  return p;
}

// The scene windows' first beats whose states the background keeps, from the start.
function soundScenes() {
  const beats = sound.sceneBeats;
  if (!beats)
    return;
  const p = Module._malloc(4 * beats.length);
  Module.HEAP32.set(beats, p >> 2);
  Module._sound_scenes(p, beats.length);
  Module._free(p);
  sound.kept = false;
}

function soundTake(m) {
  switch (m.type) {
  case 'port':
    sound.port = m.port;
    sound.port.onmessage = (e) => {
      if (e.data.type === 'played' && e.data.gen === sound.gen) {
        sound.played = e.data.frame;
        sound.pull = e.data.pull;
        soundPump();
      }
    };
    break;
  case 'go':
    sound.gen = m.gen;
    sound.sending = false;
    soundGo(m);
    break;
  case 'scenes':
    sound.sceneBeats = m.beats;
    soundScenes();
    break;
  case 'load': {
    const text = soundText(m.text), name = soundText(m.name);
    const ok = Module._sound_load(text, name) === 0;
    Module._free(text);
    Module._free(name);
    sound.kept = false;  // the states of the song before are gone
    // A new song plays from where the page moves it (the same beat); until then nothing
    // is sent. A refused one leaves the song before going on where it was.
    if (ok) {
      sound.sending = false;
      soundScenes();  // the new song's scene starts are kept afresh
    }
    postMessage(Object.assign({type: 'loaded', id: m.id, ok,
                               error: ok ? '' : Module.UTF8ToString(Module._sound_message())},
                              soundFacts()));
    break;
  }
  }
  soundPump();
}

Module.onRuntimeInitialized = () => {
  sound.rate = Module._sound_rate();
  sound.ahead = Math.round(AHEAD_SECONDS * sound.rate);
  const ok = Module._sound_prepare() === 0;
  sound.ready = true;
  postMessage(Object.assign({type: 'ready', ok,
                             error: ok ? '' : Module.UTF8ToString(Module._sound_message())},
                            soundFacts()));
  sound.early.splice(0).forEach(soundTake);
};

self.onmessage = (e) => {
  if (sound.ready)
    soundTake(e.data);
  else
    sound.early.push(e.data);
};
