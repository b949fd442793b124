// The page around the machine: the start choices, the canvas, the sound through an
// AudioWorklet, the keys, and the DOS text screen. The C++ front end calls into `ZephorPage`;
// the program itself runs in the WebAssembly module (zephor.js), which gives control back to
// the page whenever the machine waits for the real clock. Everything here stays inside one function: the module's own
// script defines many global names (run, out, err, ...).
(() => {
'use strict';

const kWidth = 320, kHeight = 200;
const kRate = 48000;

const $ = (id) => document.getElementById(id);

// KeyboardEvent.code as the key names of the host (scan code set 1 is looked up from them in
// the module); keys not listed do not reach the virtual keyboard.
const kKeyNames = (() => {
  const names = {
    Escape: 'esc', Enter: 'enter', Space: 'space', Tab: 'tab', Backspace: 'backspace',
    ArrowUp: 'up', ArrowDown: 'down', ArrowLeft: 'left', ArrowRight: 'right',
    ShiftLeft: 'lshift', ControlLeft: 'lctrl', AltLeft: 'lalt',
  };
  for (let c = 65; c <= 90; ++c) names['Key' + String.fromCharCode(c)] = String.fromCharCode(c + 32);
  for (let d = 0; d <= 9; ++d) names['Digit' + d] = String(d);
  for (let f = 1; f <= 12; ++f) names['F' + f] = 'f' + f;
  return names;
})();

// The text attributes' 16 colours as the VGA's default palette has them, in the ANSI order the
// end screen is written in (red, green, blue bits).
const kAnsiColours = ['#000000', '#aa0000', '#00aa00', '#aa5500', '#0000aa', '#aa00aa', '#00aaaa', '#aaaaaa',
                      '#555555', '#ff5555', '#55ff55', '#ffff55', '#5555ff', '#ff55ff', '#55ffff', '#ffffff'];

const page = {
  state: 'loading',     // loading, ready, running, paused, ended
  exitCode: null,
  audio: null,          // AudioContext
  output: null,         // AudioWorkletNode
  sentFrames: 0,        // sound frames handed to the worklet
  soundEnd: 0,          // machine time (s) where the sound handed over ends
  played: 0,            // frames the worklet reported played, at reportTime (audio clock)
  reportTime: 0,
  peak: 0,              // the largest level played since the start, 0..1
  frames: [],           // {at, pixels}: frames waiting for their moment in the sound
  freeFrames: [],
  presentedAt: 0,       // machine time (s) of the last frame handed over
  shownAt: -1,          // machine time (s) of the frame on the canvas
  keys: [],             // [down, name] and ['pause']
  image: null,
  context: null,
};

// The machine time of the sound at the loudspeaker: a frame is shown when its moment is
// heard. Without running sound (none in this browser, or the audio clock held) a frame is
// shown at once.
function heardSeconds() {
  if (!page.audio || page.audio.state !== 'running') return Infinity;
  const since = Math.max(0, page.audio.currentTime - page.reportTime);
  const played = Math.min(page.sentFrames, page.played + since * kRate);
  return page.soundEnd - (page.sentFrames - played) / kRate;
}

function show(id, on) { $(id).hidden = !on; }

function consoleWrite(text) {
  const el = $('console');
  el.hidden = false;
  el.textContent += text;
}

// The end screen as the terminal gets it: code page 437 already in UTF-8, colours as SGR
// sequences (30-37, 90-97 foreground, 40-47 background, 0 reset); the screen clear is a
// fresh element here.
function renderAnsi(text) {
  const el = $('console');
  el.textContent = '';
  el.hidden = false;
  let fg = 7, bg = 0;
  const parts = text.replace(/\x1b\[2J|\x1b\[H/g, '').split(/(\x1b\[[0-9;]*m)/);
  for (const part of parts) {
    const sgr = /^\x1b\[([0-9;]*)m$/.exec(part);
    if (sgr) {
      for (const p of sgr[1].split(';').map(Number)) {
        if (p === 0) { fg = 7; bg = 0; }
        else if (p >= 30 && p <= 37) fg = p - 30;
        else if (p >= 90 && p <= 97) fg = p - 90 + 8;
        else if (p >= 40 && p <= 47) bg = p - 40;
      }
      continue;
    }
    if (!part) continue;
    const span = document.createElement('span');
    span.style.color = kAnsiColours[fg];
    span.style.backgroundColor = kAnsiColours[bg];
    span.textContent = part;
    el.appendChild(span);
  }
}

// Called by the front end in the module.
const ZephorPage = {
  open() {
    show('console', false);
    show('screen', true);
    show('controls', true);
    const canvas = $('canvas');
    page.context = canvas.getContext('2d');
    page.image = page.context.createImageData(kWidth, kHeight);
    requestAnimationFrame(drawFrame);
  },

  // The frame of machine time `at`: shown when its moment comes up in the sound.
  // With the x-ray view the frame is `width` (640) wide: the show's picture and the panel.
  present(rgb, at, width = kWidth) {
    let pixels = page.freeFrames.pop();
    if (!pixels || pixels.length !== width * kHeight * 4) pixels = new Uint8ClampedArray(width * kHeight * 4);
    for (let i = 0, o = 0; i < rgb.length; ++i, o += 4) {
      const c = rgb[i];
      pixels[o] = c >> 16; pixels[o + 1] = (c >> 8) & 0xff; pixels[o + 2] = c & 0xff; pixels[o + 3] = 255;
    }
    page.frames.push({ at, pixels, width });
    page.presentedAt = at;
  },

  // The machine's sound up to machine time `end`, interleaved stereo.
  playSound(samples, end) {
    page.soundEnd = end;
    if (!samples.length) return;
    page.sentFrames += samples.length / 2;
    if (page.output) page.output.port.postMessage(samples.slice());
  },

  // The next key or command the user gave: null when there is none.
  nextKey() { return page.keys.shift() || null; },

  setPaused(paused) {
    page.state = paused ? 'paused' : 'running';
    status(paused ? 'Paused: press Pause to go on.' : '');
    if (page.audio) paused ? page.audio.suspend() : page.audio.resume();
  },

  close() {
    page.frames = [];
    if (page.output) page.output.port.postMessage('clear');
    show('screen', false);
    show('controls', false);
  },

  finished(code, endScreen) {
    page.state = 'ended';
    page.exitCode = code;
    if (endScreen) renderAnsi(endScreen);
    status(code === 0 ? '' : 'The program ended with exit code ' + code + '.');
    if (page.audio) page.audio.close();
  },
};

function status(text) {
  $('status').textContent = text;
  show('status', !!text);
}

function drawFrame() {
  if (page.state === 'ended' || !page.context) return;
  const now = heardSeconds();
  let latest = null;
  while (page.frames.length && page.frames[0].at <= now) {
    if (latest) page.freeFrames.push(latest.pixels);
    latest = page.frames.shift();
  }
  if (latest) {
    if (latest.width !== page.image.width) showWidth(latest.width);
    page.image.data.set(latest.pixels);
    page.context.putImageData(page.image, 0, 0);
    page.shownAt = latest.at;
    page.freeFrames.push(latest.pixels);
  }
  requestAnimationFrame(drawFrame);
}

// The canvas takes the frame's width: the pair with the x-ray view, the picture alone without.
function showWidth(width) {
  const canvas = $('canvas');
  canvas.width = width;
  page.image = page.context.createImageData(width, kHeight);
  $('screen').classList.toggle('pair', width > kWidth);
}

function toggleXray() {
  if (page.state === 'running' || page.state === 'paused') page.keys.push(['xray']);
}

function onKey(e) {
  if (page.state !== 'running' && page.state !== 'paused') return;
  // X is the page's, as Pause is: the x-ray view on and off.
  if (e.code === 'KeyX') {
    if (e.type === 'keydown' && !e.repeat) toggleXray();
    e.preventDefault();
    return;
  }
  if (e.code === 'Pause') {
    if (e.type === 'keydown' && !e.repeat) page.keys.push(['pause']);
    e.preventDefault();
    return;
  }
  const name = kKeyNames[e.code];
  if (!name || page.state !== 'running') return;
  page.keys.push([e.type === 'keydown', name]);
  e.preventDefault();
}

// Browsers start sound only from a user's gesture: this runs from the start button.
async function startSound() {
  try {
    page.audio = new AudioContext({ sampleRate: kRate, latencyHint: 'interactive' });
    await page.audio.audioWorklet.addModule('zephor-output.js');
    page.output = new AudioWorkletNode(page.audio, 'zephor-output', { outputChannelCount: [2] });
    page.output.port.onmessage = (e) => {
      page.played = e.data.played;
      page.peak = Math.max(page.peak, e.data.peak);
      page.reportTime = page.audio.currentTime;
    };
    page.output.connect(page.audio.destination);
    await page.audio.resume();
  } catch (error) {
    console.warn('no sound in this page:', error);
    page.audio = null;
    page.output = null;
  }
}

async function loadData() {
  const list = await (await fetch('data/files.txt')).text();
  Module.FS.mkdir('/data');
  for (const name of list.split('\n').filter(Boolean)) {
    const response = await fetch('data/' + name);
    if (!response.ok) throw new Error('data/' + name + ': ' + response.status);
    Module.FS.writeFile('/data/' + name, new Uint8Array(await response.arrayBuffer()));
  }
}

async function run(programWords) {
  $('choices').hidden = true;
  $('console').textContent = '';
  page.state = 'running';
  await startSound();
  const args = ['--sbtype=' + $('model').value, ...programWords];
  Module.callMain(args);
}

window.Module = {
  noInitialRun: true,
  // The program's console output byte by byte, as DOS puts it on the screen: text that comes
  // slowly (the -nobugs joke) shows as it comes. Its texts are plain ASCII.
  stdout: (byte) => { if (byte !== null) consoleWrite(String.fromCharCode(byte)); },
  printErr: (line) => console.warn(line),
  ZephorPage,
  onRuntimeInitialized() {
    loadData().then(() => {
      page.state = 'ready';
      $('start').disabled = false;
      $('help').disabled = false;
    }, (error) => {
      console.error(error);
      status('The data files did not load: ' + error.message);
    });
  },
};

$('start').disabled = true;
$('help').disabled = true;
$('choices').addEventListener('submit', (e) => {
  e.preventDefault();
  const words = [];
  if ($('music').checked) words.push('-card1');
  if ($('nobugs').checked) words.push('-nobugs');
  // With no words at all the program shows only its help; music off is said outright.
  if (!words.length) words.push('-card0');
  run(words);
});
$('help').addEventListener('click', () => run(['-?']));
$('xray').addEventListener('click', toggleXray);
window.addEventListener('keydown', onKey);
window.addEventListener('keyup', onKey);

// What the page's own test reads.
window.zephor = {
  get state() { return page.state; },
  get exitCode() { return page.exitCode; },
  get shownSeconds() { return page.shownAt; },
  get machineSeconds() { return page.presentedAt; },
  get soundPeak() { return page.peak; },
  // The canvas as it stands: 320 x 200, or 640 x 200 with the x-ray view.
  canvasPixels() {
    return Array.from(page.context.getImageData(0, 0, page.context.canvas.width, kHeight).data);
  },
  get canvasWidth() { return page.context ? page.context.canvas.width : 0; },
  text() { return $('console').textContent; },
};
})();
