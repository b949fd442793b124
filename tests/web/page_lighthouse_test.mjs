// Lighthouse's accessibility audit of the page's three screens in Debian's chromium: the
// start screen, the show running, and the end screen after it.
// Usage: node --test tests/web/page_lighthouse_test.mjs   (ZEPHOR_BUILD: the native build with web/ in it)
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import lighthouse, { snapshot } from 'lighthouse';
import { servePage, launchBrowser, freshPage } from './page_harness.mjs';

const webDir = path.join(path.resolve(process.env.ZEPHOR_BUILD || 'build'), 'web');
const kLeast = 95;

let server, browser;
before(async () => {
  server = await servePage(webDir);
  browser = await launchBrowser('chromium');
});
after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
});

// The score, and the audits that failed with the first elements each names.
function accessibility({ lhr }) {
  const failed = Object.values(lhr.audits)
    .filter((a) => a.score !== null && a.score < 1 && ['binary', 'numeric'].includes(a.scoreDisplayMode))
    .map((a) => `${a.id}: ${(a.details?.items || []).slice(0, 3).map((i) => i.node?.snippet).join(' ')}`);
  return { score: Math.round(lhr.categories.accessibility.score * 100), failed };
}

test(`Lighthouse scores accessibility at least ${kLeast} on the start, show and end screens`,
     { timeout: 240000 }, async (t) => {
  const page = await freshPage(browser);
  const flags = { onlyCategories: ['accessibility'], logLevel: 'error', formFactor: 'desktop',
                  screenEmulation: { disabled: true } };
  const scores = {};
  scores.start = accessibility(await lighthouse(`${server.address}?time=12:00:00`, flags, undefined, page));
  await page.waitForFunction(() => window.zephor && window.zephor.state === 'ready', { timeout: 60000, polling: 20 });
  await page.click('#start');
  await page.waitForFunction(() => window.zephor.shownNs >= 2e9, { timeout: 60000, polling: 20 });
  scores.show = accessibility(await snapshot(page, { flags }));
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => window.zephor.state === 'ended', { timeout: 60000, polling: 20 });
  scores.end = accessibility(await snapshot(page, { flags }));
  t.diagnostic(Object.entries(scores).map(([k, v]) => `${k} ${v.score}`).join(', '));
  for (const [screen, { score, failed }] of Object.entries(scores))
    assert.ok(score >= kLeast, `the ${screen} screen scores ${score}: ${failed.join('; ')}`);
  await page.close();
});
