// The page's sound: the worker that renders the song (tavio-sound.js), the audio queue that
// plays it (sound_worklet.js, an AudioWorklet, or where none runs a script processor of
// 4096 frames on the page), and the song position being heard, which the show draws.
// The main thread is out of the sound's path: the worker sends its blocks to the queue
// over a MessagePort, and the queue tells the worker how far it played.
//   tavioSound.heardFrame(), heardBeat(): where the song is heard now
//   loadSong(text, name): plays a song text at the same beat (a Promise of {ok, error})
'use strict';

const tavioSound = (() => {
  const RATE = 44100;  // frames a second: the synthesizer's (SHOW_RATE), which the worker renders at
  const FALLBACK_BLOCK = 4096, ROW_INTS = 32;
  let worker = null;      // made with the live show (a still needs none)
  let context = null;
  let output = null;     // the node the queue plays through (worklet or script processor)
  let queue = null;      // the queue itself when it lives on the page (the fallback)
  let pending = [];      // control messages for the queue before it exists
  let wanted = false;    // the show plays: a context that the browser stops is resumed
  let gen = 0;           // song moves so far: blocks, states and reports carry it
  let target = 0;        // where the last move goes (song frames)
  let arrival = null;    // the worker's state there, once it came (Int32Array)
  let rows = [];         // row states of this move heard or to be heard: Int32Array each
  let report = null;     // the queue's last report of this move
  let underruns = 0;
  const loads = new Map();  // song texts given to the worker and not answered yet, by id
  let loadCount = 0;
  let early = [];         // messages for the worker before it is made (a song given early)
  let prepared = null;    // {done, failed} of prepare's Promise until the worker is there

  function fromWorker(e) {
    const m = e.data;
    if (m.type === 'ready') {
      if (!m.ok && prepared)
        prepared.failed(new Error(m.error));
    } else if (m.type === 'arrived' && m.gen === gen) {
      arrival = m.state;
      if (prepared && gen === 0)
        prepared.done();
      prepared = null;
    } else if (m.type === 'rows' && m.gen === gen) {
      for (let i = 0; i < m.rows.length; i += ROW_INTS)
        rows.push(m.rows.subarray(i, i + ROW_INTS));
    } else if (m.type === 'going' && m.gen === gen) {
      // A move far into a slow song: the worker renders its way there, and says how far.
      if (window.tavioBusy)
        window.tavioBusy(m.frame / Math.max(1, m.target));
    } else if (m.type === 'loaded') {
      const done = loads.get(m.id);
      loads.delete(m.id);
      if (m.ok) {
        Module._tavio_web_song_loaded(m.rowFrames, m.tempo);
        if (typeof playerTempoChanged === 'function')
          playerTempoChanged();
      }
      done({ok: m.ok, error: m.error});
    }
    if (m.type === 'arrived' && window.tavioBusy)
      window.tavioBusy(-1);
  }

  function toWorker(m) {
    if (worker)
      worker.postMessage(m);
    else
      early.push(m);
  }

  function control(m, transfer) {
    if (queue)
      queue.control(m);
    else if (output)
      output.port.postMessage(m, transfer || []);
    else
      pending.push([m, transfer]);
  }

  function fromQueue(m) {
    if (m.type === 'heard') {
      underruns = m.underruns;
      if (m.gen === gen && m.frame >= 0)
        report = m;
      if (document.hidden && wanted)  // no animation frames: the show's end is watched here
        Module._tavio_web_background();
    } else if (m.type === 'recorded') {
      window.tavioRecording = wavBytes(m.samples);
    }
  }

  // The context's time now at the speakers: what the queue played at that time is heard.
  function outputTime() {
    if (context.getOutputTimestamp) {
      const t = context.getOutputTimestamp();
      if (t.performanceTime > 0)
        return t.contextTime + (performance.now() - t.performanceTime) / 1000;
    }
    return context.currentTime - (context.outputLatency || context.baseLatency || 0);
  }

  // The song frame heard now: the queue's last report advanced by the clock since (held,
  // where it stopped); the move's target until its first report. A report that said the
  // queue was short is not a limit: the worker fills it meanwhile, and a report of a
  // queue run dry comes within a few milliseconds.
  function heardFrame() {
    const r = report;
    if (!r || !context)
      return target;
    if (r.held)
      return r.frame;
    return Math.max(target, r.frame + Math.round((outputTime() - r.time) * RATE));
  }

  // Hands the show the song position heard now and the sync state of its row.
  function hear() {
    if (!arrival)
      return;
    const frame = heardFrame();
    while (rows.length > 1 && rows[1][0] <= frame)
      rows.shift();
    const row = rows.length && rows[0][0] <= frame ? rows[0] : arrival;
    setSong(frame, row);
  }

  function setSong(frame, row) {
    const at = Module._tavio_web_song_state();
    Module.HEAP32.set(row.subarray(1), at >> 2);
    Module._tavio_web_set_song(frame);
  }

  return {
    RATE,
    // The show moves the song (a start, a key, a loop): the queue drops what it holds and
    // the worker goes there.
    move(frame) {
      gen++;
      target = frame;
      arrival = null;
      rows = [];
      report = null;
      control({type: 'drop', gen});
      worker.postMessage({type: 'go', gen, frame});
    },
    // 1 once the worker is where the last move goes; the show's song state is set there.
    arrived() {
      if (!arrival)
        return 0;
      setSong(target, arrival);
      return 1;
    },
    hear,
    heardFrame,
    hold(on) {
      control({type: 'hold', on: !!on});
    },
    // M: the song plays on, unheard.
    mute(on) {
      control({type: 'mute', on: !!on});
    },
    record(frames) {
      control({type: 'record', frames});
    },
    underruns: () => underruns,
    // The live show's page has loaded: the worker parses the song and goes to `frame`,
    // the start, keeping the state there, then keeps those of the scene windows' starts.
    // A Promise of its arrival.
    prepare(frame) {
      const there = new Promise((done, failed) => { prepared = {done, failed}; });
      worker = new Worker('tavio-sound.js');
      worker.onmessage = fromWorker;
      worker.onerror = (e) => {
        console.error('Tavio: the sound worker failed: ' + e.message);
        for (const [id, done] of loads) {  // (the worker may have run out of memory)
          loads.delete(id);
          done({ok: false, error: 'the sound worker failed: ' + e.message});
        }
      };
      for (const m of early.splice(0))  // a song given before: parsed before the start
        worker.postMessage(m);
      worker.postMessage({type: 'go', gen: 0, frame});
      // Then, in the background, the states at the scene windows' starts for the jumps.
      const timeline = JSON.parse(Module.UTF8ToString(Module._tavio_web_timeline()));
      worker.postMessage({type: 'scenes', beats: timeline.scenes.map((s) => s.beat)});
      return there;
    },
    // On the start gesture: the context, the queue and the port between worker and queue.
    async start() {
      wanted = true;
      if (context) {
        context.resume().catch(() => {});
        return;
      }
      const Context = window.AudioContext || window.webkitAudioContext;
      context = new Context({sampleRate: RATE});
      if (navigator.audioSession)  // a phone's silent switch does not mute the show
        navigator.audioSession.type = 'playback';
      context.onstatechange = () => {
        // Suspended by the browser (or back from an interruption, on iOS): resumed.
        if (wanted && context.state === 'suspended')
          context.resume().catch(() => {});
      };
      document.addEventListener('visibilitychange', () => {
        if (wanted && !document.hidden && context.state !== 'running')
          context.resume().catch(() => {});
      });
      const channel = new MessageChannel();
      worker.postMessage({type: 'port', port: channel.port2}, [channel.port2]);
      const why = !window.isSecureContext ? 'this page is not a secure context (https or localhost)'
          : !(window.AudioWorkletNode && context.audioWorklet) ? 'this browser has no AudioWorklet'
          : '';
      if (!why) {
        try {
          await context.audioWorklet.addModule('sound_worklet.js');
          output = new AudioWorkletNode(context, 'tavio-sound',
                                        {numberOfInputs: 0, outputChannelCount: [2]});
          output.port.onmessage = (e) => fromQueue(e.data);
        } catch (e) {
          console.warn('Tavio: the audio worklet cannot start (' + e.message + ')');
          output = null;
        }
      }
      if (!output) {
        console.warn('Tavio: ' + (why || 'no audio worklet') + ', so the sound plays from a ' +
                     'script processor on the page, which long frames can interrupt');
        await new Promise((ok, fail) => {
          const script = document.createElement('script');
          script.src = 'sound_worklet.js';
          script.onload = ok;
          script.onerror = () => fail(new Error('sound_worklet.js is missing'));
          document.head.appendChild(script);
        });
        queue = new SoundQueue(fromQueue);
        output = context.createScriptProcessor(FALLBACK_BLOCK, 0, 2);
        output.onaudioprocess = (e) => {
          const out = e.outputBuffer;
          queue.play(out.getChannelData(0), out.getChannelData(1), out.length, e.playbackTime);
        };
      }
      for (const [m, transfer] of pending.splice(0))  // the move first, then its blocks
        control(m, transfer);
      control({type: 'port', port: channel.port1}, [channel.port1]);
      output.connect(context.destination);
      if (wanted)  // (an Escape while the worklet loaded has stopped the sound already)
        context.resume().catch(() => {});
    },
    // Escape: the sound stops.
    stop() {
      wanted = false;
      if (context)
        context.suspend().catch(() => {});
    },
    // Plays a song text: the answer is {ok: true}, or {ok: false, error: 'NAME:LINE: reason'}
    // (as tavio-song says it) with the song before playing on.
    loadSong(text, name) {
      const id = ++loadCount;
      return new Promise((done) => {
        loads.set(id, done);
        toWorker({type: 'load', id, text: String(text), name: String(name || 'song')});
      });
    },
    // Songs given and not answered yet: the start waits for them.
    loading: () => loads.size > 0,
  };
})();

// The song position being heard now, in beats of 16 rows (decimal).
function heardBeat() {
  return tavioSound.heardFrame() / Module._tavio_web_beat_frames();
}

// Plays a song text from the same beat on: a Promise of {ok: true} or {ok: false, error}.
function loadSong(text, name) {
  return tavioSound.loadSong(text, name);
}

// A 16-bit stereo WAV file of interleaved samples at the sound's rate.
function wavBytes(samples) {
  const data = samples.length * 2;
  const view = new DataView(new ArrayBuffer(44 + data));
  const text = (at, s) => [...s].forEach((c, i) => view.setUint8(at + i, c.charCodeAt(0)));
  text(0, 'RIFF');
  view.setUint32(4, 36 + data, true);
  text(8, 'WAVEfmt ');
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);          // PCM
  view.setUint16(22, 2, true);          // stereo
  view.setUint32(24, tavioSound.RATE, true);
  view.setUint32(28, tavioSound.RATE * 4, true);  // bytes per second
  view.setUint16(32, 4, true);          // bytes per frame
  view.setUint16(34, 16, true);         // bits per sample
  text(36, 'data');
  view.setUint32(40, data, true);
  for (let i = 0; i < samples.length; i++)
    view.setInt16(44 + 2 * i, samples[i], true);
  return new Uint8Array(view.buffer);
}
