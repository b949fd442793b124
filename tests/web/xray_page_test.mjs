// The x-ray view in the page, in Debian's chromium, headless: the X key brings the panel in
// beside the picture, showing the same pixels as a native --xray --snapshot of that moment;
// the x-ray button takes it away again.
// Usage: node --test tests/web/xray_page_test.mjs   (ZEPHOR_BUILD: the native build with web/ in it)
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

const build = path.resolve(process.env.ZEPHOR_BUILD || 'build');
const webDir = path.join(build, 'web');
const native = path.join(build, 'bin', 'demo-sb');
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'zephor-xray-web-'));

let server, browser, address;

before(async () => {
  server = spawn('python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1', '--directory', webDir],
                 { stdio: ['ignore', 'pipe', 'ignore'] });
  address = await new Promise((resolve, reject) => {
    server.on('exit', (code) => reject(new Error('http.server ended with ' + code)));
    server.stdout.on('data', (chunk) => {
      const m = /port (\d+)/.exec(chunk.toString());
      if (m) resolve(`http://127.0.0.1:${m[1]}/`);
    });
  });
  browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required', '--mute-audio'],
  });
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.kill();
  fs.rmSync(scratch, { recursive: true, force: true });
});

// The parts of the panel that hold at a moment: the song (top) and the palette's cells. The
// rest counts the last frame and second, which a snapshot between retraces tells from the
// retrace before.
function momentary(x, y) {
  const cx = x - 5, cy = y - 73;  // the palette grid: 16 x 16 cells of 4 pixels, 5 apart
  return y < 61 || (cx >= 0 && cy >= 0 && cx < 80 && cy < 80 && cx % 5 < 4 && cy % 5 < 4);
}

test('X shows the panel as the native host draws it; the button hides it', { timeout: 120000 }, async () => {
  const page = await browser.newPage();
  const errors = [];
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(address, { waitUntil: 'load' });
  await page.waitForFunction(() => window.zephor && window.zephor.state === 'ready', { timeout: 30000 });
  await page.click('#start');
  await page.waitForFunction(() => window.zephor.shownSeconds >= 1, { timeout: 60000, polling: 20 });
  await page.keyboard.press('KeyX');
  await page.waitForFunction(() => window.zephor.canvasWidth === 640 && window.zephor.shownSeconds >= 6,
                             { timeout: 60000, polling: 20 });
  // The machine pauses, so the frame on the canvas and its moment are read together.
  await page.keyboard.press('Pause');
  await page.waitForFunction(() => window.zephor.state === 'paused');
  await new Promise((r) => setTimeout(r, 300));
  const shot = await page.evaluate(() => ({ at: window.zephor.shownSeconds, pixels: window.zephor.canvasPixels() }));
  const png = path.join(scratch, 'pair.png');
  execFileSync(native, ['--headless', '--time=12:00:00', '--xray', '--snapshot', `${shot.at}:${png}`,
                        '--key', `${shot.at + 1}:esc`, '-card1'], { cwd: path.join(build, 'data') });
  const expected = execFileSync('convert', [png, 'rgb:-']);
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
  assert.equal(differing, 0, `${differing} of ${compared} pixels differ from the native pair at ${shot.at} s (${where.join(' ')})`);

  await page.keyboard.press('Pause');
  await page.click('#xray');
  await page.waitForFunction(() => window.zephor.canvasWidth === 320, { timeout: 20000 });
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => window.zephor.state === 'ended', { timeout: 20000 });
  assert.deepEqual(errors, []);
  await page.close();
});
