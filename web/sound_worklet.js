// The page's audio queue: plays the blocks of song that the sound worker renders ahead,
// says which song frame it played at which context time, and tells the worker how far it
// has played. Loaded two ways: as the AudioWorklet module (the processor 'tavio-sound'), or,
// where no AudioWorklet runs, as a plain script whose SoundQueue a script processor on the
// page calls. Either way SoundQueue does the work.
//   control (from the page): {type: 'port', port}, {type: 'drop', gen},
//                            {type: 'hold', on}, {type: 'mute', on}, {type: 'record', frames}
//   to the page: {type: 'heard', gen, frame, time, held, underruns},
//                {type: 'recorded', samples}
'use strict';

const REPORT_FRAMES = 1024;  // the queue reports every 23 ms (8 of the worklet's quanta)

class SoundQueue {
  // tell(message, transfer): to the page.
  constructor(tell) {
    this.tell = tell;
    this.port = null;       // to the worker
    this.gen = -1;          // the song move whose blocks play; older ones are thrown away
    this.blocks = [];       // {frame, samples: Int16Array of interleaved stereo}, in order
    this.at = 0;            // frames of blocks[0] played
    this.next = -1;         // the song frame to play next, -1 before this move's first block
    this.held = false;      // Space: nothing plays, the queue stays
    this.muted = false;     // M: the song plays on (and is reported) but silence is sent
    this.underruns = 0;     // quanta that ran out of song while playing
    this.untold = 0;        // frames played since the last report (one every REPORT_FRAMES)
    this.tellNow = true;    // report at the next quantum (a move, a hold, the start)
    this.record = null;     // {samples, kept, on} while ?record keeps what is played
  }

  control(m) {
    switch (m.type) {
    case 'port':
      this.port = m.port;
      this.port.onmessage = (e) => this.take(e.data);
      break;
    case 'drop':  // a move of the song: what is queued is not played out
      this.gen = m.gen;
      this.blocks.length = 0;
      this.at = 0;
      this.next = -1;
      this.tellNow = true;
      break;
    case 'hold':
      this.held = m.on;
      this.tellNow = true;
      break;
    case 'mute':
      this.muted = m.on;
      break;
    case 'record':
      this.record = {samples: new Int16Array(2 * m.frames), kept: 0, on: false};
      break;
    }
  }

  take(m) {
    if (m.type !== 'block' || m.gen !== this.gen)
      return;
    if (this.next < 0)
      this.next = m.frame;
    this.blocks.push(m);
  }

  keep(l, r) {
    const rec = this.record;
    rec.samples[2 * rec.kept] = l;
    rec.samples[2 * rec.kept + 1] = r;
    if (++rec.kept === rec.samples.length >> 1) {
      this.tell({type: 'recorded', samples: rec.samples}, [rec.samples.buffer]);
      this.record = null;
    }
  }

  // Fills n frames of left and right (the context's time of the first is `time`): the
  // song while there is some and it is not held, then silence.
  play(left, right, n, time) {
    const first = this.next;
    let i = 0;
    if (!this.held) {
      while (i < n && this.blocks.length) {
        const b = this.blocks[0], s = b.samples;
        const frames = s.length >> 1;
        const take = Math.min(n - i, frames - this.at);
        const muted = this.muted;
        for (let k = 0, p = 2 * this.at; k < take; k++, p += 2) {
          const l = muted ? 0 : s[p], r = muted ? 0 : s[p + 1];
          left[i + k] = l / 32768;
          right[i + k] = r / 32768;
          if (this.record) {
            this.record.on = true;
            this.keep(l, r);
          }
        }
        i += take;
        this.at += take;
        this.next = b.frame + this.at;
        if (this.at === frames) {
          this.blocks.shift();
          this.at = 0;
        }
      }
      if (i < n && this.next >= 0)
        this.underruns++;
    }
    for (; i < n; i++) {
      left[i] = right[i] = 0;
      if (this.record && this.record.on)
        this.keep(0, 0);
    }
    this.untold += n;
    if (this.tellNow || this.untold >= REPORT_FRAMES) {
      this.tellNow = false;
      this.untold = 0;
      this.tell({type: 'heard', gen: this.gen, frame: first, time, held: this.held,
                 underruns: this.underruns});
      if (this.port && this.next >= 0)
        this.port.postMessage({type: 'played', gen: this.gen, frame: this.next, pull: n});
    }
  }
}

if (typeof registerProcessor === 'function') {
  class SoundProcessor extends AudioWorkletProcessor {
    constructor() {
      super();
      this.queue = new SoundQueue((m, transfer) => this.port.postMessage(m, transfer || []));
      this.port.onmessage = (e) => this.queue.control(e.data);
    }

    process(inputs, outputs) {
      const out = outputs[0];
      this.queue.play(out[0], out[1], out[0].length, currentTime);
      return true;
    }
  }
  registerProcessor('tavio-sound', SoundProcessor);
}
