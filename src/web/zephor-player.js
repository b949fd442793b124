// One show in the page: a worker running a fresh instance of the edition's program
// (zephor-worker.js), its frames on the canvas at the moment their sound leaves the speaker,
// its sound through an AudioWorklet, and what the user presses.
import { exportName } from './zephor-loader.js';

export const kWidth = 320, kHeight = 200;
const kRate = 48000;
const kSoundStartMs = 2000;
// The page asks for a turn to draw this long before a frame's moment: a timer may fire late.
const kEarlyMs = 4;
// The longest it waits before it looks at the sound's clock again (which a seek moves).
const kLongestWaitMs = 100;
// As the native program says it (with its own words for the page's notice line).
export const kNoSound = 'No sound device: the show plays silent.';

export class Show {
  // `audio`: an AudioContext made during the user's gesture (null: no sound). `ui` gets
  // onOpen(), onPaused(paused), onFrameWidth(width), onConsole(text), onFinished(code, endScreen),
  // onError(sentence), onNotice(sentence, lasting), onProgramLine(line) (what it writes to stderr).
  // `smooth`: a 2D canvas for the enlarged or stacked picture (setView).
  constructor({ canvas, smooth, audio, ui }) {
    this.canvas = canvas;
    this.smooth = smooth;
    this.upscale = 0;
    this.stacked = false;
    canvas.width = kWidth;  // the show's picture until a frame says otherwise
    this.context = canvas.getContext('2d', { alpha: false });
    this.audio = audio;
    this.ui = ui;
    this.worker = null;
    this.output = null;         // AudioWorkletNode
    this.soundReady = null;     // Promise of the port the worker sends the sound to (or null)
    this.gain = null;           // the volume slider's GainNode
    this.position = 0;          // the output frame the worklet reported played up to, at reportTime
    this.reportTime = 0;
    this.peak = 0;              // the largest level played since the start, 0..1
    this.recentPeak = 0;        // the largest level of the worklet's last report
    // Frames still to come (at > the moment heard), and the newest one whose moment has come
    // but that is not drawn yet: a page that does not draw (a hidden tab) keeps no more.
    this.queue = [];            // {at (ns), width, pixels: ArrayBuffer of bytes R, G, B, A}
    this.due = null;
    this.shownNs = -1;          // machine time of the frame on the canvas
    this.onShown = null;        // called after each frame drawn (the timeline follows it)
    this.drawAsked = false;     // an animation frame asked for
    this.timer = 0;             // waiting for the next frame's moment
    this.paused = false;
    this.muted = false;
    this.state = 'starting';    // starting, running, ended
  }

  // The machine time of the sound now leaving the speaker: where the worklet has played up
  // to (an output frame is a moment of machine time), less the time the sound takes from the
  // worklet through the system's output. Without running sound (none in this browser, or the
  // audio clock held) every frame is due at once.
  heardSeconds() {
    const a = this.audio;
    if (!a || !this.output || a.state !== 'running' || !this.position) return Infinity;
    const since = Math.min(0.1, Math.max(0, a.currentTime - this.reportTime));  // no further than a report
    const latency = a.outputLatency || a.baseLatency || 0;
    return (this.position + since * kRate) / kRate - latency;
  }
  soundSeconds() { return this.position / kRate; }

  // Frames whose moment has passed are dropped, all but the newest.
  settle() {
    const now = this.heardSeconds() * 1e9;
    while (this.queue.length && this.queue[0].at <= now) {
      this.giveBack(this.due);
      this.due = this.queue.shift();
    }
    // The first frame of another width (the x-ray view came or went) is due at once: the view
    // answers its key without waiting for the sound queued ahead of it (the sound's lead,
    // about 0.15 s), and the picture holds that long after it instead.
    if (this.due && this.due.width !== this.canvas.width) return;
    const change = this.queue.findIndex((f) => f.width !== this.canvas.width);
    if (change < 0) return;
    this.giveBack(this.due);
    for (const f of this.queue.splice(0, change)) this.giveBack(f);
    this.due = this.queue.shift();
  }

  // The page draws only when a frame's moment has come: between frames the browser has
  // nothing to render, and with no frame to come (paused, a hidden tab) it asks for nothing.
  schedule() {
    if (this.state !== 'running' || this.drawAsked || this.timer) return;
    if (!this.due && !this.queue.length) return;
    const wait = this.due ? 0 : (this.queue[0].at / 1e9 - this.heardSeconds()) * 1000 - kEarlyMs;
    if (wait > 0) {
      this.timer = setTimeout(() => { this.timer = 0; this.schedule(); }, Math.min(wait, kLongestWaitMs));
      return;
    }
    this.drawAsked = true;
    requestAnimationFrame(() => this.draw());
  }

  draw() {
    this.drawAsked = false;
    if (this.state !== 'running') return;
    this.settle();
    if (this.due) {
      // The canvas takes the frame's width: 640 for the x-ray view's pair, 320 without it.
      const { width, pixels } = this.due;
      if (this.canvas.width !== width) {
        this.canvas.width = width;
        this.ui.onFrameWidth(width);
      }
      this.context.putImageData(new ImageData(new Uint8ClampedArray(pixels), width, kHeight), 0, 0);
      this.shownNs = this.due.at;
      this.giveBack(this.due);
      this.due = null;
      this.paintSmooth();
      if (this.onShown) this.onShown();
    }
    this.schedule();
  }

  // The picture `times` (a whole number) its size on the second canvas, which the page shows
  // instead of the canvas itself (smoothed down, or at that size); `stacked`: the x-ray view's
  // panel under the picture rather than beside it. 0 and not stacked: the canvas alone.
  setView(times, stacked) {
    this.upscale = times;
    this.stacked = stacked;
    this.smooth.hidden = !times;
    this.canvas.classList.toggle('under-smooth', times > 0);
    this.paintSmooth();
  }

  paintSmooth() {
    const n = this.upscale;
    if (!n) return;
    const halves = this.stacked && this.canvas.width > kWidth;
    const width = (halves ? kWidth : this.canvas.width) * n, height = (halves ? 2 : 1) * kHeight * n;
    if (this.smooth.width !== width || this.smooth.height !== height) {
      this.smooth.width = width;
      this.smooth.height = height;
    }
    const context = this.smooth.getContext('2d', { alpha: false });
    context.imageSmoothingEnabled = false;
    if (halves) {
      context.drawImage(this.canvas, 0, 0, kWidth, kHeight, 0, 0, width, height / 2);
      context.drawImage(this.canvas, kWidth, 0, kWidth, kHeight, 0, height / 2, width, height / 2);
    } else {
      context.drawImage(this.canvas, 0, 0, width, height);
    }
  }

  // A frame's bytes go back to the worker for a frame to come: the show allocates no frame of
  // its own after its first few, and its collector has nothing of theirs to sweep.
  giveBack(frame) {
    if (frame && this.worker) this.worker.postMessage({ type: 'spare', pixels: frame.pixels }, [frame.pixels]);
  }

  dropFrames() {
    this.queue = [];
    this.due = null;
  }

  // The worklet plays what the worker sends it on a port of their own. A browser without a
  // sound device may never finish starting its output (Firefox's resume() stays pending): after
  // kSoundStartMs the show goes on silent, its frames on the machine's own clock.
  async startSound() {
    const a = this.audio;
    if (!a) {
      this.ui.onNotice(kNoSound, true);
      return null;
    }
    const setUp = async () => {
      await a.audioWorklet.addModule('zephor-output.js');
      const output = new AudioWorkletNode(a, 'zephor-output', { outputChannelCount: [2] });
      this.gain = new GainNode(a);
      output.connect(this.gain).connect(a.destination);
      await a.resume();
      return output;
    };
    let timer = 0;
    const late = new Promise((resolve) => { timer = setTimeout(() => resolve(null), kSoundStartMs); });
    let output = null;
    try {
      output = await Promise.race([setUp(), late]);
    } catch {
      output = null;
    }
    clearTimeout(timer);
    if (!output || a.state !== 'running') {
      this.audio = null;
      this.gain = null;
      a.close().catch(() => {});
      if (this.state !== 'ended') this.ui.onNotice(kNoSound, true);
      return null;
    }
    this.output = output;
    output.port.onmessage = (e) => {
      this.position = e.data.position;
      this.peak = Math.max(this.peak, e.data.peak);
      this.recentPeak = e.data.peak;
      this.outputMuted = e.data.muted;
      this.reportTime = a.currentTime;
      // The sound's clock may have jumped (a seek): the wait for the next frame is measured again.
      clearTimeout(this.timer);
      this.timer = 0;
      this.schedule();
    };
    const channel = new MessageChannel();
    output.port.postMessage({ port: channel.port1 }, [channel.port1]);
    return channel.port2;
  }

  // The sound's output and the machine's worker start while the edition still loads (run
  // waits for them): on a slow link each is a round trip.
  prepare() {
    if (this.soundReady) return;
    this.soundReady = this.startSound();
    this.worker = new Worker('zephor-worker.js');
    this.worker.onmessage = (e) => this.onMessage(e.data);
    this.worker.onerror = (e) => { e.preventDefault(); this.fail(`The program stopped on an internal error (${e.message}).`); };
  }

  // Runs the edition (as loadEdition gives it) with the arguments.
  async run({ program, scriptUrl, wasm, files }, args) {
    this.prepare();
    const soundPort = await this.soundReady;
    if (this.state === 'ended') return;
    this.worker.postMessage({ type: 'start', scriptUrl, exportName: exportName(program), wasm, files, args, soundPort },
                            soundPort ? [soundPort] : []);
  }

  onMessage(m) {
    switch (m.type) {
      case 'running': this.state = 'running'; break;
      case 'open':
        this.ui.onOpen();
        this.schedule();
        break;
      case 'frame':
        this.queue.push({ at: m.at, width: m.width, pixels: m.pixels });
        this.settle();
        this.schedule();
        break;
      case 'console': this.ui.onConsole(m.text); break;
      case 'paused':
        // The output holds what it has queued, rather than stopping the audio clock, which
        // some browsers take most of a second to start again.
        this.paused = m.paused;
        if (this.output) this.output.port.postMessage({ held: m.paused });
        this.ui.onPaused(m.paused);
        break;
      case 'stderr': this.ui.onProgramLine(m.line); break;
      case 'close': this.dropFrames(); break;
      case 'timeline':  // for the timeline under the picture (zephor-timeline.js)
        window.dispatchEvent(new CustomEvent('zephor-timeline', { detail: { show: this, marks: m.marks, end: m.end } }));
        break;
      case 'finished':
        if (this.state === 'ended') return;
        this.end();
        this.ui.onFinished(m.code, m.endScreen);
        break;
      case 'error': this.fail(m.sentence); break;
    }
  }

  fail(sentence) {
    if (this.state === 'ended') return;
    this.end();
    this.ui.onError(sentence);
  }

  end() {
    this.state = 'ended';
    clearTimeout(this.timer);
    this.timer = 0;
    this.dropFrames();
    if (this.worker) this.worker.terminate();
    this.worker = null;
    if (this.audio) this.audio.close().catch(() => {});
  }

  // What the user asks: 'pause', 'quit', 'mute', 'xray', or a key going down or up.
  send(kind, key) { if (this.worker) this.worker.postMessage({ type: 'input', input: { kind, key } }); }
  key(down) {
    // Esc while paused ends the show: the program cannot hear a key while its machine stands.
    if (this.paused) { if (down) this.send('quit'); return; }
    this.send(down ? 'down' : 'up', 'esc');
  }
  togglePause() { this.send('pause'); }
  stop() { this.send('quit'); }
  toggleXray() { this.send('xray'); }
  // Muting is the page's own: the output goes silent at once, not after the sound already queued.
  toggleMute() {
    this.muted = !this.muted;
    if (this.output) this.output.port.postMessage({ muted: this.muted });
    return this.muted;
  }
  setVolume(level) { if (this.gain) this.gain.gain.value = level; }

  framesKept() { return this.queue.length + (this.due ? 1 : 0); }
}
