// The x-ray view in the page, in Debian's chromium and firefox-esr, headless: for both editions the X key
// brings the panel in beside the picture, showing the same pixels as a native --xray
// --snapshot of that moment, and the x-ray button takes it away again; the pair fits the
// screen as the picture alone does, on a desktop and on a phone.
// Usage: node --test tests/web/xray_page_test.mjs   (ZEPHOR_BUILD: the native build with web/ in it)
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { servePage, launchBrowser, openPage, secondsText, browsers } from './page_harness.mjs';

const build = path.resolve(process.env.ZEPHOR_BUILD || 'build');
const webDir = path.join(build, 'web');
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'zephor-xray-web-'));
const kTime = '12:00:00';

let server, browser;

before(async () => { server = await servePage(webDir); });

after(() => {
  if (server) server.close();
  fs.rmSync(scratch, { recursive: true, force: true });
});

const open = (query, options) => openPage(browser, server.address, query, options);
const waitState = (page, s) => page.waitForFunction((s) => window.zephor.state === s, { timeout: 30000, polling: 20 }, s);
const waitWidth = (page, w) => page.waitForFunction((w) => window.zephor.canvasWidth === w, { timeout: 30000, polling: 20 }, w);

// The parts of the panel that hold at a moment: the song (top) and the palette's cells. The
// rest counts the last frame and second, which a snapshot between retraces tells from the
// retrace before.
function momentary(x, y) {
  const cx = x - 5, cy = y - 73;  // the palette grid: 16 x 16 cells of 4 pixels, 5 apart
  return y < 61 || (cx >= 0 && cy >= 0 && cx < 80 && cy < 80 && cx % 5 < 4 && cy % 5 < 4);
}

// The starfield over its first picture: the song plays, the palette is in use.
const kMoment = 30;

for (const kind of browsers) describe(kind, () => {
  before(async () => { browser = await launchBrowser(kind); });
  after(async () => { if (browser) await browser.close(); browser = null; });

  for (const program of ['demo-sb', 'demo-gus']) {
    test(`${program}: X shows the panel as the native host draws it; the button hides it`, { timeout: 180000 }, async () => {
      const { page, errors } = await open(`?time=${kTime}&edition=${program}`, { viewport: { width: 1280, height: 720 } });
      await page.click('#start');
      await page.waitForFunction(() => window.zephor.shownNs >= 1e9, { timeout: 60000, polling: 20 });
      assert.equal(await page.evaluate(() => window.zephor.canvasWidth), 320, 'the view starts off');
      // X is the page's while the show runs: the browser does not get it.
      await page.evaluate(() => window.addEventListener('keydown', (e) => { if (e.code === 'KeyX') window.xTaken = e.defaultPrevented; }));
      await page.keyboard.press('KeyX');
      assert.equal(await page.evaluate(() => window.xTaken), true, 'X kept its browser meaning');
      assert.equal(await page.$eval('#xray', (b) => b.getAttribute('aria-pressed')), 'true');
      await waitWidth(page, 640);
      // The frame on the canvas and its machine time are read in one go.
      await page.waitForFunction((t) => window.zephor.shownNs >= t * 1e9 && window.zephor.canvasWidth === 640,
                                 { timeout: 90000, polling: 10 }, kMoment);
      const shot = await page.evaluate(() => ({ ns: window.zephor.shownNs, width: window.zephor.canvasWidth,
                                                pixels: window.zephor.canvasPixels() }));
      const box = await page.$eval('#canvas', (el) => el.getBoundingClientRect().toJSON());
      assert.ok(Math.abs(box.width / box.height - 8 / 3) < 0.01, `the pair is ${box.width}x${box.height}, not 8:3`);
      assert.ok(Math.abs(box.width - 1280) < 1, `the pair is ${box.width} wide on a 1280 screen`);

      // Back to the picture alone, at 4:3, from the button.
      await page.mouse.move(10, 10);
      await page.click('#xray');
      await waitWidth(page, 320);
      assert.equal(await page.$eval('#xray', (b) => b.getAttribute('aria-pressed')), 'false');
      const alone = await page.$eval('#canvas', (el) => el.getBoundingClientRect().toJSON());
      assert.ok(Math.abs(alone.width / alone.height - 4 / 3) < 0.01, `the picture is ${alone.width}x${alone.height}, not 4:3`);
      await page.keyboard.press('Escape');
      await waitState(page, 'ended');
      assert.equal(await page.evaluate(() => window.zephor.exitCode), 0);
      assert.deepEqual(errors, []);
      await page.close();

      // The native build writes the pair of that moment (just after the retrace it was shown at).
      const png = path.join(scratch, `${program}-pair.png`);
      execFileSync(path.join(build, 'bin', program),
                   ['--headless', `--time=${kTime}`, '--xray', '--snapshot', `${secondsText(shot.ns + 200)}:${png}`,
                    '--key', `${(shot.ns / 1e9 + 0.5).toFixed(3)}:esc`, '-card1'], { cwd: path.join(build, 'data') });
      const expected = execFileSync('convert', [png, 'rgb:-']);
      assert.equal(expected.length, 640 * 200 * 3, 'the native pair is 640 x 200');
      assert.equal(shot.pixels.length, 640 * 200 * 4);
      let differing = 0, compared = 0;
      const where = [];
      for (let y = 0; y < 200; ++y) {
        for (let x = 0; x < 640; ++x) {
          if (x >= 320 && !momentary(x - 320, y)) continue;
          const i = (y * 640 + x) * 3, o = (y * 640 + x) * 4;
          ++compared;
          if (expected[i] !== shot.pixels[o] || expected[i + 1] !== shot.pixels[o + 1] || expected[i + 2] !== shot.pixels[o + 2])
            if (++differing <= 8) where.push(`${x},${y}`);
        }
      }
      assert.equal(differing, 0,
                   `${differing} of ${compared} pixels differ from the native pair at ${shot.ns / 1e9} s (${where.join(' ')})`);
    });
  }

  // Chromium's device emulation makes the phone.
  test('a phone holds the pair in both orientations; a show started with the view on has it',
       { timeout: 120000, skip: kind !== 'chromium' }, async () => {
    for (const [width, height] of [[390, 844], [844, 390]]) {
      const { page, errors } = await open(`?time=${kTime}`,
        { viewport: { width, height, deviceScaleFactor: 3, isMobile: true, hasTouch: true } });
      await page.tap('#start');
      await waitState(page, 'running');
      await page.waitForFunction(() => window.zephor.shownNs > 0, { timeout: 30000, polling: 20 });
      await page.tap('#xray');
      await waitWidth(page, 640);
      const box = await page.$eval('#canvas', (el) => el.getBoundingClientRect().toJSON());
      const controls = await page.$eval('#controls', (el) => el.getBoundingClientRect().toJSON());
      assert.ok(box.left >= 0 && box.top >= 0 && box.right <= width + 0.5 && box.bottom <= height + 0.5,
                `the pair ${JSON.stringify(box)} leaves the ${width}x${height} screen`);
      // Upright, the panel goes under the picture (2:3), the two as wide as the screen; sideways
      // it is beside it (8:3). Either takes the screen's width (a whole multiple of its rows
      // where that fills 85 % of it), the controls go under it.
      const upright = height > width;
      assert.equal(await page.evaluate(() => window.zephor.stacked), upright);
      assert.ok(Math.abs(box.width / box.height - (upright ? 2 / 3 : 8 / 3)) < 0.01,
                `the pair is ${box.width}x${box.height}`);
      assert.ok(box.width >= 0.85 * width - 1, `the pair is ${box.width} wide on a ${width} screen`);
      if (upright) {
        // The stacked picture holds the pair's two halves, each row a whole number of rows.
        const misplaced = await page.evaluate(() => {
          const pair = document.getElementById('canvas'), stack = document.getElementById('smooth');
          const read = (c) => { const x = new OffscreenCanvas(c.width, c.height).getContext('2d'); x.drawImage(c, 0, 0);
                                return x.getImageData(0, 0, c.width, c.height).data; };
          const a = read(pair), b = read(stack), n = stack.height / 400;
          let wrong = 0;
          for (let y = 0; y < 400; y += 7) for (let x = 0; x < 320; x += 5) {
            const from = ((y % 200) * 640 + x + (y >= 200 ? 320 : 0)) * 4, to = ((y * n) * stack.width + x * n) * 4;
            for (let k = 0; k < 3; ++k) if (a[from + k] !== b[to + k]) { ++wrong; break; }
          }
          return wrong;
        });
        assert.equal(misplaced, 0, 'pixels of the stacked pair are not where the pair has them');
      }
      assert.ok(controls.top >= box.bottom - 0.5 && controls.bottom <= height + 0.5, 'the controls are under it');
      const xray = await page.$eval('#xray', (el) => el.getBoundingClientRect().toJSON());
      assert.ok(xray.right <= width + 0.5 && xray.bottom <= height + 0.5, 'the x-ray button is on the screen');
      await page.tap('#stop');
      await waitState(page, 'ended');
      // Play again keeps the view the visitor chose.
      await page.tap('#again');
      await waitState(page, 'running');
      await waitWidth(page, 640);
      await page.tap('#stop');
      await waitState(page, 'ended');
      assert.deepEqual(errors, []);
      await page.close();
    }
  });
});
