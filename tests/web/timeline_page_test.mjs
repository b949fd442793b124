// The timeline in the page, in Debian's chromium, headless: ?t=100 starts the show at 100 s
// with the frame the native host shows at that moment; the timeline marks the show's parts;
// while paused, Left lands 5 s back and a click on the timeline lands where it was clicked,
// each on the native frame; the link holds the moment on show.
// Usage: node --test tests/web/timeline_page_test.mjs   (ZEPHOR_BUILD: the native build with web/ in it)
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { servePage, launchBrowser, openPage, secondsText } from './page_harness.mjs';

const build = path.resolve(process.env.ZEPHOR_BUILD || 'build');
const webDir = path.join(build, 'web');
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'zephor-timeline-web-'));
const kTime = '12:00:00';

let server, browser;

before(async () => {
  server = await servePage(webDir);
  browser = await launchBrowser();
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  fs.rmSync(scratch, { recursive: true, force: true });
});

const waitFor = (page, fn, arg) => page.waitForFunction(fn, { timeout: 90000, polling: 10 }, arg);

// The frame on the canvas once it holds still, with its machine time.
async function still(page) {
  let last = null;
  for (;;) {
    const now = await page.evaluate(() => ({ ns: window.zephor.shownNs, pixels: window.zephor.canvasPixels() }));
    if (last && now.ns === last.ns) return now;
    last = now;
    await new Promise((r) => setTimeout(r, 100));
  }
}

// The frame is the native host's of that moment (just after the retrace it was shown at).
function expectNative(program, shot, what) {
  const png = path.join(scratch, `${program}-${shot.ns}.png`);
  execFileSync(path.join(build, 'bin', program),
               ['--headless', `--time=${kTime}`, '--start', String(Math.floor(shot.ns / 1e9)), '--snapshot',
                `${secondsText(shot.ns + 200)}:${png}`, '--key', `${(shot.ns / 1e9 + 0.1).toFixed(3)}:esc`, '-card1'],
               { cwd: path.join(build, 'data') });
  const expected = execFileSync('convert', [png, 'rgb:-']);
  assert.equal(shot.pixels.length, 320 * 200 * 4, `${what}: the picture alone`);
  let differing = 0;
  for (let p = 0; p < 320 * 200; ++p)
    for (let c = 0; c < 3; ++c) differing += expected[p * 3 + c] !== shot.pixels[p * 4 + c];
  assert.equal(differing, 0, `${what}: ${differing} bytes differ from the native frame at ${shot.ns / 1e9} s`);
}

for (const program of ['demo-sb', 'demo-gus']) {
  test(`${program}: ?t=100 starts there; Left and the timeline land on the native frames`, { timeout: 240000 }, async () => {
    const { page, errors } = await openPage(browser, server.address, `?time=${kTime}&edition=${program}&t=100`,
                                            { viewport: { width: 1280, height: 720 } });
    // Every moment the canvas shows on the way: none before 100 s but the notice of the seek,
    // drawn over the picture there was (none at first: black, of no moment).
    await page.evaluate(() => {
      window.shownMoments = new Set();
      window.lookAtMoments = setInterval(() => window.shownMoments.add(window.zephor.shownNs), 2);
    });
    await page.click('#start');
    await waitFor(page, () => window.zephor.shownNs >= 100e9);
    const moments = await page.evaluate(() => { clearInterval(window.lookAtMoments); return [...window.shownMoments]; });
    const early = moments.filter((ns) => ns > 0 && ns < 100e9);
    assert.deepEqual(early, [], 'frames before the start were shown');
    // The page draws the newest frame whose moment has come, and may leave out one before it.
    const first = Math.min(...moments.filter((ns) => ns >= 100e9));
    assert.ok(first < 100e9 + 0.1e9, `the first frame shown after the start was of ${first / 1e9} s`);
    await page.keyboard.press('Space');
    await waitFor(page, () => window.zephor.state === 'paused');
    expectNative(program, await still(page), '?t=100');

    // The show's parts, where the program says they begin.
    const marks = await page.evaluate(() => window.zephorTimeline.marks);
    assert.deepEqual(marks, ['title', 'picture show', 'starfield', 'tunnel', 'greetings', 'end']);
    const end = await page.evaluate(() => window.zephorTimeline.end);
    assert.ok(end > 200 && end < 300, `the show ends at ${end} s`);

    // Paused, Left lands 5 s back.
    const before = await page.evaluate(() => window.zephor.shownNs);
    await page.keyboard.press('ArrowLeft');
    await waitFor(page, (t) => window.zephor.shownNs < t, before - 4e9);
    const back = await still(page);
    // 5 s before the paused moment, which is at or after the last frame that changed.
    assert.ok(back.ns >= before - 5e9 - 1 && back.ns < before - 4e9, `Left landed at ${back.ns / 1e9} s`);
    expectNative(program, back, 'Left');

    // A click on the timeline at 150 s lands there; the link holds that moment.
    await page.mouse.move(640, 600);
    const track = await page.$eval('#timeline-track', (el) => el.getBoundingClientRect().toJSON());
    await page.mouse.click(track.left + track.width * 150 / end, track.top + track.height / 2);
    await waitFor(page, () => window.zephor.shownNs > 140e9);
    const clicked = await still(page);
    assert.ok(Math.abs(clicked.ns / 1e9 - 150) < 1, `the click landed at ${clicked.ns / 1e9} s`);
    expectNative(program, clicked, 'the click');
    const link = new URL(await page.evaluate(() => window.zephorTimeline.link));
    assert.equal(link.searchParams.get('t'), String(Math.floor(clicked.ns / 1e9)));

    await page.keyboard.press('Escape');
    await waitFor(page, () => window.zephor.state === 'ended');
    assert.equal(await page.evaluate(() => window.zephor.exitCode), 0);
    assert.deepEqual(errors, []);
    await page.close();
  });
}
