#!/usr/bin/env python3
"""A sound device that stops and comes back, for the end-to-end tests: reads what SDL's
disk audio driver writes into a FIFO, and checks that the sound came back after each stop.

  device.py read FIFO DIR [READ_S STOP_S CYCLES]
      Reads FIFO into DIR/seg-000.raw, seg-001.raw, ...: one file per stretch of reading
      (big-endian 16-bit stereo, as the show writes it). With READ_S STOP_S CYCLES it reads
      READ_S seconds and stops STOP_S seconds, CYCLES times, then reads to the end; without,
      SIGUSR1 stops reading and SIGUSR2 resumes. Logs to stdout with times.
  device.py check DIR LIMIT_S [WINDOW_S]
      After each stop (seg-001 on), the sound must come back: a stretch of silence longer
      than LIMIT_S seconds after the pipe's backlog fails. With WINDOW_S, only the first
      WINDOW_S seconds after the backlog of each stretch are checked (the rest may be
      paused or jumping). Without WINDOW_S, seg-000 is checked too, from its first sound
      on (before it the show starts up).
"""
import os
import re
import select
import signal
import sys
import time

RATE_BYTES = 44100 * 4  # bytes per second of sound
BACKLOG = 96 * 1024     # the pipe's 64 KiB, the blocked write and stdio's buffer, rendered before the stop


def read(fifo, out_dir, schedule):
    t0 = time.time()
    state = {'reading': True, 'changed': False}

    def log(s):
        print('%.2f %s' % (time.time() - t0, s), flush=True)

    def stop(*_):
        state['reading'], state['changed'] = False, True

    def resume(*_):
        state['reading'], state['changed'] = True, True

    signal.signal(signal.SIGUSR1, stop)
    signal.signal(signal.SIGUSR2, resume)
    fd = os.open(fifo, os.O_RDONLY)
    log('opened')
    seg = 0
    out = open(os.path.join(out_dir, 'seg-%03d.raw' % seg), 'wb')
    plan = []  # (time, reading) changes of the schedule
    if schedule:
        read_s, stop_s, cycles = schedule
        at = time.time()
        for _ in range(cycles):
            plan += [(at + read_s, False), (at + read_s + stop_s, True)]
            at += read_s + stop_s
    while True:
        if plan and time.time() >= plan[0][0]:
            state['reading'], state['changed'] = plan.pop(0)[1], True
        if state['changed']:
            state['changed'] = False
            if state['reading']:
                out.close()
                seg += 1
                out = open(os.path.join(out_dir, 'seg-%03d.raw' % seg), 'wb')
                log('reading again (seg-%03d)' % seg)
            else:
                out.flush()
                log('stopped reading')
        if not state['reading']:
            time.sleep(0.02)
            continue
        try:
            ready = select.select([fd], [], [], 0.02)[0]
        except InterruptedError:
            continue
        if ready:
            b = os.read(fd, 65536)
            if not b:
                log('end of the sound')
                out.close()
                return
            out.write(b)


def silent_runs(data, limit_bytes):
    """(start, length) in bytes of every run of zero frames longer than limit_bytes."""
    return [(m.start(), m.end() - m.start()) for m in re.finditer(rb'\x00+', data)
            if m.end() - m.start() > limit_bytes]


def check(out_dir, limit_s, window_s):
    limit = int(limit_s * RATE_BYTES)
    names = sorted(n for n in os.listdir(out_dir) if re.match(r'seg-\d+\.raw$', n))
    bad = 0
    for n in names:
        if window_s is not None and n == 'seg-000.raw':
            continue
        data = open(os.path.join(out_dir, n), 'rb').read()
        if n == 'seg-000.raw':
            m = re.search(rb'[^\x00]', data)
            if m is None:
                print('%s: no sound at all (%.1f s)' % (n, len(data) / RATE_BYTES))
                bad += 1
                continue
            data = data[m.start() // 4 * 4:]
            skip = 0
        else:
            skip = min(BACKLOG, len(data))
        if window_s is not None:
            data = data[:skip + int(window_s * RATE_BYTES)]
        for start, length in silent_runs(data, limit):
            end = start + length
            if end <= skip:
                continue
            print('%s: %.2f s of silence from %.2f s, after the device took samples again' %
                  (n, length / RATE_BYTES, start / RATE_BYTES))
            bad += 1
        print('%s: %.1f s of sound read' % (n, len(data) / RATE_BYTES))
    return 1 if bad else 0


if __name__ == '__main__':
    a = sys.argv[1:]
    if len(a) >= 3 and a[0] == 'read':
        read(a[1], a[2], (float(a[3]), float(a[4]), int(a[5])) if len(a) == 6 else None)
    elif len(a) in (3, 4) and a[0] == 'check':
        sys.exit(check(a[1], float(a[2]), float(a[3]) if len(a) == 4 else None))
    else:
        sys.exit(__doc__)
