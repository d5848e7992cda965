// The page's offline copy: every file of one build in a cache named after it. The page itself
// comes from the network while there is one (so that a new build is found at once) and from the
// cache when there is none; the build's files, whose folder is named after the build, always
// come from the cache. A new build's worker takes over at once and drops the older caches.
'use strict';
const BUILD = '@BUILD@';
const CACHE = 'karvold-' + BUILD;
const FILES = [@FILES@];
const PAGE = new URL('./', self.registration.scope).href;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE)
    .then((cache) => cache.addAll(FILES.map((name) => new URL(name, self.registration.scope).href)))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((name) => name.startsWith('karvold-') && name !== CACHE)
      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  const address = new URL(request.url);
  if (request.method !== 'GET' || address.origin !== self.location.origin) return;
  if (request.mode === 'navigate') {
    event.respondWith(fetch(request).catch(() =>
      caches.open(CACHE).then((cache) => cache.match(PAGE)).then((page) => page || Response.error())));
    return;
  }
  event.respondWith(caches.open(CACHE).then((cache) => cache.match(request, { ignoreVary: true }))
    .then((kept) => kept || fetch(request)));
});
