// The web edition in Debian's chromium, headless, against the page served on 127.0.0.1: the
// page loads cleanly, shows the title picture as the native build does, sounds, pauses, ends
// on Esc with the end screen, and shows the help screen as text.
// Usage: node --test tests/web/page_test.mjs   (ZEPHOR_BUILD: the native build with web/ in it)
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
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'zephor-web-'));

let server, browser, address;

function runNative(args) {
  return execFileSync(native, ['--headless', '--time=12:00:00', ...args], { cwd: path.join(build, 'data') }).toString();
}

// What the terminal gets, compared line by line without the padding of the 80 columns.
function lines(text) {
  const out = text.split('\n').map((l) => l.trimEnd());
  while (out.length && out[out.length - 1] === '') out.pop();
  return out;
}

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

// A fresh page with the program's data loaded; every console error and page error is kept.
async function openPage() {
  const page = await browser.newPage();
  const errors = [];
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('requestfailed', (r) => errors.push('request failed: ' + r.url()));
  await page.goto(address, { waitUntil: 'load' });
  await page.waitForFunction(() => window.zephor && window.zephor.state === 'ready', { timeout: 30000 });
  return { page, errors };
}

test('the show: title picture at 12 s, sound, Pause, Esc to the end screen', { timeout: 120000 }, async () => {
  const { page, errors } = await openPage();
  await page.click('#start');

  // The frame on the canvas once machine time has passed 12 s; the title stands still from
  // 11 s to 13 s, so the moment the page is read does not matter within that.
  await page.waitForFunction(() => window.zephor.shownSeconds >= 12, { timeout: 60000, polling: 20 });
  const shot = await page.evaluate(() => ({ at: window.zephor.shownSeconds, pixels: window.zephor.canvasPixels() }));
  assert.ok(shot.at < 13, `the canvas was read at ${shot.at} s of machine time`);
  const png = path.join(scratch, 'title.png');
  runNative(['--snapshot', `12:${png}`, '--key', '12.5:esc', '-card1']);
  const expected = execFileSync('convert', [png, 'rgb:-']);
  let differing = 0;
  for (let i = 0, o = 0; i < expected.length; i += 3, o += 4)
    if (expected[i] !== shot.pixels[o] || expected[i + 1] !== shot.pixels[o + 1] || expected[i + 2] !== shot.pixels[o + 2])
      ++differing;
  assert.equal(differing, 0, `${differing} of 64000 pixels differ from the native frame at 12 s`);

  // Level of what the worklet played: the module is playing during the picture show.
  const sound = await page.evaluate(() => ({ peak: window.zephor.soundPeak }));
  assert.ok(sound.peak > 0.05, `the sound output peaked at ${sound.peak} only`);

  // Pause stops the machine; a second Pause lets it go on.
  await page.keyboard.press('Pause');
  await page.waitForFunction(() => window.zephor.state === 'paused');
  const pausedAt = await page.evaluate(() => window.zephor.machineSeconds);
  await new Promise((r) => setTimeout(r, 600));
  assert.equal(await page.evaluate(() => window.zephor.machineSeconds), pausedAt);
  await page.keyboard.press('Pause');
  await page.waitForFunction((t) => window.zephor.machineSeconds > t + 0.2, {}, pausedAt);

  await page.keyboard.press('Escape');
  await page.waitForFunction(() => window.zephor.state === 'ended', { timeout: 20000 });
  assert.equal(await page.evaluate(() => window.zephor.exitCode), 0);
  const endScreen = runNative(['--key', '5:esc', '-card1']);
  assert.deepEqual(lines(await page.evaluate(() => window.zephor.text())), lines(endScreen));
  assert.ok(await page.$eval('#screen', (el) => el.hidden), 'the canvas went away at the end');
  assert.deepEqual(errors, []);
  await page.close();
});

test('the help choice shows the help screen text exactly', { timeout: 60000 }, async () => {
  const { page, errors } = await openPage();
  await page.click('#help');
  await page.waitForFunction(() => window.zephor.state === 'ended', { timeout: 20000 });
  assert.equal(await page.evaluate(() => window.zephor.text()), runNative(['-?']));
  assert.equal(await page.evaluate(() => window.zephor.exitCode), 0);
  assert.deepEqual(errors, []);
  await page.close();
});
