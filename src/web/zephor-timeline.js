// The show as a video page has it: a timeline under the picture with the show's parts
// marked where the program says they begin, a click or a drag seeks there, the window's keys
// move through the show (Left/Right, Shift for farther, Home, the digits, '.' and ',' while
// paused), ?t=SECONDS or #t=SECONDS starts there, and a link holds the moment on show. Every
// seek is the machine's own (the core runs it from power-on or on, unseen, to the moment):
// this file only asks and draws.

// The --start of the page's address: ?t=100, ?t=1:40 or #t=100, as video pages take it.
export function startArgs() {
  const hash = new URLSearchParams(location.hash.replace(/^#/, ''));
  const t = new URLSearchParams(location.search).get('t') || hash.get('t');
  return t && /^(\d+:)?\d+(\.\d+)?$/.test(t) ? ['--start=' + t] : [];
}

const style = `
#timeline { flex: 1 1 14em; min-width: 8em; display: flex; align-items: center; gap: 0.6em; font-size: 0.75em; }
/* Over the picture on a screen with room to spare, and on a tall narrow screen, a row of its own
   above the buttons, as a video player has it: the parts' names need the room. A phone held
   sideways keeps one row. */
@media (min-height: 500px) {
  #stage:not(.tall) #controls { flex-wrap: wrap; }
  #stage:not(.tall) #timeline { flex-basis: 100%; order: -1; }
}
@media (orientation: portrait) { #stage.tall #timeline { flex-basis: 100%; order: -1; } }
#timeline-track { position: relative; flex: 1; height: 2.2em; cursor: pointer; touch-action: none; }
#timeline-bar { position: absolute; left: 0; right: 0; top: 1.4em; height: 0.35em; background: #334; border-radius: 0.2em; }
#timeline-done { position: absolute; left: 0; top: 1.4em; height: 0.35em; background: #9ad; border-radius: 0.2em; }
#timeline-head { position: absolute; top: 1.15em; width: 0.8em; height: 0.8em; margin-left: -0.4em; border-radius: 50%;
                 background: #dde; }
.timeline-mark { position: absolute; top: 0; border-left: 1px solid #778; padding-left: 0.25em; height: 1.75em;
                 box-sizing: border-box; overflow: hidden; color: #99a; white-space: nowrap; line-height: 1.2;
                 pointer-events: none; }
#timeline-time { color: #ccd; font-variant-numeric: tabular-nums; }
#timeline-link { color: #9ad; }
`;

function clock(seconds) {
  const s = Math.max(0, Math.floor(seconds));
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
}

const timeline = {
  show: null,      // the show the timeline is for (the player's, as its messages say)
  end: 0,          // seconds
  dragging: false,
  element: null,
  track: null, done: null, head: null, time: null, link: null,
  trackPixels: 0,  // the track's width in device pixels
  shown: {},       // what place() last wrote: {pixel, second, near, end}
};

function build() {
  const sheet = document.createElement('style');
  sheet.textContent = style;
  document.head.append(sheet);
  const element = document.createElement('div');
  element.id = 'timeline';
  element.hidden = true;
  element.innerHTML = '<div id="timeline-track" role="slider" aria-label="Where the show is" tabindex="-1"' +
    ' aria-valuemin="0" aria-valuemax="0" aria-valuenow="0" aria-valuetext="0:00">' +
    '<div id="timeline-bar"></div><div id="timeline-done"></div><div id="timeline-head"></div></div>' +
    '<span id="timeline-time">0:00</span> <a id="timeline-link" href="?t=0" title="A link to this moment">link</a>';
  // In the controls' row, where its free room was: the picture's layout does not change.
  const controls = document.getElementById('controls');
  controls.insertBefore(element, controls.querySelector('.grow'));
  timeline.element = element;
  const track = element.querySelector('#timeline-track');
  for (const name of ['track', 'done', 'head', 'time', 'link']) timeline[name] = element.querySelector('#timeline-' + name);
  new ResizeObserver(([entry]) => {
    timeline.trackPixels = entry.contentRect.width * (window.devicePixelRatio || 1);
    timeline.shown.pixel = undefined;
  }).observe(track);
  const at = (e) => {
    const r = track.getBoundingClientRect();
    return Math.min(1, Math.max(0, (e.clientX - r.left) / r.width)) * timeline.end;
  };
  track.addEventListener('pointerdown', (e) => {
    timeline.dragging = true;
    track.setPointerCapture(e.pointerId);
    place(at(e));
  });
  track.addEventListener('pointermove', (e) => { if (timeline.dragging) place(at(e)); });
  track.addEventListener('pointerup', (e) => {
    if (!timeline.dragging) return;
    timeline.dragging = false;
    seekTo(at(e));
  });
  track.addEventListener('pointercancel', () => { timeline.dragging = false; });
}

// The head and the time at `seconds`. The show calls it for every frame: it writes to the page
// only what a viewer could see change (the head moves a device pixel, the clock a second), as
// each write costs the page a style and layout pass.
function place(seconds) {
  const f = timeline.end ? Math.min(1, seconds / timeline.end) : 0;
  const pixel = Math.round(f * timeline.trackPixels);
  const shown = timeline.shown;
  if (pixel !== shown.pixel) {
    shown.pixel = pixel;
    timeline.done.style.width = f * 100 + '%';
    timeline.head.style.left = f * 100 + '%';
  }
  const second = Math.floor(seconds), near = Math.round(seconds);
  if (second === shown.second && near === shown.near && timeline.end === shown.end) return;
  shown.second = second;
  shown.near = near;
  shown.end = timeline.end;
  timeline.time.textContent = `${clock(seconds)} / ${clock(timeline.end)}`;
  // A slider says where it stands to a screen reader as well.
  timeline.track.setAttribute('aria-valuemax', String(Math.round(timeline.end)));
  timeline.track.setAttribute('aria-valuenow', String(near));
  timeline.track.setAttribute('aria-valuetext', clock(seconds));
  const query = new URLSearchParams(location.search);
  query.set('t', String(second));
  timeline.link.href = '?' + query.toString();
}

function seekTo(seconds) {
  if (timeline.show) timeline.show.send('to', seconds.toFixed(3));
}

function drawMarks(marks) {
  const track = timeline.element.querySelector('#timeline-track');
  for (const old of track.querySelectorAll('.timeline-mark')) old.remove();
  marks.forEach(({ name, at }, i) => {
    const mark = document.createElement('span');
    mark.className = 'timeline-mark';
    // A name takes the room up to the next part's, and shows as much of itself as fits.
    const next = i + 1 < marks.length ? marks[i + 1].at : timeline.end;
    mark.style.left = (at / timeline.end) * 100 + '%';
    mark.style.width = (Math.max(0, next - at) / timeline.end) * 100 + '%';
    mark.textContent = name;
    mark.title = `${name} at ${clock(at)}`;
    track.append(mark);
  });
}

// The window's keys: the program never sees them.
function onKey(e) {
  const show = timeline.show;
  if (!show || show.state !== 'running' || e.ctrlKey || e.altKey || e.metaKey) return;
  let move = null;
  switch (e.code) {
    case 'ArrowLeft': move = e.shiftKey ? 'back-far' : 'back'; break;
    case 'ArrowRight': move = e.shiftKey ? 'forward-far' : 'forward'; break;
    case 'Home': move = 'restart'; break;
    case 'Period': move = show.paused ? 'step-forward' : null; break;
    case 'Comma': move = show.paused ? 'step-back' : null; break;
    default:
      if (/^Digit\d$/.test(e.code) && !e.shiftKey) {
        if (!e.repeat) show.send('tenth', e.code.slice(5));
        e.preventDefault();
      }
      return;
  }
  if (!move) return;
  if (move !== 'restart' || !e.repeat) show.send('move', move);
  e.preventDefault();
}

build();
window.addEventListener('keydown', onKey);
// The player tells the parts of the show before its picture opens.
window.addEventListener('zephor-timeline', (e) => {
  const { show, marks, end } = e.detail;
  timeline.show = show;
  timeline.end = end;
  timeline.element.hidden = !(end > 0);
  drawMarks(marks);
  place(0);
  // The head follows the show's picture, frame by frame.
  show.onShown = () => { if (!timeline.dragging && timeline.show === show) place(show.shownNs / 1e9); };
});

// What the page's tests read.
window.zephorTimeline = {
  get marks() {
    return Array.from(timeline.element.querySelectorAll('.timeline-mark'), (m) => m.textContent);
  },
  get end() { return timeline.end; },
  get link() { return timeline.element.querySelector('#timeline-link').href; },
  seekTo,
};
