// Both editions in Debian's chromium and firefox-esr, headless, against the page served on 127.0.0.1: the
// canvas shows the native build's frames, the sound plays, the player's buttons and keys
// work and leave the browser's keys alone, a hidden tab keeps no frames, a phone's screen
// holds the picture, two starts start one show, and a file that does not load says so.
// Usage: node --test tests/web/page_test.mjs   (ZEPHOR_BUILD: the native build with web/ in it)
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { servePage, launchBrowser, openPage, freshPage, secondsText, browsers } from './page_harness.mjs';

const build = path.resolve(process.env.ZEPHOR_BUILD || 'build');
const webDir = path.join(build, 'web');
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'zephor-web-'));
const kTime = '12:00:00';

let server, browser;

function runNative(program, args) {
  return execFileSync(path.join(build, 'bin', program), ['--headless', `--time=${kTime}`, ...args],
                      { cwd: path.join(build, 'data') }).toString();
}

// What the terminal gets, compared line by line without the padding of the 80 columns.
function lines(text) {
  const out = text.split('\n').map((l) => l.trimEnd());
  while (out.length && out[out.length - 1] === '') out.pop();
  return out;
}

before(async () => { server = await servePage(webDir); });

after(() => {
  if (server) server.close();
  fs.rmSync(scratch, { recursive: true, force: true });
});

const open = (query, options) => openPage(browser, server.address, query, options);
const state = (page) => page.evaluate(() => window.zephor.state);
const waitState = (page, s, timeout = 30000) =>
  page.waitForFunction((s) => window.zephor.state === s, { timeout, polling: 20 }, s);

for (const kind of browsers) describe(kind, () => {
  before(async () => { browser = await launchBrowser(kind); });
  after(async () => { if (browser) await browser.close(); browser = null; });
  // Chromium's tab with sound plays it; this machine's firefox has no sound output, and the
  // page then plays silent (a browser with sound plays it).
  const chromium = kind === 'chromium';

  // Moments of the show (s): the title, the starfield over its first picture, the tunnel.
  const kMoments = [12, 30, 52];

  for (const program of ['demo-sb', 'demo-gus']) {
    test(`${program}: the canvas is the native frame at ${kMoments.join(', ')} s, sound plays, Esc ends it`,
         { timeout: 180000 }, async () => {
      const { page, errors } = await open(`?time=${kTime}&edition=${program}`);
      assert.equal(await state(page), 'ready');
      await page.click('#start');
      // The frame on the canvas and its machine time are read in one go; the native build
      // writes the frame of that moment (just after the retrace it was shown at).
      const shots = [];
      for (const t of kMoments) {
        await page.waitForFunction((t) => window.zephor.shownNs >= t * 1e9, { timeout: 90000, polling: 10 }, t);
        shots.push(await page.evaluate(() => ({ ns: window.zephor.shownNs, pixels: window.zephor.canvasPixels() })));
      }
      const { peak, silent } = await page.evaluate(() => ({ peak: window.zephor.soundPeak, silent: window.zephor.silent }));
      await page.keyboard.press('Escape');
      await waitState(page, 'ended');
      assert.equal(await page.evaluate(() => window.zephor.exitCode), 0);

      const snapshotArgs = shots.flatMap((s, i) =>
        ['--snapshot', `${secondsText(s.ns + 200)}:${path.join(scratch, `${program}-${i}.png`)}`]);
      const last = shots[shots.length - 1].ns / 1e9;
      const endScreen = runNative(program, [...snapshotArgs, '--key', `${(last + 0.5).toFixed(3)}:esc`, '-card1']);
      shots.forEach((shot, i) => {
        const expected = execFileSync('convert', [path.join(scratch, `${program}-${i}.png`), 'rgb:-']);
        let differing = 0;
        for (let p = 0, o = 0; p < expected.length; p += 3, o += 4)
          if (expected[p] !== shot.pixels[o] || expected[p + 1] !== shot.pixels[o + 1] || expected[p + 2] !== shot.pixels[o + 2])
            ++differing;
        assert.equal(differing, 0, `${differing} of 64000 pixels differ from the native frame at ${shot.ns / 1e9} s`);
      });
      if (chromium || !silent) assert.ok(peak > 0.05, `the sound output peaked at ${peak} only`);
      // The page shows the text screen after the show; a terminal keeps what came before it.
      assert.deepEqual(lines(await page.evaluate(() => window.zephor.text())),
                       lines(endScreen.slice(endScreen.indexOf('\u250c'))));
      assert.ok(await page.$eval('#stage', (el) => el.hidden), 'the picture went away at the end');
      assert.deepEqual(errors, []);
      await page.close();
    });
  }

  test('the player: pause, mute, fullscreen and stop from buttons and keys; browser keys stay', { timeout: 120000 },
       async () => {
    const { page, errors } = await open(`?time=${kTime}`);
    await page.click('#start');
    await waitState(page, 'running');
    const silent = await page.evaluate(() => window.zephor.silent);
    assert.ok(!(chromium && silent), 'chromium played silent');
    if (!silent) await page.waitForFunction(() => window.zephor.recentPeak > 0.01, { timeout: 30000, polling: 20 });

    const pausedBy = async (act) => {
      await act();
      await waitState(page, 'paused');
      assert.equal(await page.$eval('#play-pause', (b) => b.textContent), 'Play');
    };
    const playingBy = async (act) => {
      const at = await page.evaluate(() => window.zephor.soundSeconds);
      await act();
      await waitState(page, 'running');
      if (!silent) await page.waitForFunction((at) => window.zephor.soundSeconds > at + 0.1, { polling: 20 }, at);
    };
    await pausedBy(() => page.click('#play-pause'));
    await playingBy(() => page.click('#play-pause'));
    await pausedBy(() => page.keyboard.press(' '));
    await playingBy(() => page.keyboard.press('KeyP'));
    await pausedBy(() => page.keyboard.press('Pause'));
    await playingBy(() => page.keyboard.press(' '));

    // Mute silences what is played; the level comes back on M. The page says each on the picture.
    await page.click('#mute');
    assert.equal(await page.$eval('#mute', (b) => b.textContent), 'Unmute');
    assert.equal(await page.evaluate(() => window.zephor.notice), 'Muted (M again to hear it)');
    if (!silent) await page.waitForFunction(() => window.zephor.recentPeak === 0, { timeout: 10000, polling: 20 });
    await page.keyboard.press('KeyM');
    assert.equal(await page.evaluate(() => window.zephor.notice), 'Sound on');
    if (!silent) await page.waitForFunction(() => window.zephor.recentPeak > 0.01, { timeout: 10000, polling: 20 });

    const fullscreen = () => page.evaluate(() => document.fullscreenElement?.id || null);
    await page.click('#fullscreen');
    await page.waitForFunction(() => document.fullscreenElement !== null);
    assert.equal(await fullscreen(), 'stage');
    await page.keyboard.press('KeyF');
    await page.waitForFunction(() => document.fullscreenElement === null);
    await page.click('#screen', { count: 2 });
    await page.waitForFunction(() => document.fullscreenElement !== null);
    await page.keyboard.press('KeyF');
    await page.waitForFunction(() => document.fullscreenElement === null);

    // The browser's keys (reload, its own fullscreen, developer tools, tab focus, and any key
    // with Ctrl) are not taken from it; the player's are.
    const taken = await page.evaluate(() => {
      const cases = [['F5'], ['F11'], ['F12'], ['Tab'], ['KeyR', { ctrlKey: true }], ['KeyF', { ctrlKey: true }],
                     ['KeyA'], ['Enter'], ['Space'], ['KeyM']];
      const result = {};
      for (const [code, extra] of cases) {
        const e = new KeyboardEvent('keydown', { code, cancelable: true, ...extra });
        window.dispatchEvent(e);
        window.dispatchEvent(new KeyboardEvent('keyup', { code, cancelable: true, ...extra }));
        result[(extra ? 'Ctrl+' : '') + code] = e.defaultPrevented;
      }
      return result;
    });
    assert.deepEqual(taken, { F5: false, F11: false, F12: false, Tab: false, 'Ctrl+KeyR': false, 'Ctrl+KeyF': false,
                              KeyA: false, Enter: false, Space: true, KeyM: true });
    // Space and M above: paused and muted; Esc while paused ends the show.
    await waitState(page, 'paused');
    await page.keyboard.press('Escape');
    await waitState(page, 'ended');
    assert.equal(await page.evaluate(() => window.zephor.exitCode), 0);

    // Play again starts the same show; Stop ends it; Back leads to the start screen.
    await page.click('#again');
    await waitState(page, 'running');
    await page.waitForFunction(() => window.zephor.shownNs > 0, { polling: 20 });
    await page.mouse.move(10, 10);
    await page.click('#stop');
    await waitState(page, 'ended');
    await page.click('#back');
    assert.equal(await page.$eval('#start-screen', (el) => el.hidden), false);
    assert.equal(await page.evaluate(() => window.zephor.shows), 2);
    assert.deepEqual(errors, []);
    await page.close();
  });

  // Chromium's own tools read its heap; its device emulation makes the phone.
  test('a hidden tab keeps no more than the newest frames; the sound goes on', { timeout: 120000, skip: !chromium },
       async () => {
    const { page, errors } = await open(`?time=${kTime}`);
    const cdp = await page.createCDPSession();
    await cdp.send('Performance.enable');
    const heap = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'JSHeapUsedSize').value;
    await page.click('#start');
    // From the starfield on, a new frame comes at every retrace.
    await page.waitForFunction(() => window.zephor.shownNs >= 26e9, { timeout: 60000, polling: 50 });
    const before = await heap();
    const other = await page.browserContext().newPage();
    await other.bringToFront();
    await page.waitForFunction(() => document.visibilityState === 'hidden');
    const from = await page.evaluate(() => window.zephor.soundSeconds);
    // The page's own poll keeps the most frames it saw kept (its timers run in a hidden tab).
    await page.waitForFunction((from) => {
      window.mostFramesKept = Math.max(window.mostFramesKept || 0, window.zephor.framesKept);
      return window.zephor.soundSeconds >= from + 10;
    }, { timeout: 60000, polling: 10 }, from);
    const most = await page.evaluate(() => window.mostFramesKept);
    const grown = (await heap()) - before;
    await page.bringToFront();
    await page.waitForFunction(() => document.visibilityState === 'visible');
    const shownAgain = await page.evaluate(() => window.zephor.shownNs);
    await page.waitForFunction((t) => window.zephor.shownNs > t, { polling: 20 }, shownAgain);
    assert.ok(shownAgain / 1e9 >= from + 9, `the picture shown again is of ${shownAgain / 1e9} s`);
    // Only the frames still ahead of the sound wait (the sound's latency's worth).
    assert.ok(most <= 20, `${most} frames were kept in the hidden tab`);
    assert.ok(grown < 20e6, `the page's heap grew by ${(grown / 1e6).toFixed(1)} MB in 10 s hidden`);
    await page.keyboard.press('Escape');
    await waitState(page, 'ended');
    assert.deepEqual(errors, []);
    await other.close();
    await page.close();
  });

  test('a phone holds the picture in both orientations; the end screen fits it', { timeout: 120000, skip: !chromium },
       async () => {
    for (const [width, height] of [[390, 844], [844, 390]]) {
      const { page, errors } = await open(`?time=${kTime}`,
        { viewport: { width, height, deviceScaleFactor: 3, isMobile: true, hasTouch: true } });
      await page.tap('#start');
      await waitState(page, 'running');
      const box = await page.$eval('#canvas', (el) => el.getBoundingClientRect().toJSON());
      const controls = await page.$eval('#controls', (el) => el.getBoundingClientRect().toJSON());
      assert.ok(box.left >= 0 && box.top >= 0 && box.right <= width + 0.5 && box.bottom <= height + 0.5,
                `the picture ${JSON.stringify(box)} leaves the ${width}x${height} screen`);
      assert.ok(Math.abs(box.width / box.height - 4 / 3) < 0.01, 'the picture is 4:3');
      if (width < height) {
        // The largest whole multiple of the picture's rows where it fills 85 % of the width.
        assert.ok(box.width >= 0.85 * width - 1, `the picture is ${box.width} wide on a ${width} screen`);
        assert.ok(controls.top >= box.bottom - 0.5 && controls.bottom <= height + 0.5, 'the controls are under it');
      } else {
        assert.ok(box.height >= 0.85 * height - 1, `the picture is ${box.height} high on a ${height} screen`);
      }
      await page.tap('#stop');
      await waitState(page, 'ended');
      // Readable: at least 10 px, in a box on the screen that scrolls sideways where 80
      // columns of that are wider than the screen.
      const fit = await page.evaluate(() => {
        const c = document.getElementById('console');
        const b = (id) => document.getElementById(id).getBoundingClientRect();
        return { font: parseFloat(getComputedStyle(c).fontSize), right: b('console').right, overflow: getComputedStyle(c).overflowX,
                 scroll: c.scrollWidth, client: c.clientWidth, again: b('again').right, back: b('back').right };
      });
      assert.ok(fit.font >= 10, `the end screen's text is ${fit.font} px`);
      assert.ok(fit.right <= width + 0.5, `the end screen's box reaches ${fit.right} on a ${width} screen`);
      assert.ok(fit.scroll <= fit.client || fit.overflow === 'auto', `the end screen is ${fit.scroll} wide in ${fit.client}`);
      assert.ok(fit.again <= width && fit.back <= width, 'Play again and Back are on the screen');
      assert.deepEqual(errors, []);
      await page.close();
    }
  });

  test('two starts in one task start one show', { timeout: 60000 }, async () => {
    const { page, errors } = await open(`?time=${kTime}`);
    await page.evaluate(() => {
      const form = document.getElementById('choices');
      form.requestSubmit();
      form.requestSubmit();
    });
    await page.waitForFunction(() => window.zephor.shownNs >= 3e9, { timeout: 30000, polling: 20 });
    assert.equal(await page.evaluate(() => window.zephor.shows), 1);
    await page.keyboard.press('Escape');
    await waitState(page, 'ended');
    assert.equal(await page.evaluate(() => window.zephor.exitCode), 0);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('Back during the joke ends it: the next start is the only show', { timeout: 60000 }, async () => {
    const { page, errors } = await open(`?time=${kTime}`);
    await page.click('summary');
    await page.click('#nobugs');
    await page.click('#start');
    await page.waitForFunction(() => window.zephor.text().length > 0, { polling: 20 });
    await page.click('#back');
    await page.click('#nobugs');
    await page.click('#start');
    await page.waitForFunction(() => window.zephor.shownNs >= 2e9, { timeout: 30000, polling: 20 });
    assert.equal(await page.evaluate(() => window.zephor.text()), '', 'the joke went on writing');
    await page.keyboard.press('Escape');
    await waitState(page, 'ended');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the help choice shows the help screen text exactly, with Play again and Back', { timeout: 60000 }, async () => {
    const { page, errors } = await open();
    await page.click('summary');
    await page.click('#help');
    await waitState(page, 'ended');
    assert.equal(await page.evaluate(() => window.zephor.text()), runNative('demo-sb', ['-?']));
    assert.equal(await page.$eval('#again', (b) => b.offsetParent !== null), true);
    await page.click('#back');
    assert.equal(await page.$eval('#start-screen', (el) => el.hidden), false);
    assert.deepEqual(errors, []);
    await page.close();
  });

  // A file the server does not have, or sends broken: one sentence on the start screen.
  const songBytes = fs.statSync(path.join(build, 'data', 'DFDTA.DTF')).size;
  const kBroken = [
    ['data/demo-sb.txt', 404, '', "The list of the show's files (data/demo-sb.txt) is missing: the server answered 404 Not Found."],
    ['data/demo-sb.txt', 200, '<!DOCTYPE HTML>', "The list of the show's files (data/demo-sb.txt) is damaged."],
    ['demo-sb.wasm', 404, '', 'The program file demo-sb.wasm is missing: the server answered 404 Not Found.'],
    ['demo-sb.wasm', 200, 'not a program', /^The program file demo-sb\.wasm is damaged \(.+\)\.$/],
    ['data/DFDTA.DTF', 404, '', 'The data file DFDTA.DTF is missing: the server answered 404 Not Found.'],
    ['data/DFDTA.DTF', 200, 'short', `The data file DFDTA.DTF is damaged: it has 5 bytes, not ${songBytes}.`],
    ['data/DFDTA.DTF.gz', 200, Buffer.from([0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 3, 1, 2, 3, 4, 5, 6]),
     /^The data file DFDTA\.DTF is damaged: it does not unpack \(.+\)\.$/],
  ];
  test('a missing or broken file gives one clear sentence', { timeout: 120000 }, async () => {
    for (const [file, status, body, message] of kBroken) {
      const page = await freshPage(browser);
      const errors = [];
      page.on('pageerror', (e) => errors.push(String(e)));
      await page.setRequestInterception(true);
      page.on('request', (r) => {
        const name = new URL(r.url()).pathname.slice(1);
        if (name === file || name === file + '.gz') r.respond({ status, body, contentType: 'application/octet-stream' });
        else r.continue();
      });
      await page.goto(server.address, { waitUntil: 'load' });
      await page.waitForFunction(() => window.zephor.state === 'failed', { timeout: 30000 })
        .catch(async () => assert.fail(`${file}: the page is ${await page.evaluate(() => window.zephor.state)}`));
      const error = await page.evaluate(() => window.zephor.error);
      if (message instanceof RegExp) assert.match(error, message, file);
      else assert.equal(error, message, file);
      assert.deepEqual(errors, [], file);
      await page.close();
    }
  });
});
