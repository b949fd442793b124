// The page's cost to the machine in headless chromium: what it fetches before the start,
// the main thread's and the renderer process's share of one core during the starfield, and
// the renderer's memory over 30 s of the show in a hidden tab, against the same 30 s in view,
// and after the tab is shown again.
// Usage: node tests/bench/page_load.mjs WEB_DIR
import { servePage, launchBrowser, openPage } from '../web/page_harness.mjs';
import fs from 'node:fs';

const [webDir] = process.argv.slice(2);
const server = await servePage(webDir);
const wait = (ms) => new Promise((r) => setTimeout(r, ms));
const rssMb = (pid) => Number(/VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) / 1024;

// One show from its start to the starfield (27 s); `during(tools)` runs then.
async function show(during) {
  const browser = await launchBrowser();
  try {
    const { page } = await openPage(browser, server.address, '?time=12:00:00');
    const cdp = await page.createCDPSession();
    await cdp.send('Performance.enable');
    const browserCdp = await browser.target().createCDPSession();
    const renderers = async () =>
      (await browserCdp.send('SystemInfo.getProcessInfo')).processInfo.filter((p) => p.type === 'renderer');
    await page.click('#start');
    await page.waitForFunction(() => window.zephor.shownNs >= 27e9, { timeout: 60000, polling: 50 });
    // The page's renderer: the one that has worked most.
    const pid = (await renderers()).sort((a, b) => b.cpuTime - a.cpuTime)[0].id;
    return await during({ browser, page, cdp, renderers, pid });
  } finally {
    await browser.close();
  }
}

// What a visitor's browser fetches for demo-sb before the show can start.
{
  const browser = await launchBrowser();
  const page = await browser.newPage();
  const cdp = await page.createCDPSession();
  await cdp.send('Network.enable');
  let bytes = 0;
  cdp.on('Network.loadingFinished', (e) => { bytes += e.encodedDataLength; });
  await page.goto(server.address, { waitUntil: 'load' });
  await page.waitForFunction(() => window.zephor.state === 'ready', { timeout: 60000 });
  await page.waitForNetworkIdle();
  console.log(`page, demo-sb: ${(bytes / 1024).toFixed(0)} KB transferred before the start`);
  await browser.close();
}

// On DevTools' "Fast 3G" link, from a press as soon as the page can take it to the first frame.
for (const program of ['demo-sb', 'demo-gus']) {
  const browser = await launchBrowser();
  const page = await browser.newPage();
  const cdp = await page.createCDPSession();
  await cdp.send('Network.enable');
  await cdp.send('Network.emulateNetworkConditions', { offline: false, latency: 562.5,
    downloadThroughput: 1.6e6 / 8 * 0.9, uploadThroughput: 750e3 / 8 * 0.9 });
  await page.goto(`${server.address}?time=12:00:00&edition=${program}`, { waitUntil: 'load' });
  await page.waitForFunction(() => window.zephor, { timeout: 60000 });
  const pressed = performance.now();
  await page.click('#start');
  await page.waitForFunction(() => window.zephor.shownNs > 0, { timeout: 120000, polling: 20 });
  console.log(`page, ${program} on Fast 3G: first frame ${((performance.now() - pressed) / 1000).toFixed(1)} s after the press`);
  await browser.close();
}

await show(async ({ cdp, renderers, pid }) => {
  const metric = async (name) => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === name).value;
  const cpu = async () => (await renderers()).find((p) => p.id === pid).cpuTime;
  const task0 = await metric('TaskDuration'), cpu0 = await cpu(), t0 = performance.now();
  await wait(10000);
  const task1 = await metric('TaskDuration'), cpu1 = await cpu(), t1 = performance.now();
  const seconds = (t1 - t0) / 1000;
  console.log(`page, starfield 27-37 s: main thread ${(100 * (task1 - task0) / seconds).toFixed(1)} % of one core, ` +
              `renderer ${(100 * (cpu1 - cpu0) / seconds).toFixed(1)} %`);
  const before = rssMb(pid);
  await wait(20000);
  console.log(`page, renderer memory in view, 27-57 s: ${before.toFixed(0)} -> ${rssMb(pid).toFixed(0)} MB`);
});

await show(async ({ browser, page, pid }) => {
  const before = rssMb(pid);
  const other = await browser.newPage();
  await other.bringToFront();
  await wait(30000);
  const hidden = rssMb(pid);
  await page.bringToFront();
  await wait(5000);
  console.log(`page, renderer memory hidden, 27-57 s: ${before.toFixed(0)} -> ${hidden.toFixed(0)} MB ` +
              `(${(hidden - before).toFixed(1)} MB); shown again 5 s later: ${rssMb(pid).toFixed(0)} MB`);
});
server.close();
