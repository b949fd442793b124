// The page's service worker: it keeps the page and each edition a visitor played, so that
// the page reloads and plays with no network. Online every request goes to the server first
// (a new build shows at once); what is kept answers when the server does not.
'use strict';

const kCache = 'zephor-v1';
// The page itself, kept when the worker is installed.
const kPage = ['./', 'index.html', 'zephor.css', 'zephor-page.js', 'zephor-loader.js', 'zephor-player.js',
               'zephor-worker.js', 'zephor-text.js', 'zephor-output.js', 'zephor-check.js', 'poster.png',
               'zephor.webmanifest', 'zephor-icon.png'];

self.addEventListener('install', (e) => {
  e.waitUntil(caches.open(kCache).then((c) => c.addAll(kPage)).then(() => self.skipWaiting()));
});

// A page already open stays the server's: the worker answers from the next page load on.

// The page names an edition's files once it has played it (the lists, the program, the data).
self.addEventListener('message', (e) => {
  if (e.data && Array.isArray(e.data.keep))
    e.waitUntil(caches.open(kCache).then((c) => c.addAll(e.data.keep)).catch(() => {}));
});

self.addEventListener('fetch', (e) => {
  const request = e.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  e.respondWith((async () => {
    const cache = await caches.open(kCache);
    try {
      const response = await fetch(request);
      // What is kept stays as new as the server has it.
      if (response.ok && await cache.match(request, { ignoreSearch: true })) cache.put(request, response.clone());
      return response;
    } catch (error) {
      const kept = await cache.match(request, { ignoreSearch: true });
      if (kept) return kept;
      throw error;
    }
  })());
});
