// The machine's own thread: the edition's WebAssembly program runs here, off the page's main
// thread, which only draws. The C++ front end (page_front_end.cpp) calls `ZephorPage`; frames
// go to the page as bytes, sound straight to the AudioWorklet's port.
'use strict';

const inputs = [];   // {kind, key} from the page
// The frames' buffers the page has drawn and handed back, for the next frames: a few suffice
// (the frames the page waits to show, about 0.15 s of the show).
const spare = [];
const kMostSpare = 16;
let sound = null;    // MessagePort to the AudioWorklet

const post = (message, transfer) => self.postMessage(message, transfer || []);

const ZephorPage = {
  open() { post({ type: 'open' }); },
  // A frame that differs from the last, bytes R, G, B, A, of machine time `at` (ns): the
  // show's picture, or with the x-ray view on the picture and its panel, twice as wide.
  present(rgba, width, height, at) {
    let pixels = spare.pop();
    if (!pixels || pixels.byteLength !== rgba.length) pixels = new ArrayBuffer(rgba.length);
    new Uint8Array(pixels).set(rgba);
    post({ type: 'frame', at, width, pixels }, [pixels]);
  },
  // The machine's sound, interleaved stereo, from its output frame `first` on.
  playSound(samples, first) {
    if (!samples.length || !sound) return;
    const copy = samples.slice();
    sound.postMessage({ samples: copy, first }, [copy.buffer]);
  },
  nextInput: () => inputs.shift() || null,
  setPaused(paused) { post({ type: 'paused', paused }); },
  timeline({ marks, end }) { post({ type: 'timeline', marks, end }); },
  close() {
    if (sound) sound.postMessage('clear');
    post({ type: 'close' });
  },
  finished(code, endScreen) { post({ type: 'finished', code, endScreen }); },
};

function fail(sentence) { post({ type: 'error', sentence }); }

async function start({ scriptUrl, exportName, wasm, files, args, soundPort }) {
  sound = soundPort;
  try {
    importScripts(scriptUrl);
  } catch (error) {
    fail(`The program file ${exportName}.js is damaged (${error.message}).`);
    return;
  }
  const factory = self[exportName];
  if (typeof factory !== 'function') {
    fail(`The program file ${exportName}.js is damaged: it defines no program.`);
    return;
  }
  const module = await factory({
    noInitialRun: true,
    instantiateWasm(imports, done) {
      WebAssembly.instantiate(wasm, imports).then((instance) => done(instance, wasm),
        (error) => fail(`The program could not start (${error.message}).`));
      return {};
    },
    // The program's console output as DOS puts it on the screen: text that comes slowly (the
    // -nobugs joke) shows as it comes. Its texts are plain ASCII.
    stdout: (byte) => { if (byte !== null) post({ type: 'console', text: String.fromCharCode(byte) }); },
    // Its notices and errors go to the page, which shows them in its own words.
    printErr: (line) => post({ type: 'stderr', line }),
    onAbort: (what) => fail(`The program stopped on an internal error (${what}).`),
    ZephorPage,
  });
  module.FS.mkdir('/data');
  for (const f of files) module.FS.writeFile('/data/' + f.name, new Uint8Array(f.bytes));
  post({ type: 'running' });
  try {
    module.callMain(args);
  } catch (error) {
    fail(`The program stopped on an internal error (${error.message || error}).`);
  }
}

self.onmessage = (e) => {
  const m = e.data;
  if (m.type === 'start') start(m);
  else if (m.type === 'input') inputs.push(m.input);
  else if (m.type === 'spare' && spare.length < kMostSpare) spare.push(m.pixels);
};
