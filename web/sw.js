// The page's service worker: keeps every file of the page in a cache named after their
// content, so that a second visit starts without the network. The build writes the
// version (a hash of the files) and the list; a page of new files has a new version, so
// the browser installs the new worker, which fetches them all afresh and, once they are
// all in, drops the caches of the versions before it.
'use strict';

const VERSION = '@TAVIO_PAGE_VERSION@';
const FILES = [@TAVIO_PAGE_FILES@];
const CACHE = 'tavio-' + VERSION;

self.addEventListener('install', (event) => {
  // 'no-cache': the server's files, never what the browser's HTTP cache kept of older
  // ones without asking; a file the page has just loaded is only revalidated.
  event.waitUntil(caches.open(CACHE)
    .then((cache) => cache.addAll(FILES.map((f) => new Request(f, {cache: 'no-cache'}))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith('tavio-') && n !== CACHE)
                                      .map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

// The page's own files come from the cache (the folder's address itself is index.html;
// the link's parameters do not name another file); anything else from the network.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET')
    return;
  const url = new URL(request.url);
  const scope = new URL(self.registration.scope);
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname))
    return;
  const name = url.pathname.slice(scope.pathname.length) || 'index.html';
  if (!FILES.includes(name))
    return;
  event.respondWith(caches.open(CACHE)
    .then((cache) => cache.match(name))
    .then((kept) => kept || fetch(request)));
});
