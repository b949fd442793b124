// One show in the page: a fresh instance of the edition's program, its frames on the canvas
// at the moment their sound leaves the speaker, its sound through an AudioWorklet, and what
// the user presses. The C++ front end (page_front_end.cpp) calls the `ZephorPage` methods.

export const kWidth = 320, kHeight = 200;
const kRate = 48000;

export class Show {
  // `audio`: an AudioContext made during the user's gesture (null: no sound). `ui` gets
  // onOpen(), onPaused(paused), onConsole(text), onFinished(code, endScreen), onError(sentence).
  constructor({ canvas, audio, ui }) {
    this.canvas = canvas;
    this.context = canvas.getContext('2d', { alpha: false });
    this.image = this.context.createImageData(kWidth, kHeight);
    this.audio = audio;
    this.ui = ui;
    this.output = null;         // AudioWorkletNode
    this.gain = null;           // the volume slider's GainNode
    this.sentFrames = 0;        // sound frames handed to the worklet
    this.soundEnd = 0;          // machine time (s) where the sound handed over ends
    this.played = 0;            // frames the worklet reported played, at reportTime (audio clock)
    this.reportTime = 0;
    this.peak = 0;              // the largest level played since the start, 0..1
    this.recentPeak = 0;        // the largest level of the worklet's last report
    // Frames still to come (at > the moment heard), and the newest one whose moment has come
    // but that is not drawn yet: a page that does not draw (a hidden tab) keeps no more.
    this.queue = [];            // {at (ns), pixels}
    this.due = null;
    this.pool = [];
    this.shownNs = -1;          // machine time of the frame on the canvas
    this.inputs = [];           // {kind, key}
    this.paused = false;
    this.muted = false;
    this.state = 'starting';    // starting, running, ended
    this.drawing = false;
  }

  // The machine time of the sound now leaving the speaker: what was played, less the time the
  // sound takes from the worklet through the system's output. Without running sound (none in
  // this browser, or the audio clock held) every frame is due at once.
  heardSeconds() {
    const a = this.audio;
    if (!a || !this.output || a.state !== 'running' || !this.sentFrames) return Infinity;
    const since = Math.max(0, a.currentTime - this.reportTime);
    const played = Math.min(this.sentFrames, this.played + since * kRate);
    const latency = a.outputLatency || a.baseLatency || 0;
    return this.soundEnd - (this.sentFrames - played) / kRate - latency;
  }

  settle() {
    const now = this.heardSeconds() * 1e9;
    while (this.queue.length && this.queue[0].at <= now) {
      if (this.due) this.pool.push(this.due.pixels);
      this.due = this.queue.shift();
    }
  }

  draw() {
    if (this.state !== 'running') { this.drawing = false; return; }
    this.settle();
    if (this.due) {
      this.image.data.set(this.due.pixels);
      this.context.putImageData(this.image, 0, 0);
      this.shownNs = this.due.at;
      this.pool.push(this.due.pixels);
      this.due = null;
    }
    requestAnimationFrame(() => this.draw());
  }

  async startSound() {
    const a = this.audio;
    if (!a) return;
    try {
      await a.audioWorklet.addModule('zephor-output.js');
      this.output = new AudioWorkletNode(a, 'zephor-output', { outputChannelCount: [2] });
      this.output.port.onmessage = (e) => {
        this.played = e.data.played;
        this.peak = Math.max(this.peak, e.data.peak);
        this.recentPeak = e.data.peak;
        this.reportTime = a.currentTime;
      };
      this.gain = new GainNode(a);
      this.output.connect(this.gain).connect(a.destination);
      await a.resume();
    } catch (error) {
      console.warn('no sound in this page:', error);
      this.output = null;
    }
  }

  // Runs `program` (its factory and compiled wasm) with the data files and the arguments.
  async run({ factory, wasm, files }, args) {
    await this.startSound();
    const show = this;
    const module = await factory({
      noInitialRun: true,
      instantiateWasm(imports, done) {
        WebAssembly.instantiate(wasm, imports).then((instance) => done(instance, wasm),
          (error) => show.fail(`The program could not start (${error.message}).`));
        return {};
      },
      // The program's console output byte by byte, as DOS puts it on the screen: text that
      // comes slowly (the -nobugs joke) shows as it comes. Its texts are plain ASCII.
      stdout: (byte) => { if (byte !== null) this.ui.onConsole(String.fromCharCode(byte)); },
      printErr: (line) => console.warn(line),
      onAbort: (what) => this.fail(`The program stopped on an internal error (${what}).`),
      ZephorPage: this.frontEnd(),
    });
    module.FS.mkdir('/data');
    for (const f of files) module.FS.writeFile('/data/' + f.name, new Uint8Array(f.bytes));
    this.state = 'running';
    try {
      module.callMain(args);
    } catch (error) {
      this.fail(`The program stopped on an internal error (${error.message || error}).`);
    }
  }

  fail(sentence) {
    if (this.state === 'ended') return;
    this.end();
    this.ui.onError(sentence);
  }

  end() {
    this.state = 'ended';
    this.queue = [];
    this.due = null;
    if (this.audio) this.audio.close().catch(() => {});
  }

  // What the user asks: 'pause', 'quit', 'mute', or a key going down or up.
  send(kind, key) { this.inputs.push({ kind, key }); }
  key(down) {
    // Esc while paused ends the show: the program cannot hear a key while its machine stands.
    if (this.paused) { if (down) this.send('quit'); return; }
    this.send(down ? 'down' : 'up', 'esc');
  }
  togglePause() { this.send('pause'); }
  stop() { this.send('quit'); }
  toggleMute() { this.muted = !this.muted; this.send('mute'); return this.muted; }
  setVolume(level) { if (this.gain) this.gain.gain.value = level; }

  frontEnd() {
    return {
      open: () => {
        this.drawing = true;
        this.ui.onOpen();
        requestAnimationFrame(() => this.draw());
      },
      // A frame that differs from the last, bytes R, G, B, A, of machine time `at` (ns).
      present: (rgba, at) => {
        const pixels = this.pool.pop() || new Uint8ClampedArray(kWidth * kHeight * 4);
        pixels.set(rgba);
        this.queue.push({ at, pixels });
        this.settle();
      },
      // The machine's sound up to machine time `end` (s), interleaved stereo.
      playSound: (samples, end) => {
        this.soundEnd = end;
        if (!samples.length || !this.output) return;
        this.sentFrames += samples.length / 2;
        this.output.port.postMessage(samples.slice());
      },
      nextInput: () => this.inputs.shift() || null,
      setPaused: (paused) => {
        this.paused = paused;
        if (this.audio && this.output) (paused ? this.audio.suspend() : this.audio.resume()).catch(() => {});
        this.ui.onPaused(paused);
      },
      close: () => {
        this.queue = [];
        this.due = null;
        if (this.output) this.output.port.postMessage('clear');
      },
      finished: (code, endScreen) => {
        if (this.state === 'ended') return;
        this.end();
        this.ui.onFinished(code, endScreen);
      },
    };
  }

  framesKept() { return this.queue.length + (this.due ? 1 : 0); }
}
