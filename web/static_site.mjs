// The page's headless runs (the tests under web/tests/, the poster and icons): a static web
// server of a folder on 127.0.0.1, and Debian's Chromium launched the way every run needs it
// (its own headless mode, WebGL on SwiftShader, sound that starts without a gesture).
import {chromium} from 'playwright-core';
import {createServer} from 'node:http';
import {readFileSync} from 'node:fs';
import {extname, join, resolve} from 'node:path';

const TYPES = {'.html': 'text/html', '.js': 'text/javascript', '.mjs': 'text/javascript',
               '.wasm': 'application/wasm', '.css': 'text/css', '.png': 'image/png',
               '.txt': 'text/plain', '.json': 'application/json',
               '.webmanifest': 'application/manifest+json'};

// Serves `root` (index.html at /) on a free port of 127.0.0.1, or `port` again (a new
// version of the same site). Options:
//   folders: {'/songs/': DIR} more folders under their own paths;
//   change(name, body): may rewrite a file it serves (name relative to its folder);
//   seen(path): told every path asked for.
// A path outside the folders, or a file that is not there, is a 404.
// Returns {base: 'http://127.0.0.1:PORT/', port, stop()}.
export async function serveFolder(root, {port = 0, folders = {}, change = (name, body) => body,
                                         seen = () => {}} = {}) {
  const mounts = Object.entries(folders).map(([at, dir]) => [at, resolve(dir)]);
  mounts.push(['/', resolve(root)]);
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    seen(path);
    const [at, dir] = mounts.find(([at]) => path.startsWith(at));
    const name = path === '/' ? 'index.html' : path.slice(at.length);
    const file = join(dir, name);
    let body;
    try {
      if (!file.startsWith(dir + '/'))
        throw new Error('outside');
      body = change(name, readFileSync(file));
    } catch {
      res.writeHead(404, 'Not Found').end('not found');
      return;
    }
    res.writeHead(200, {'Content-Type': TYPES[extname(file)] || 'application/octet-stream',
                        'Content-Length': body.length});
    res.end(body);
  });
  await new Promise((ok) => server.listen(port, '127.0.0.1', ok));
  const at = server.address().port;
  return {
    base: `http://127.0.0.1:${at}/`,
    port: at,
    stop: () => new Promise((ok) => {
      server.close(ok);
      server.closeAllConnections();
    }),
  };
}

const CHROMIUM = {
  executablePath: '/usr/bin/chromium',
  headless: false,  // the flag below chooses Chromium's own headless mode
  args: ['--headless=new', '--no-sandbox', '--use-angle=swiftshader',
         '--enable-unsafe-swiftshader', '--autoplay-policy=no-user-gesture-required',
         '--disable-background-networking', '--disable-component-update', '--disable-sync',
         '--no-first-run'],
};

// A browser for contexts of their own (browser.newContext).
export function launchChromium() {
  return chromium.launch(CHROMIUM);
}

// One context over a profile folder that the run makes and removes; `options` as
// newContext's (viewport, deviceScaleFactor...).
export function launchChromiumWith(profile, options = {}) {
  return chromium.launchPersistentContext(profile, {...CHROMIUM, ...options});
}
