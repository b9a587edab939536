// The live show's frame rate per scene window in headless Chromium (WebGL on SwiftShader):
// the page at WxH CSS pixels (one device pixel each) plays each window from its first
// beat, and the frames drawn in SECONDS of it are counted. A figure, not a check.
//   node web/tests/scene_fps.mjs [BUILD-WEB-DIR [WxH [SECONDS]]]
import {chromium} from 'playwright-core';
import {createServer} from 'node:http';
import {mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {extname, join, resolve} from 'node:path';

const root = resolve(process.argv[2] || 'build-web');
const [width, height] = (process.argv[3] || '1024x768').split('x').map(Number);
const seconds = Number(process.argv[4] || 4);
const windows = [['titles', 0, 8], ['parade', 8, 20], ['tunnel', 20, 32], ['faces', 32, 48],
                 ['slogan', 48, 56], ['walkers', 56, 64], ['spiral', 64, 71], ['finale', 71, 73]];
const types = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
               '.css': 'text/css'};
const server = createServer((req, res) => {
  const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
  try {
    const body = readFileSync(join(root, path === '/' ? 'index.html' : path));
    res.writeHead(200, {'Content-Type': types[extname(path)] || 'text/html'}).end(body);
  } catch {
    res.writeHead(404).end();
  }
});
await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
const base = `http://127.0.0.1:${server.address().port}/`;
const profile = mkdtempSync(join(tmpdir(), 'tavio-chromium-'));
const context = await chromium.launchPersistentContext(profile, {
  executablePath: '/usr/bin/chromium',
  headless: false,
  args: ['--headless=new', '--no-sandbox', '--use-angle=swiftshader',
         '--enable-unsafe-swiftshader', '--autoplay-policy=no-user-gesture-required',
         '--disable-background-networking', '--disable-component-update', '--no-first-run'],
  viewport: {width, height},
  deviceScaleFactor: 1,
});
const page = await context.newPage();
console.log(`scene     fps at ${width}x${height} (${seconds} s each)`);
for (const [scene, from, to] of windows) {
  await page.goto(`${base}?from=${from}&to=${to}&loop`);
  await page.waitForFunction(() => document.body.dataset.state === 'ready', null, {timeout: 60000});
  await page.keyboard.press('Enter');
  await page.waitForTimeout(500);
  const a = await page.evaluate(() => [Module._tavio_web_frames_drawn(), performance.now()]);
  await page.waitForTimeout(seconds * 1000);
  const b = await page.evaluate(() => [Module._tavio_web_frames_drawn(), performance.now()]);
  const fps = (b[0] - a[0]) * 1000 / (b[1] - a[1]);
  console.log(`${scene.padEnd(9)} ${fps.toFixed(1).padStart(5)}`);
}
await context.close();
server.close();
rmSync(profile, {recursive: true, force: true});
