// What a visitor meets around the show, in Debian's chromium and firefox-esr: a browser whose
// sound never starts, keys and buttons that answer at once (and no later after pauses), the
// keyboard alone, the start screen and the picture on any screen, errors in words, and the
// page opened from the disk.
// Usage: node --test tests/web/page_visitor_test.mjs   (ZEPHOR_BUILD: the native build with web/ in it)
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { servePage, launchBrowser, openPage, freshPage, browsers } from './page_harness.mjs';

const build = path.resolve(process.env.ZEPHOR_BUILD || 'build');
const webDir = path.join(build, 'web');
const kTime = '12:00:00';
const kNoSound = 'No sound device: the show plays silent.';
// What a key may take to show its effect. The page's own path is a few milliseconds and the
// machine's next retrace; what the bound catches is a wait behind the queued sound (a second
// and more before the output's queue was bounded, 0.18 s for the x-ray view behind its sound).
const kKeyMs = 150;

let server, browser;
before(async () => { server = await servePage(webDir); });
after(() => { if (server) server.close(); });

const waitState = (page, s, timeout = 30000) =>
  page.waitForFunction((s) => window.zephor.state === s, { timeout, polling: 20 }, s);

// The time from a key going down to `changed` (a page expression) holding, as the page's own
// clock sees it.
async function keyToChange(page, code, changed) {
  await page.evaluate((changed) => {
    const holds = new Function(`return (${changed});`);
    window.keyTiming = null;
    window.addEventListener('keydown', () => {
      const from = performance.now();
      const poll = () => { if (holds()) window.keyTiming = performance.now() - from; else setTimeout(poll, 2); };
      poll();
    }, { once: true, capture: true });
  }, changed);
  await page.keyboard.press(code);
  await page.waitForFunction(() => window.keyTiming !== null, { timeout: 10000, polling: 10 })
    .catch(() => assert.fail(`${code} did not make ${changed}`));
  return page.evaluate(() => window.keyTiming);
}

// The start button's box and the poster's, the poster's upper half being the logo.
const startAndPoster = (page) => page.evaluate(() => ({
  start: document.getElementById('start').getBoundingClientRect().toJSON(),
  poster: document.getElementById('poster').getBoundingClientRect().toJSON(),
}));

for (const kind of browsers) describe(kind, () => {
  before(async () => { browser = await launchBrowser(kind); });
  after(async () => { if (browser) await browser.close(); browser = null; });
  const chromium = kind === 'chromium';
  const open = (query, options) => openPage(browser, server.address, query, options);

  // Chromium always has an output (a fake one without a device): there the output's start is
  // made to hang, as firefox's does on a machine without a sound server.
  test('a browser whose sound does not start plays the show silent and says so', { timeout: 120000 }, async (t) => {
    const hang = chromium ? () => { AudioContext.prototype.resume = () => new Promise(() => {}); } : undefined;
    const { page, errors } = await open(`?time=${kTime}`, { beforeLoad: hang });
    const pressed = Date.now();
    await page.click('#start');
    await page.waitForFunction(() => window.zephor.shownNs > 0 || window.zephor.soundSeconds > 0,
                               { timeout: 20000, polling: 20 });
    const silent = await page.evaluate(() => window.zephor.silent);
    if (!chromium && !silent) { t.skip('this firefox has a sound output'); await page.close(); return; }
    t.diagnostic(`the first frame came ${Date.now() - pressed} ms after the press`);
    assert.equal(silent, true);
    assert.equal(await page.evaluate(() => window.zephor.notice), kNoSound);
    // The picture goes on at the clock's pace: the title's later frames come.
    await page.waitForFunction(() => window.zephor.shownNs >= 12e9, { timeout: 60000, polling: 50 });
    await page.keyboard.press('Escape');
    await waitState(page, 'ended');
    assert.equal(await page.evaluate(() => window.zephor.exitCode), 0);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('each key takes effect at once, and no later after pauses', { timeout: 120000 }, async (t) => {
    const { page, errors } = await open(`?time=${kTime}`, { viewport: { width: 1280, height: 720 } });
    await page.click('#start');
    await waitState(page, 'running');
    await page.waitForFunction(() => window.zephor.shownNs >= 1e9, { timeout: 30000, polling: 20 });
    const silent = await page.evaluate(() => window.zephor.silent);
    const cases = [
      ['KeyX', 'window.zephor.canvasWidth === 640'],
      ['KeyX', 'window.zephor.canvasWidth === 320'],
      [' ', "window.zephor.state === 'paused'"],
      ['KeyP', "window.zephor.state === 'running'"],
      // What comes out of the output, as it reports it.
      ...(silent ? [] : [['KeyM', 'window.zephor.outputMuted'], ['KeyM', '!window.zephor.outputMuted']]),
      ['KeyF', 'document.fullscreenElement !== null'],
      ['KeyF', 'document.fullscreenElement === null'],
    ];
    const first = [];
    for (const [code, changed] of cases) first.push(await keyToChange(page, code, changed));
    for (let i = 0; i < 3; ++i) {
      await page.keyboard.press(' ');
      await waitState(page, 'paused');
      await page.keyboard.press(' ');
      await waitState(page, 'running');
    }
    const after = [await keyToChange(page, 'KeyX', 'window.zephor.canvasWidth === 640'),
                   await keyToChange(page, 'KeyX', 'window.zephor.canvasWidth === 320')];
    t.diagnostic(`key to change (ms): ${cases.map(([c], i) => `${c} ${first[i].toFixed(0)}`).join(', ')}; ` +
                 `X after three pauses ${after.map((ms) => ms.toFixed(0)).join(', ')}`);
    [...first, ...after].forEach((ms, i) => assert.ok(ms < kKeyMs, `key ${i}: ${ms.toFixed(0)} ms`));
    await page.keyboard.press('Escape');
    await waitState(page, 'ended');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the keyboard alone: controls stay in view with the focus, Space and Enter press them, Back returns',
       { timeout: 120000 }, async () => {
    const { page, errors } = await open(`?time=${kTime}`);
    assert.deepEqual(await page.$eval('#canvas', (c) => [c.getAttribute('role'), c.getAttribute('aria-label')]),
                     ['img', "The show's picture"]);
    await page.focus('#start');
    await page.keyboard.press('Enter');
    await waitState(page, 'running');
    // The controls fade when nothing moves; Tab brings them back and they stay.
    await page.waitForFunction(() => document.getElementById('stage').classList.contains('idle'),
                               { timeout: 10000, polling: 50 });
    // Tab, or Shift+Tab (`back`), until `id` has the focus (Tab out of the page would leave it).
    const focusOn = async (id, back = false) => {
      for (let i = 0; i < 10 && await page.evaluate(() => document.activeElement.id) !== id; ++i) {
        if (back) await page.keyboard.down('Shift');
        await page.keyboard.press('Tab');
        if (back) await page.keyboard.up('Shift');
      }
      assert.deepEqual(await page.evaluate(() => [document.activeElement.id, document.hasFocus()]), [id, true]);
    };
    await focusOn('mute');
    const shown = () => page.$eval('#controls', (c) => getComputedStyle(c).opacity);
    await page.waitForFunction(() => getComputedStyle(document.getElementById('controls')).opacity === '1',
                               { timeout: 5000, polling: 20 });
    assert.notEqual(await page.$eval('#mute', (b) => getComputedStyle(b).outlineStyle), 'none', 'no focus ring');
    // Space presses the focused button rather than pausing the show.
    await page.keyboard.press(' ');
    await page.waitForFunction(() => window.zephor.muted, { timeout: 5000, polling: 20 });
    assert.equal(await page.evaluate(() => window.zephor.state), 'running');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => !window.zephor.muted, { timeout: 5000, polling: 20 });
    // The idle timer runs out with the focus still in the controls: they stay.
    const idle = await page.evaluate(() => window.zephor.idleChecks);
    await page.waitForFunction((n) => window.zephor.idleChecks > n, { timeout: 10000, polling: 50 }, idle);
    assert.equal(await shown(), '1', 'the controls faded with the focus in them');
    assert.equal(await page.$eval('#stage', (s) => s.classList.contains('idle')), false);
    await focusOn('stop', true);
    await page.keyboard.press('Enter');
    await waitState(page, 'ended');
    await focusOn('back');
    await page.keyboard.press('Enter');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'start');
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the start button is clear of the logo on every screen; the x-ray pair is centred on a desktop',
       { timeout: 120000 }, async () => {
    for (const viewport of [{ width: 1366, height: 768 }, { width: 1920, height: 1080 }, { width: 1024, height: 600 },
                            ...(chromium ? [{ width: 390, height: 844, deviceScaleFactor: 3, isMobile: true },
                                            { width: 844, height: 390, deviceScaleFactor: 3, isMobile: true }] : [])]) {
      const { page, errors } = await open(`?time=${kTime}`, { viewport });
      const { start, poster } = await startAndPoster(page);
      const where = `on ${viewport.width}x${viewport.height}`;
      assert.ok(start.top >= poster.top + poster.height / 2, `the button's top ${start.top} is on the logo ${where}`);
      assert.ok(start.bottom <= poster.bottom && start.left >= poster.left && start.right <= poster.right,
                `the button leaves the poster ${where}`);
      if (!viewport.isMobile && viewport.width >= 1280) {
        await page.click('#start');
        await page.waitForFunction(() => window.zephor.shownNs > 0, { timeout: 30000, polling: 20 });
        await page.keyboard.press('KeyX');
        await page.waitForFunction(() => window.zephor.canvasWidth === 640, { timeout: 30000, polling: 20 });
        const box = await page.$eval('#canvas', (el) => el.getBoundingClientRect().toJSON());
        const controls = await page.$eval('#controls', (el) => el.getBoundingClientRect().toJSON());
        const bottom = Math.max(box.bottom, controls.bottom);
        assert.ok(Math.abs(box.top - (viewport.height - bottom)) <= 1.5,
                  `the pair and its controls are ${box.top} from the top and ${viewport.height - bottom} from the foot ${where}`);
        await page.keyboard.press('Escape');
        await waitState(page, 'ended');
      }
      assert.deepEqual(errors, []);
      await page.close();
    }
  });

  // Where a whole multiple of the rows fills 85 % of the screen's height (5 on 1080 rows), every
  // row of the picture is as many screen rows as every other; where it does not (3 of 3.84 on
  // 768 rows), the picture is enlarged by a whole number (4) and smoothed down.
  test('the picture scales evenly, or enlarged evenly and smoothed down', { timeout: 120000 }, async () => {
    for (const [width, height, upscale] of [[1920, 1080, 0], [1366, 768, 4]]) {
      const { page, errors } = await open(`?time=${kTime}`, { viewport: { width, height } });
      await page.click('#start');
      await page.waitForFunction(() => window.zephor.shownNs >= 11e9, { timeout: 60000, polling: 20 });
      await page.mouse.move(0, 0);
      await page.waitForFunction(() => document.getElementById('stage').classList.contains('idle') &&
                                 getComputedStyle(document.getElementById('controls')).opacity === '0',
                                 { timeout: 10000, polling: 50 });
      assert.equal(await page.evaluate(() => window.zephor.upscale), upscale, `on ${width}x${height}`);
      const box = await page.$eval('#screen', (el) => el.getBoundingClientRect().toJSON());
      let rows;
      if (upscale) {
        rows = await page.evaluate(() => window.zephor.smoothRows());
        assert.ok(Math.abs(box.height - height) < 1, `the smoothed picture is ${box.height} high on ${height} rows`);
      } else {
        // Whole columns inside the picture: a clip at a fraction of a pixel is resampled.
        const clip = { x: Math.ceil(box.x), y: Math.round(box.y), width: Math.floor(box.width) - 1,
                       height: Math.round(box.height) };
        const png = await page.screenshot({ clip });
        const rgb = execFileSync('convert', ['png:-', 'rgb:-'], { input: png, maxBuffer: 64 << 20 });
        const rowBytes = clip.width * 3;
        assert.equal(rgb.length, rowBytes * clip.height);
        rows = Array.from({ length: clip.height }, (_, y) => rgb.subarray(y * rowBytes, (y + 1) * rowBytes).toString('hex'));
      }
      const scale = rows.length / 200;
      assert.ok(Number.isInteger(scale), `the picture is ${rows.length} rows high, not a multiple of 200`);
      // Runs of equal rows: each is a whole number of picture rows of the same height.
      const runs = [];
      for (let y = 0, run = 1; y < rows.length; ++y, ++run)
        if (y === rows.length - 1 || rows[y] !== rows[y + 1]) { runs.push(run); run = 0; }
      assert.deepEqual(runs.filter((r) => r % scale !== 0), [], `runs of rows that are no multiple of ${scale}`);
      await page.keyboard.press('Escape');
      await waitState(page, 'ended');
      assert.deepEqual(errors, []);
      await page.close();
    }
  });

  test("a bad ?time= shows the program's own sentence", { timeout: 60000 }, async () => {
    const { page, errors } = await open('?time=abc');
    await page.click('#start');
    await waitState(page, 'ended');
    assert.equal(await page.evaluate(() => window.zephor.endNote),
                 "demo-sb: --time: expected HH:MM:SS, got 'abc'\nThe program ended with exit code 2.");
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a page script that does not load, or the page from the disk, says so in a sentence', { timeout: 60000 },
       async () => {
    const page = await freshPage(browser);
    await page.setRequestInterception(true);
    page.on('request', (r) => {
      if (new URL(r.url()).pathname.endsWith('/zephor-player.js'))
        r.respond({ status: 200, body: 'export class Show {', contentType: 'text/javascript' });
      else r.continue();
    });
    await page.goto(server.address, { waitUntil: 'load' });
    await page.waitForFunction(() => !document.getElementById('error').hidden, { timeout: 10000, polling: 20 });
    assert.match(await page.$eval('#error', (e) => e.textContent), /^The page's scripts did not load/);
    assert.equal(await page.$eval('#start', (b) => b.disabled), true);
    await page.close();

    // Chromium runs no module from file://; firefox does, and plays.
    const local = await freshPage(browser);
    await local.goto('file://' + path.join(webDir, 'index.html'), { waitUntil: 'load' });
    if (chromium) {
      await local.waitForFunction(() => !document.getElementById('error').hidden, { timeout: 10000, polling: 20 });
      assert.match(await local.$eval('#error', (e) => e.textContent), /make web-serve/);
    } else {
      await local.waitForFunction(() => window.zephor && window.zephor.state === 'ready', { timeout: 30000, polling: 20 });
    }
    await local.close();
  });

  test('offline: a reload with the server gone plays the edition played; the manifest has the icon',
       { timeout: 120000 }, async () => {
    const own = await servePage(webDir);
    const page = await freshPage(browser);
    const pageErrors = [];
    page.on('pageerror', (e) => pageErrors.push(String(e)));
    await page.goto(own.address + `?time=${kTime}`, { waitUntil: 'load' });
    await page.waitForFunction(() => window.zephor && window.zephor.state === 'ready', { timeout: 60000, polling: 20 });
    assert.equal(await page.evaluate(() => window.zephor.offlineReady()), true, 'no service worker');
    await page.click('#start');
    await page.waitForFunction(() => window.zephor.shownNs > 0, { timeout: 30000, polling: 20 });
    await page.keyboard.press('Escape');
    await waitState(page, 'ended');
    await page.waitForFunction(async () => (await window.zephor.keptFiles()).some((f) => f.endsWith('/DFDTA.DTF.gz')),
                               { timeout: 30000, polling: 100 });
    await own.close();

    await page.reload({ waitUntil: 'load' });
    await page.waitForFunction(() => window.zephor && window.zephor.state === 'ready', { timeout: 30000, polling: 20 });
    await page.click('#start');
    await page.waitForFunction(() => window.zephor.shownNs >= 1e9, { timeout: 30000, polling: 20 });
    const manifest = await page.evaluate(async () => {
      const m = await (await fetch(document.querySelector('link[rel=manifest]').href)).json();
      const icon = await fetch(new URL(m.icons[0].src, location.href));
      return { name: m.short_name, type: icon.headers.get('Content-Type'), bytes: (await icon.arrayBuffer()).byteLength };
    });
    assert.equal(manifest.name, 'ZEPHOR');
    assert.equal(manifest.type, 'image/png');
    assert.ok(manifest.bytes > 1000, `the icon has ${manifest.bytes} bytes`);
    await page.keyboard.press('Escape');
    await waitState(page, 'ended');
    assert.deepEqual(pageErrors, []);
    await page.close();
  });

  // A host that serves no gzipped copies has lists that say so ("-"): the page asks for none.
  test('a page without gzipped copies asks for none of them and plays', { timeout: 120000 }, async () => {
    const plain = fs.mkdtempSync(path.join(os.tmpdir(), 'zephor-plain-'));
    try {
      fs.cpSync(webDir, plain, { recursive: true, filter: (f) => !f.endsWith('.gz') });
      for (const list of ['demo-sb.txt', 'demo-gus.txt']) {
        const file = path.join(plain, 'data', list);
        fs.writeFileSync(file, fs.readFileSync(file, 'utf8').replace(/ \d+$/gm, ' -'));
      }
      const own = await servePage(plain);
      try {
        const { page, errors } = await openPage(browser, own.address, `?time=${kTime}`);
        await page.click('#start');
        await page.waitForFunction(() => window.zephor.shownNs >= 1e9, { timeout: 30000, polling: 20 });
        await page.keyboard.press('Escape');
        await waitState(page, 'ended');
        assert.deepEqual(errors, []);
        await page.close();
      } finally {
        await own.close();
      }
    } finally {
      fs.rmSync(plain, { recursive: true, force: true });
    }
  });

  // Chromium's own tools slow the link down.
  test('on a slow link the progress is in view with the bytes loaded of all', { timeout: 120000, skip: !chromium },
       async () => {
    const page = await freshPage(browser);
    await page.setViewport({ width: 1366, height: 768 });
    const cdp = await page.createCDPSession();
    await cdp.send('Network.enable');
    await cdp.send('Network.emulateNetworkConditions', { offline: false, latency: 300,
      downloadThroughput: 200e3, uploadThroughput: 100e3 });
    await page.goto(server.address, { waitUntil: 'domcontentloaded' });
    await page.waitForFunction(() => /of \d+ KB/.test(document.getElementById('progress-text').textContent),
                               { timeout: 30000, polling: 20 });
    const total = Math.round(fs.readFileSync(path.join(webDir, 'data', 'demo-sb.txt'), 'utf8').trim().split('\n')
      .reduce((sum, line) => sum + Number(line.split(' ')[2]), 0) / 1024);
    const { text, box } = await page.evaluate(() => ({
      text: document.getElementById('progress-text').textContent,
      box: document.getElementById('progress').getBoundingClientRect().toJSON(),
    }));
    assert.match(text, new RegExp(`^Loading demo-sb: \\d+ of ${total} KB$`));
    assert.ok(box.top >= 0 && box.bottom <= 768 && box.height > 0, `the progress is at ${JSON.stringify(box)}`);
    await page.close();
  });
});
