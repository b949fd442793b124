// The sound card's output in the page: the machine's 48 kHz stereo stream, handed in by the
// machine's worker in chunks, played in order. It reports where in the stream it is, so that
// the page shows each frame as its sound is heard, and the level that really came out.
const kStartFrames = 2400;  // 50 ms
// The most sound kept waiting. The machine makes its sound at the real clock's pace, so a
// queue longer than this (sound made while the output was still starting, or after a stall)
// would stay that much behind the picture and the keys for good: its oldest part is dropped.
const kMostFrames = 4800;   // 100 ms

class ZephorOutput extends AudioWorkletProcessor {
  constructor() {
    super();
    this.chunks = [];    // {samples: Int16Array (interleaved stereo), first: its output frame}
    this.offset = 0;     // samples of chunks[0] already played
    this.position = 0;   // the output frame after the last one played: its machine time
    this.peak = 0;       // largest sample since the last report, 0..1
    this.sinceReport = 0;
    // Playing starts, and starts again after the stream ran dry, only with some sound queued:
    // the page hands sound in at its own uneven pace.
    this.buffering = true;
    this.queued = 0;     // frames waiting
    // The page's own switches, at once rather than after the sound already queued: held (the
    // show paused: nothing is played, the queue waits) and muted (played as silence).
    this.held = false;
    this.muted = false;
    // The sound comes from the machine's worker on a port the page hands over; the page's
    // switches on the node's own port.
    const take = (e) => {
      if (e.data === 'clear') { this.chunks = []; this.offset = 0; this.queued = 0; return; }
      this.chunks.push(e.data);
      this.queued += e.data.samples.length / 2;
    };
    this.port.onmessage = (e) => {
      if (e.data.port) e.data.port.onmessage = take;
      if ('held' in e.data) this.held = e.data.held;
      if ('muted' in e.data) this.muted = e.data.muted;
    };
  }

  // Drops the oldest sound down to what playing starts with.
  trim() {
    let drop = this.queued - kStartFrames;
    while (drop > 0 && this.chunks.length) {
      const left = (this.chunks[0].samples.length - this.offset) / 2;
      const n = Math.min(left, drop);
      this.offset += n * 2;
      this.queued -= n;
      drop -= n;
      this.position = this.chunks[0].first + this.offset / 2;
      if (this.offset >= this.chunks[0].samples.length) { this.chunks.shift(); this.offset = 0; }
    }
  }

  process(inputs, outputs) {
    const [left, right] = outputs[0];
    if (this.held) {
      left.fill(0); if (right) right.fill(0);
      return true;
    }
    if (this.queued > kMostFrames) this.trim();
    if (this.buffering && this.queued >= kStartFrames) this.buffering = false;
    const gain = this.muted ? 0 : 1 / 32768;
    // A run of frames at a time, from one chunk: the loop that runs 48000 times a second
    // touches only numbers.
    let peak = this.peak;
    for (let i = 0; i < left.length;) {
      if (this.buffering || !this.chunks.length) {
        this.buffering = true;
        left.fill(0, i);
        if (right) right.fill(0, i);
        break;
      }
      const { samples: chunk, first } = this.chunks[0];
      const n = Math.min(left.length - i, (chunk.length - this.offset) >> 1);
      for (let k = 0, o = this.offset; k < n; ++k, o += 2) {
        const l = chunk[o] * gain, r = chunk[o + 1] * gain;
        left[i + k] = l;
        if (right) right[i + k] = r;
        peak = Math.max(peak, Math.abs(l), Math.abs(r));
      }
      i += n;
      this.queued -= n;
      this.offset += 2 * n;
      this.position = first + this.offset / 2;
      if (this.offset >= chunk.length) { this.chunks.shift(); this.offset = 0; }
    }
    this.peak = peak;
    this.sinceReport += left.length;
    if (this.sinceReport >= 2400) {  // every 50 ms
      this.port.postMessage({ position: this.position, peak: this.peak, muted: this.muted });
      this.peak = 0;
      this.sinceReport = 0;
    }
    return true;
  }
}

registerProcessor('zephor-output', ZephorOutput);
