// The page's cost to the machine in headless chromium and firefox-esr: what it fetches before
// the start and how soon a slow link shows the first frame (chromium, through its DevTools);
// then in both browsers, the same way, from /proc: the page's main thread and the process that
// renders the page (every thread of it: the machine's worker, the sound's worklet, the
// painting) as shares of one core over 10 s of the starfield, the threads that worked most, and
// that process's memory over 30 s of the show in a hidden tab, against the same 30 s in view.
// Usage: node tests/bench/page_load.mjs WEB_DIR [load] [cpu] [hidden] [WIDTHxHEIGHT]   (all three
// without one; the viewport puppeteer's 800x600 without a size; ZEPHOR_BROWSERS=chromium or
// =firefox picks a browser)
import { servePage, launchBrowser, openPage, browsers } from '../web/page_harness.mjs';
import fs from 'node:fs';

const [webDir, ...asked] = process.argv.slice(2);
const size = asked.map((a) => /^(\d+)x(\d+)$/.exec(a)).find(Boolean);
const viewport = size ? { width: Number(size[1]), height: Number(size[2]) } : undefined;
const parts = asked.some((a) => !/^\d+x\d+$/.test(a)) ? asked : ['load', 'cpu', 'hidden'];
const server = await servePage(webDir);
const wait = (ms) => new Promise((r) => setTimeout(r, ms));
const kTicks = 100;  // the kernel's clock ticks a second (USER_HZ) in /proc's times

// A process's or a thread's /proc entry: its CPU time in seconds, name, parent, memory.
function stat(path) {
  const text = fs.readFileSync(`${path}/stat`, 'utf8');
  const close = text.lastIndexOf(')');
  const fields = text.slice(close + 2).split(' ');  // from field 3, the state, on
  return { name: text.slice(text.indexOf('(') + 1, close), parent: Number(fields[1]),
           cpu: (Number(fields[11]) + Number(fields[12])) / kTicks };
}
const rssMb = (pid) => Number(/VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) / 1024;
const threads = (pid) => fs.readdirSync(`/proc/${pid}/task`).map((tid) => ({ tid, ...stat(`/proc/${pid}/task/${tid}`) }));

// The processes under the browser's own whose command line says they render pages.
function renderers(browserPid, kind) {
  const all = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      all.push({ pid: Number(entry), ...stat(`/proc/${entry}`),
                 // Chromium writes its children's command lines over as one string.
                 args: fs.readFileSync(`/proc/${entry}/cmdline`, 'utf8').split('\0').join(' ').trim() });
    } catch {
      // gone meanwhile
    }
  }
  const byPid = new Map(all.map((p) => [p.pid, p]));
  const under = (p) => { for (let q = p; q; q = byPid.get(q.parent)) if (q.pid === browserPid) return true; return false; };
  const renders = kind === 'firefox' ? (a) => / -contentproc .* tab$/.test(a) : (a) => / --type=renderer /.test(a);
  return all.filter((p) => renders(p.args) && under(p));
}

// One show from its start to the starfield (27 s); `during(tools)` runs then, with the page's
// renderer: the one that has worked most.
async function show(kind, during) {
  const browser = await launchBrowser(kind);
  try {
    const { page } = await openPage(browser, server.address, '?time=12:00:00', { viewport });
    await page.click('#start');
    await page.waitForFunction(() => window.zephor.shownNs >= 27e9, { timeout: 60000, polling: 50 });
    const pid = renderers(browser.process().pid, kind).sort((a, b) => b.cpu - a.cpu)[0].pid;
    return await during({ browser, page, pid });
  } finally {
    await browser.close();
  }
}

if (parts.includes('load')) {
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
}

for (const kind of browsers) {
  if (parts.includes('cpu')) {
    await show(kind, async ({ page, pid }) => {
      const view = await page.evaluate(() => ({ width: innerWidth, height: innerHeight, dpr: devicePixelRatio,
        screen: document.getElementById('screen').getBoundingClientRect().toJSON(), upscale: window.zephor.upscale }));
      console.log(`page, ${kind}: viewport ${view.width}x${view.height} at ${view.dpr}x, picture ` +
                  `${view.screen.width}x${view.screen.height} CSS px, ` +
                  (view.upscale ? `drawn ${view.upscale}x and smoothed down` : 'the canvas itself scaled'));
      // Chromium's own count of the main thread's work, beside /proc's.
      const cdp = kind === 'chromium' ? await page.createCDPSession() : null;
      if (cdp) await cdp.send('Performance.enable');
      const taskTime = async () => cdp ? (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value : 0;
      const process0 = stat(`/proc/${pid}`).cpu, main0 = stat(`/proc/${pid}/task/${pid}`).cpu;
      const threads0 = new Map(threads(pid).map((t) => [t.tid, t.cpu]));
      const task0 = await taskTime(), shown0 = await page.evaluate(() => window.zephor.shownNs), t0 = performance.now();
      await wait(10000);
      const task1 = await taskTime(), shown1 = await page.evaluate(() => window.zephor.shownNs), t1 = performance.now();
      const process1 = stat(`/proc/${pid}`).cpu, main1 = stat(`/proc/${pid}/task/${pid}`).cpu;
      const seconds = (t1 - t0) / 1000;
      const share = (cpu) => `${(100 * cpu / seconds).toFixed(1)} %`;
      console.log(`page, ${kind}, starfield ${(shown0 / 1e9).toFixed(0)}-${(shown1 / 1e9).toFixed(0)} s: ` +
                  `main thread ${share(main1 - main0)} of one core` +
                  (cdp ? ` (DevTools' task time ${share(task1 - task0)})` : '') + `, renderer ${share(process1 - process0)}`);
      const busiest = threads(pid).map((t) => ({ ...t, cpu: t.cpu - (threads0.get(t.tid) ?? 0) }))
        .sort((a, b) => b.cpu - a.cpu).slice(0, 6);
      console.log(`page, ${kind}, renderer's busiest threads: ${busiest.map((t) => `${t.name} ${share(t.cpu)}`).join(', ')}`);
      const before = rssMb(pid);
      await wait(20000);
      console.log(`page, ${kind}, renderer memory in view, 27-57 s: ${before.toFixed(0)} -> ${rssMb(pid).toFixed(0)} MB`);
    });
  }

  if (parts.includes('hidden')) {
    await show(kind, async ({ page, pid }) => {
      const before = rssMb(pid);
      // Another tab to the front hides the page's.
      const other = await page.browserContext().newPage();
      await other.bringToFront();
      await page.waitForFunction(() => document.visibilityState === 'hidden', { timeout: 10000 });
      await wait(30000);
      const hidden = rssMb(pid);
      await page.bringToFront();
      await wait(5000);
      console.log(`page, ${kind}, renderer memory hidden, 27-57 s: ${before.toFixed(0)} -> ${hidden.toFixed(0)} MB ` +
                  `(${(hidden - before).toFixed(1)} MB); shown again 5 s later: ${rssMb(pid).toFixed(0)} MB`);
    });
  }
}
server.close();
