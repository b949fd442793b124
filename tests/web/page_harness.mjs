// What the page's tests, its bench and its screenshot share: the page served on 127.0.0.1
// by Python's file server, and Debian's chromium headless, driven by puppeteer-core.
import { spawn } from 'node:child_process';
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
  return { address, close: () => server.kill() };
}

export function launchBrowser() {
  return puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required', '--mute-audio'],
  });
}

// A fresh page at `query`, the chosen edition's files loaded; every console error, page
// error and failed request is kept in `errors`.
export async function openPage(browser, address, query = '', { viewport } = {}) {
  const page = await browser.newPage();
  if (viewport) await page.setViewport(viewport);
  const errors = [];
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('requestfailed', (r) => errors.push('request failed: ' + r.url()));
  await page.goto(address + query, { waitUntil: 'load' });
  await page.waitForFunction(() => window.zephor && ['ready', 'failed'].includes(window.zephor.state),
                             { timeout: 60000 });
  return { page, errors };
}

// The machine time (ns) written as the --snapshot option takes it.
export function secondsText(ns) {
  return `${Math.floor(ns / 1e9)}.${String(ns % 1e9).padStart(9, '0')}`;
}
