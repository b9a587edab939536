// Makes the page's poster and icons from a frame of the show that the page draws itself
// (its ?frame= mode) in headless Chromium: poster.png (1200x630, for link previews and
// the start screen), icon-192.png and icon-512.png (the poster's middle, for the web app
// manifest). The frame is drawn at 4:3 and cut to the poster's shape around its middle.
//   node web/poster.mjs PAGE-DIR [--frame K] [--fps F]
// PAGE-DIR holds index.html, tavio.js and tavio.wasm; the pictures are written there.
import {mkdtempSync, renameSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join, resolve} from 'node:path';

// The opening title in red bricks on its chequered banner, 7.2 s into the show.
let frame = 215, fps = 30;
const POSTER_W = 1200, POSTER_H = 630, ICONS = [192, 512];

const args = process.argv.slice(2);
const usage = 'usage: node web/poster.mjs PAGE-DIR [--frame K] [--fps F]';
let dir = null;
for (let i = 0; i < args.length; i++) {
  const wholeArg = (name) => {
    const v = args[++i];
    if (!/^\d+$/.test(v || ''))
      throw new Error(`${name} needs a whole number, not '${v ?? ''}'`);
    return Number(v);
  };
  try {
    if (args[i] === '--frame')
      frame = wholeArg('--frame');
    else if (args[i] === '--fps')
      fps = wholeArg('--fps');
    else if (args[i] === '-h' || args[i] === '--help') {
      console.log(usage);
      process.exit(0);
    } else if (!dir && !args[i].startsWith('-'))
      dir = resolve(args[i]);
    else
      throw new Error(`unknown argument '${args[i]}'`);
  } catch (e) {
    console.error(`poster: ${e.message}\n${usage}`);
    process.exit(2);
  }
}
if (!dir) {
  console.error(usage);
  process.exit(2);
}

let site;
try {
  site = await import('./static_site.mjs');
} catch {
  console.error('poster: playwright-core is not in web/node_modules (scripts/web installs it)');
  process.exit(1);
}
const server = await site.serveFolder(dir);

const profile = mkdtempSync(join(tmpdir(), 'tavio-poster-'));
let status = 0;
let context = null;
try {
  context = await site.launchChromiumWith(profile, {
    viewport: {width: POSTER_W, height: POSTER_W * 3 / 4},
    deviceScaleFactor: 1,
  });
  const page = await context.newPage();
  const size = `${POSTER_W}x${POSTER_W * 3 / 4}`;
  await page.goto(`${server.base}?frame=${frame}&fps=${fps}&size=${size}`);
  await page.waitForFunction((k) => document.title === `frame ${k} ready` ||
                                    document.body.dataset.state === 'failed',
                             frame, {timeout: 300000});
  if ((await page.title()) !== `frame ${frame} ready`)
    throw new Error(await page.locator('#problem').innerText());
  // The drawing buffer is kept (the still mode asks for it), so the 2D canvas can copy it.
  const pictures = await page.evaluate(([w, h, icons]) => {
    const shown = document.getElementById('canvas');
    const cut = (cw, ch, sx, sy, sw, sh) => {
      const c = document.createElement('canvas');
      c.width = cw;
      c.height = ch;
      const g = c.getContext('2d');
      g.imageSmoothingQuality = 'high';
      g.drawImage(shown, sx, sy, sw, sh, 0, 0, cw, ch);
      return c.toDataURL('image/png').split(',')[1];
    };
    const out = {poster: cut(w, h, 0, (shown.height - h) / 2, w, h)};
    const side = shown.height;
    for (const s of icons)
      out['icon-' + s] = cut(s, s, (shown.width - side) / 2, 0, side, side);
    return out;
  }, [POSTER_W, POSTER_H, ICONS]);
  for (const [name, data] of Object.entries(pictures)) {
    const file = join(dir, name + '.png');
    writeFileSync(file + '.part', Buffer.from(data, 'base64'));
    renameSync(file + '.part', file);  // a build cut short leaves no half picture
  }
  console.log(`poster: frame ${frame} at ${fps} fps -> poster.png, ` +
              ICONS.map((s) => `icon-${s}.png`).join(', '));
} catch (e) {
  console.error(`poster: ${e.message}`);
  status = 1;
} finally {
  if (context)
    await context.close();
  await server.stop();
  rmSync(profile, {recursive: true, force: true});
}
process.exit(status);
