// The page around the show: the start screen and its choices, loading the chosen edition,
// the player's controls and keys, the layout, and the text screens after. The program runs
// in the edition's WebAssembly module (zephor-player.js starts it).
import { loadEdition, LoadError } from './zephor-loader.js';
import { Show, kWidth, kHeight } from './zephor-player.js';
import { renderAnsi } from './zephor-text.js';
import { startArgs } from './zephor-timeline.js';

const $ = (id) => document.getElementById(id);
const kIdleMs = 2000;  // the controls fade after this long without a pointer move
const kNoticeMs = 2500;  // a notice on the picture stays this long
// What the program writes about the host's own switches: the page says its own words for
// them (its keys are not the native window's) on the picture.
const kHostNotice = /^[\w-]+: (x-ray view o(n|ff)\b|paused \(|running$|sound muted|sound on$)/;

const params = new URLSearchParams(location.search);
const page = {
  state: 'loading',   // loading, ready, failed, starting, running, paused, ended
  show: null,
  lastShow: null,     // its choices, for "Play again"
  exitCode: null,
  loaded: null,       // {program, promise}
  shows: 0,           // shows started since the page loaded
  xray: false,        // the x-ray view asked for: it stays on for the next show
  programLines: [],   // what the running program wrote to stderr, for its end note
  pendingNotice: null,  // [sentence, lasting] said before the picture showed
  idleChecks: 0,      // times the controls' idle timer ran out
};

function chosenProgram() { return document.querySelector('input[name=edition]:checked').value; }

function showOnly(id) {
  for (const s of ['start-screen', 'stage', 'text-screen']) $(s).hidden = s !== id;
}

function setError(sentence) {
  $('error').textContent = sentence || '';
  $('error').hidden = !sentence;
}

// Loads the chosen edition's files (once each); the progress bar shows it.
function load(program) {
  if (page.loaded && page.loaded.program === program) return page.loaded.promise;
  setError('');
  $('progress').hidden = false;
  const promise = loadEdition(program, (done, total) => {
    $('progress-bar').value = total ? done / total : 0;
    $('progress-text').textContent = `Loading ${program}: ${Math.round(done / 1024)} of ${Math.round(total / 1024)} KB`;
  });
  page.loaded = { program, promise };
  if (!page.state.startsWith('start')) page.state = 'loading';
  promise.then(() => {
    if (page.loaded.promise !== promise) return;
    $('progress').hidden = true;
    if (page.state === 'loading') page.state = 'ready';
  }, (error) => {
    if (page.loaded.promise !== promise) return;
    page.loaded = null;
    $('progress').hidden = true;
    page.state = 'failed';
    setError(error instanceof LoadError ? error.message : `The show could not be loaded (${error.message}).`);
  });
  return promise;
}

// The host options and program words of the choices.
function choices(help) {
  const program = chosenProgram();
  const args = [];
  if (params.get('time')) args.push('--time=' + params.get('time'));
  if (program === 'demo-sb') args.push('--sbtype=' + $('model').value);
  args.push(...startArgs());
  if (help) {
    args.push('-?');
  } else {
    // With no words at all the program shows only its help; music off is said outright.
    args.push($('music').checked ? '-card1' : '-card0');
    if ($('nobugs').checked) args.push('-nobugs');
  }
  return { program, args };
}

// Runs one show. Two starts in one task (a double click, a double submit) start one.
function start(run) {
  if (!['loading', 'ready', 'ended', 'failed'].includes(page.state)) return;
  page.state = 'starting';
  page.shows += 1;
  page.lastShow = run;
  page.exitCode = null;
  page.programLines = [];
  page.pendingNotice = null;
  // Browsers let a page make sound only from the user's gesture: the context is made here.
  let audio = null;
  try {
    audio = new AudioContext({ sampleRate: 48000, latencyHint: 'interactive' });
    audio.resume().catch(() => {});
  } catch {
    audio = null;  // the show says so when it starts
  }
  $('start').disabled = true;
  $('console').textContent = '';
  $('end-note').hidden = true;
  const show = new Show({ canvas: $('canvas'), smooth: $('smooth'), audio, ui: showEvents() });
  page.show = show;
  show.prepare();
  const args = page.xray && !run.args.includes('-?') ? ['--xray', ...run.args] : run.args;
  load(run.program).then((edition) => {
    if (page.show !== show) return;
    keepOffline(edition.urls);
    return show.run(edition, args);
  }).catch((error) => {
    if (page.show !== show) return;
    show.end();
    page.show = null;
    page.state = 'failed';
    showOnly('start-screen');
    setError(error instanceof LoadError ? error.message : `The show could not start (${error.message}).`);
  }).finally(() => { $('start').disabled = false; });
}

function showEvents() {
  return {
    onOpen() {
      page.state = 'running';
      showOnly('stage');
      layout();
      wake();
      if (page.pendingNotice) notice(...page.pendingNotice);
      page.pendingNotice = null;
    },
    // Before the picture shows (the sound starts first) a notice waits for it.
    onNotice(sentence, lasting) {
      if ($('stage').hidden) page.pendingNotice = [sentence, lasting];
      else notice(sentence, lasting);
    },
    onProgramLine(line) {
      if (kHostNotice.test(line)) return;
      page.programLines.push(line);
    },
    onPaused(paused) {
      page.state = paused ? 'paused' : 'running';
      $('play-pause').textContent = paused ? 'Play' : 'Pause';
      wake();
    },
    onFrameWidth() { layout(); },
    onConsole(text) {
      if (page.state === 'starting') page.state = 'running';
      showOnly('text-screen');
      $('console').textContent += text;
    },
    onFinished(code, endScreen) {
      page.state = 'ended';
      page.exitCode = code;
      page.show = null;
      leaveFullscreen();
      if (endScreen) renderAnsi($('console'), endScreen);
      // The program's own reason first: what it wrote before it ended.
      const reason = page.programLines.join('\n');
      $('end-note').textContent = code === 0 ? '' : `${reason ? reason + '\n' : ''}The program ended with exit code ${code}.`;
      $('end-note').hidden = code === 0;
      showOnly('text-screen');
      $('again').focus();
    },
    onError(sentence) {
      page.state = 'failed';
      page.show = null;
      leaveFullscreen();
      showOnly('start-screen');
      setError(sentence);
    },
  };
}

// The largest picture the stage holds, 4:3 (8:3 with the x-ray view's panel beside it: the
// canvas is as wide as the frame on it); on a screen taller than the picture the controls go
// under it. Each row of the picture is a whole number of device rows where that fills 85 % of
// the room; else the picture is enlarged by a whole number and smoothed down to the room, so
// that no row is a device row higher than the next and the smoothing blurs only pixels' edges.
function layout() {
  const stage = $('stage');
  const w = stage.clientWidth, h = stage.clientHeight;
  // On an upright screen the x-ray view's panel goes under the picture.
  const stacked = $('canvas').width > kWidth && h > w;
  const aspect = stacked ? 2 / 3 : $('canvas').width / kWidth * 4 / 3;
  const rows = stacked ? 2 * kHeight : kHeight;
  const controls = $('controls');
  const tall = h - controls.offsetHeight >= w / aspect && !document.fullscreenElement;
  stage.classList.toggle('tall', tall);
  const room = tall ? h - controls.offsetHeight : h;
  let height = Math.min(room, w / aspect);
  const dpr = window.devicePixelRatio || 1;
  const whole = Math.floor(height * dpr / rows) * rows / dpr;
  const even = whole >= height * 0.85;
  if (even) height = whole;
  $('screen').style.height = height + 'px';
  $('screen').style.width = height * aspect + 'px';
  // The stacked pair is drawn on the second canvas, its rows at their size (its columns, 4:3's
  // wider pixels, smoothed); else only a picture that is not a whole multiple is drawn
  // enlarged, to be smoothed down.
  const times = stacked && even ? Math.round(height * dpr / rows) : even ? 0 : Math.ceil(height * dpr / rows);
  if (page.show) page.show.setView(times, stacked);
}

// The controls fade while the show runs untouched, never while the focus is on one of them.
let idleTimer = 0;
function wake() {
  $('stage').classList.remove('idle');
  clearTimeout(idleTimer);
  idleTimer = setTimeout(() => {
    ++page.idleChecks;
    if (page.state === 'running' && !$('controls').contains(document.activeElement)) $('stage').classList.add('idle');
  }, kIdleMs);
}

// A line on the picture for a moment (or, `lasting`, for longer).
let noticeTimer = 0;
function notice(sentence, lasting = false) {
  $('notice').textContent = sentence;
  $('notice').hidden = false;
  clearTimeout(noticeTimer);
  noticeTimer = setTimeout(() => { $('notice').hidden = true; }, lasting ? 3 * kNoticeMs : kNoticeMs);
}

function toggleFullscreen() {
  if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
  else $('stage').requestFullscreen?.().catch(() => {});
}
function leaveFullscreen() { if (document.fullscreenElement) document.exitFullscreen().catch(() => {}); }

// The panel of the machine's palette, song, sound card and interrupts beside the picture.
function toggleXray() {
  if (!page.show) return;
  page.xray = !page.xray;
  page.show.toggleXray();
  $('xray').setAttribute('aria-pressed', String(page.xray));
  notice(page.xray ? 'X-ray view on (X again to hide it)' : 'X-ray view off');
  wake();
}

function toggleMute() {
  if (!page.show) return;
  const muted = page.show.toggleMute();
  $('mute').textContent = muted ? 'Unmute' : 'Mute';
  notice(muted ? 'Muted (M again to hear it)' : 'Sound on');
  wake();
}

// The page works offline once played: its service worker keeps the page, and each edition
// played (a page from the disk has none).
const offline = 'serviceWorker' in navigator && location.protocol.startsWith('http')
  ? navigator.serviceWorker.register('zephor-sw.js').then(() => navigator.serviceWorker.ready, () => null)
  : Promise.resolve(null);
function keepOffline(urls) {
  offline.then((registration) => registration?.active?.postMessage({ keep: urls }));
}

// The player's keys while a show runs; every other key, and every key with Ctrl, Alt or Meta,
// keeps its browser meaning, as do Space and Enter on a focused control (they press it).
function onKey(e) {
  const show = page.show;
  if (!show || show.state !== 'running' || e.ctrlKey || e.altKey || e.metaKey) return;
  const focused = e.target instanceof Element && e.target.matches('button, select, summary, a');
  if (focused && (e.code === 'Space' || e.code === 'Enter')) return;
  const down = e.type === 'keydown';
  switch (e.code) {
    case 'Escape': show.key(down); break;
    case 'Space': case 'KeyP': case 'Pause': if (down && !e.repeat) show.togglePause(); break;
    case 'KeyF': if (down && !e.repeat) toggleFullscreen(); break;
    case 'KeyM': if (down && !e.repeat) toggleMute(); break;
    case 'KeyX': if (down && !e.repeat) toggleXray(); break;
    default: return;
  }
  e.preventDefault();
}

// A click on a control leaves the focus on the page, so that Space is the player's key; a
// control pressed from the keyboard (a click of no pointer) keeps it.
function control(id, action) {
  $(id).addEventListener('click', (e) => {
    action();
    if (e.detail > 0) e.currentTarget.blur();
    wake();
  });
}

$('choices').addEventListener('submit', (e) => { e.preventDefault(); start(choices(false)); });
$('help').addEventListener('click', () => start(choices(true)));
for (const radio of document.querySelectorAll('input[name=edition]')) {
  radio.addEventListener('change', () => {
    $('model-choice').hidden = chosenProgram() !== 'demo-sb';
    load(chosenProgram()).catch(() => {});
  });
}
control('play-pause', () => page.show && page.show.togglePause());
control('stop', () => page.show && page.show.stop());
control('mute', toggleMute);
control('fullscreen', toggleFullscreen);
control('xray', toggleXray);
$('volume').addEventListener('input', () => page.show && page.show.setVolume($('volume').value / 100));
$('screen').addEventListener('dblclick', toggleFullscreen);
$('stage').addEventListener('pointermove', wake);
$('stage').addEventListener('pointerdown', wake);
// The text screen has its buttons while the program still writes (the joke takes its time):
// both end that show first.
function endShow() {
  if (page.show) page.show.end();
  page.show = null;
}
$('again').addEventListener('click', () => {
  endShow();
  page.state = 'ended';
  if (page.lastShow) start(page.lastShow);
});
$('back').addEventListener('click', () => {
  endShow();
  page.state = page.loaded ? 'ready' : 'loading';
  showOnly('start-screen');
  $('start').focus();
});
$('controls').addEventListener('focusin', wake);
window.addEventListener('keydown', onKey);
window.addEventListener('keyup', onKey);
window.addEventListener('resize', () => { if (!$('stage').hidden) layout(); });
document.addEventListener('fullscreenchange', () => { if (!$('stage').hidden) layout(); });

if (params.get('edition') === 'demo-gus') document.querySelector('input[value=demo-gus]').checked = true;
$('model-choice').hidden = chosenProgram() !== 'demo-sb';
load(chosenProgram()).catch(() => {});

// What the page's tests read.
window.zephor = {
  get state() { return page.state; },
  get exitCode() { return page.exitCode; },
  get shownNs() { return page.show ? page.show.shownNs : -1; },
  get soundSeconds() { return page.show ? page.show.soundSeconds() : 0; },
  get soundPeak() { return page.show ? page.show.peak : 0; },
  get recentPeak() { return page.show ? page.show.recentPeak : 0; },
  get shows() { return page.shows; },
  get framesKept() { return page.show ? page.show.framesKept() : 0; },
  get error() { return $('error').hidden ? '' : $('error').textContent; },
  get notice() { return $('notice').hidden ? '' : $('notice').textContent; },
  get muted() { return page.show ? page.show.muted : false; },
  get idleChecks() { return page.idleChecks; },
  get outputMuted() { return page.show ? Boolean(page.show.outputMuted) : false; },
  // The service worker keeps the page (null: none in this page).
  offlineReady: () => offline.then((r) => Boolean(r && r.active)),
  keptFiles: async () => (await caches.keys()).includes('zephor-v1') ? (await (await caches.open('zephor-v1')).keys()).map((r) => new URL(r.url).pathname) : [],
  get silent() { return page.show ? !page.show.audio : false; },
  get endNote() { return $('end-note').hidden ? '' : $('end-note').textContent; },
  // The canvas as it stands: 320 x 200, or 640 x 200 with the x-ray view.
  get canvasWidth() { return $('canvas').width; },
  // The enlarged picture smoothed down to its room: 0, or how many times it is enlarged.
  get stacked() { return !$('smooth').hidden && $('smooth').height > $('smooth').width; },
  get upscale() { return $('smooth').hidden ? 0 : $('smooth').height / kHeight / (this.stacked ? 2 : 1); },
  smoothRows() {
    const { width, height } = $('smooth');
    const data = $('smooth').getContext('2d').getImageData(0, 0, width, height).data;
    const rows = [];
    for (let y = 0; y < height; ++y) rows.push(data.slice(y * width * 4, (y + 1) * width * 4).join(','));
    return rows;
  },
  canvasPixels() {
    const { width, height } = $('canvas');
    const copy = new OffscreenCanvas(width, height).getContext('2d');
    copy.drawImage($('canvas'), 0, 0);
    return Array.from(copy.getImageData(0, 0, width, height).data);
  },
  text() { return $('console').textContent; },
};
