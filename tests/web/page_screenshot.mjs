// The README's picture of the page: the title (11-13 s of machine time), paused, with the
// player's controls on, in headless chromium.
// Usage: node tests/web/page_screenshot.mjs WEB_DIR OUT.png
import { servePage, launchBrowser, openPage } from './page_harness.mjs';

const [webDir, out] = process.argv.slice(2);
const server = await servePage(webDir);
const browser = await launchBrowser();
try {
  const { page } = await openPage(browser, server.address, '?time=12:00:00', { viewport: { width: 800, height: 600 } });
  await page.click('#start');
  await page.waitForFunction(() => window.zephor.shownNs >= 11.2e9, { timeout: 60000 });
  // Paused, so that the picture stays while the controls come up.
  await page.keyboard.press('Space');
  await page.waitForFunction(() => window.zephor.state === 'paused');
  await page.mouse.move(400, 300);
  await page.waitForFunction(() => getComputedStyle(document.getElementById('controls')).opacity === '1');
  await page.screenshot({ path: out });
} finally {
  await browser.close();
  server.close();
}
