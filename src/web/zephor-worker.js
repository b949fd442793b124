// The machine's own thread: the edition's WebAssembly program runs here, off the page's main
// thread, which only draws. The C++ front end (page_front_end.cpp) calls `ZephorPage`; frames
// go to the page as bitmaps, sound straight to the AudioWorklet's port.
'use strict';

const kWidth = 320, kHeight = 200;  // the show's picture
const inputs = [];   // {kind, key} from the page
// Frames become bitmaps here, off the page's thread: the page only draws them.
const canvas = new OffscreenCanvas(kWidth, kHeight);
const context = canvas.getContext('2d', { alpha: false });
let sound = null;    // MessagePort to the AudioWorklet

const post = (message, transfer) => self.postMessage(message, transfer || []);

const ZephorPage = {
  open() { post({ type: 'open' }); },
  // A frame that differs from the last, bytes R, G, B, A, of machine time `at` (ns): the
  // show's picture, or with the x-ray view on the picture and its panel, twice as wide.
  present(rgba, width, height, at) {
    if (canvas.width !== width) canvas.width = width;
    context.putImageData(new ImageData(new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, rgba.length), width,
                                       height), 0, 0);
    const bitmap = canvas.transferToImageBitmap();
    post({ type: 'frame', at, bitmap }, [bitmap]);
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
};
