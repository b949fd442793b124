// Seeks in the page in headless chromium: for each edition, the time from a click on the
// timeline (the show paused) to the canvas showing the moment clicked, back to near the start
// and forward to near the end, and the time from the start button to the first frame of
// ?t=200 (the show's parts found first, then the run to 200 s, both unseen).
// Usage: node tests/bench/page_seek.mjs WEB_DIR
import { servePage, launchBrowser, openPage } from '../web/page_harness.mjs';

const [webDir] = process.argv.slice(2);
const server = await servePage(webDir);
const browser = await launchBrowser();
const median = (a) => [...a].sort((x, y) => x - y)[Math.floor(a.length / 2)];

for (const program of ['demo-sb', 'demo-gus']) {
  const { page } = await openPage(browser, server.address, `?time=12:00:00&edition=${program}&t=200`,
                                  { viewport: { width: 1280, height: 720 } });
  const started = performance.now();
  await page.click('#start');
  await page.waitForFunction(() => window.zephor.shownNs >= 200e9, { timeout: 60000, polling: 5 });
  const toStart = performance.now() - started;
  await page.keyboard.press('Space');
  await page.waitForFunction(() => window.zephor.state === 'paused', { timeout: 60000 });
  const seek = async (seconds) => {
    const t0 = performance.now();
    await page.evaluate((s) => window.zephorTimeline.seekTo(s), seconds);
    await page.waitForFunction((s) => Math.abs(window.zephor.shownNs / 1e9 - s) < 1, { timeout: 60000, polling: 5 }, seconds);
    return performance.now() - t0;
  };
  const backs = [], forwards = [];
  for (let i = 0; i < 3; ++i) {
    backs.push(await seek(10 + i));
    forwards.push(await seek(240 - i));
  }
  console.log(`page ${program}: start at 200 s ${toStart.toFixed(0)} ms; seek back to 10 s ${median(backs).toFixed(0)} ms, ` +
              `forward to 240 s ${median(forwards).toFixed(0)} ms (median of 3)`);
  await page.close();
}
await browser.close();
server.close();
