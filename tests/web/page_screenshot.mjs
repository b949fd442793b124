// The README's picture of the page: the title at 12.5 s of machine time, in headless chromium.
// Usage: node tests/web/page_screenshot.mjs WEB_DIR OUT.png
import { spawn } from 'node:child_process';
import puppeteer from 'puppeteer-core';

const [webDir, out] = process.argv.slice(2);
const server = spawn('python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1', '--directory', webDir],
                     { stdio: ['ignore', 'pipe', 'ignore'] });
const address = await new Promise((resolve) => server.stdout.on('data', (chunk) => {
  const m = /port (\d+)/.exec(chunk.toString());
  if (m) resolve(`http://127.0.0.1:${m[1]}/`);
}));
const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true,
  args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required', '--mute-audio'],
});
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 800, height: 700 });
  await page.goto(address, { waitUntil: 'load' });
  await page.waitForFunction(() => window.zephor.state === 'ready');
  await page.click('#start');
  await page.waitForFunction(() => window.zephor.shownSeconds >= 12.5, { timeout: 60000 });
  await page.screenshot({ path: out, fullPage: true });
} finally {
  await browser.close();
  server.kill();
}
