// What the page's tests, its bench and its screenshot share: the page served on 127.0.0.1
// by Python's file server, and Debian's chromium or firefox-esr headless, driven by puppeteer-core.
import { spawn, spawnSync } from 'node:child_process';
import puppeteer from 'puppeteer-core';

export async function servePage(webDir) {
  const server = spawn('python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1', '--directory', webDir],
                       { stdio: ['ignore', 'pipe', 'ignore'] });
  const address = await new Promise((resolve, reject) => {
    server.on('exit', (code) => reject(new Error('http.server ended with ' + code)));
    server.stdout.on('data', (chunk) => {
      const m = /port (\d+)/.exec(chunk.toString());
      if (m) resolve(`http://127.0.0.1:${m[1]}/`);
    });
  });
  // close() resolves once the server has gone.
  const gone = new Promise((resolve) => server.once('exit', resolve));
  return { address, close: () => { server.kill(); return gone; } };
}

// The browsers the page is tested in: Debian's chromium, and firefox-esr over WebDriver BiDi
// (ZEPHOR_BROWSERS=chromium or =firefox picks one).
export const browsers = (process.env.ZEPHOR_BROWSERS || 'chromium,firefox').split(',').filter(Boolean);

// Chromium's sandbox does not run as root, and it needs user namespaces, which a process in a
// chroot (a build root such as a fresh Debian's) may not make: there alone it goes without.
function chromiumSandboxCanRun() {
  if (process.getuid?.() === 0) return false;
  const probe = spawnSync('unshare', ['--user', 'true'], { stdio: 'ignore' });
  return probe.error !== undefined || probe.status === 0;
}

export function launchBrowser(kind = 'chromium') {
  if (kind === 'firefox') {
    return puppeteer.launch({
      browser: 'firefox',
      executablePath: process.env.FIREFOX || '/usr/bin/firefox-esr',
      headless: true,
      // Sound may start without a gesture, as --autoplay-policy lets chromium's.
      extraPrefsFirefox: { 'media.autoplay.default': 0, 'media.autoplay.block-webaudio': false },
    });
  }
  const args = ['--autoplay-policy=no-user-gesture-required', '--mute-audio'];
  if (!chromiumSandboxCanRun()) args.unshift('--no-sandbox');
  return puppeteer.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true, args });
}

// A tab of its own: a browser context that shares no service worker, cache or storage with
// the other tests' tabs, gone when the tab closes.
export async function freshPage(browser) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  page.once('close', () => { context.close().catch(() => {}); });
  return page;
}

// A fresh page at `query`, the chosen edition's files loaded; every console error and
// warning, page error, failed request and request the server did not have is kept in `errors`.
export async function openPage(browser, address, query = '', { viewport, beforeLoad } = {}) {
  const page = await freshPage(browser);
  if (viewport) await page.setViewport(viewport);
  if (beforeLoad) await page.evaluateOnNewDocument(beforeLoad);
  const errors = [];
  page.on('console', (m) => { if (['error', 'warn', 'warning'].includes(m.type())) errors.push(m.text()); });
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('requestfailed', (r) => errors.push('request failed: ' + r.url()));
  page.on('response', (r) => { if (r.status() >= 400) errors.push(`${r.status()}: ${r.url()}`); });
  await page.goto(address + query, { waitUntil: 'load' });
  await page.waitForFunction(() => window.zephor && ['ready', 'failed'].includes(window.zephor.state),
                             { timeout: 60000 });
  return { page, errors };
}

// The machine time (ns) written as the --snapshot option takes it.
export function secondsText(ns) {
  return `${Math.floor(ns / 1e9)}.${String(ns % 1e9).padStart(9, '0')}`;
}
