// The page's cost to the machine in headless chromium: the main thread's and the renderer
// process's share of one core during the starfield, and the renderer's memory over 30 s in
// a hidden tab and after it is shown again.
// Usage: node tests/bench/page_load.mjs WEB_DIR   (run from tests/web's modules: see make bench)
import { servePage, launchBrowser, openPage } from '../web/page_harness.mjs';
import fs from 'node:fs';

const [webDir] = process.argv.slice(2);
const server = await servePage(webDir);
const browser = await launchBrowser();
const wait = (ms) => new Promise((r) => setTimeout(r, ms));

try {
  const { page } = await openPage(browser, server.address, '?time=12:00:00');
  const cdp = await page.createCDPSession();
  await cdp.send('Performance.enable');
  const browserCdp = await browser.target().createCDPSession();
  const renderers = async () =>
    (await browserCdp.send('SystemInfo.getProcessInfo')).processInfo.filter((p) => p.type === 'renderer');
  const metric = async (name) => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === name).value;
  const rssMb = (pid) => Number(/VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) / 1024;

  await page.click('#start');
  await page.waitForFunction(() => window.zephor.shownNs >= 27e9, { timeout: 60000, polling: 50 });
  const task0 = await metric('TaskDuration'), cpu0 = await renderers(), t0 = performance.now();
  await wait(10000);
  const task1 = await metric('TaskDuration'), cpu1 = await renderers(), t1 = performance.now();
  const seconds = (t1 - t0) / 1000;
  const rendererCpu = cpu1.reduce((sum, p) => sum + p.cpuTime - (cpu0.find((q) => q.id === p.id)?.cpuTime || 0), 0);
  console.log(`page, starfield 27-37 s: main thread ${(100 * (task1 - task0) / seconds).toFixed(1)} % of one core, ` +
              `renderer ${(100 * rendererCpu / seconds).toFixed(1)} %`);

  const pid = cpu1[0].id;
  const before = rssMb(pid);
  const other = await browser.newPage();
  await other.bringToFront();
  await wait(30000);
  const hidden = rssMb(pid);
  await page.bringToFront();
  await wait(5000);
  const shown = rssMb(pid);
  console.log(`page, renderer memory: ${before.toFixed(0)} MB shown, ${hidden.toFixed(0)} MB after 30 s hidden ` +
              `(${(hidden - before >= 0 ? '+' : '')}${(hidden - before).toFixed(1)} MB), ${shown.toFixed(0)} MB shown again`);
} finally {
  await browser.close();
  server.close();
}
