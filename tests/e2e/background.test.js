'use strict';
// Gradient backgrounds: the picture the engine draws for a gradient in a layer is the same in
// the page's build and in `ztr render`, and looks like the page's own CSS gradient as Chromium
// paints it on the 800 x 608 screen.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { ROOT, BUILD, TEST_MODULE, serve, launch, servePage } = require('./lib/harness');
const { gameFolder, png, GAME } = require('./lib/gamedata');

const ZTR = path.join(BUILD, 'ztr');
const GRADIENTS = [
  { m: 4, g: '30:1a2a5aX0,5a8ad8X0.7,f0b070X1' },
  { m: 4, g: '-120:ff0000X1,00ff00X0,0000ffX0.4' },  // stops out of order: the page sorts them
  { m: 5, g: 'ffffffX0,203040X0.6,000000X1' },
];

test('gradient pictures: wasm equals native, and both follow the page\'s CSS gradient', async (t) => {
  // Each gradient twice: drawn in layer 0 by the engine, and left to the page background
  // (which `ztr render` composites from the same engine gradient).
  const room = (bg, dbg) => ({ id: 1, type: 0, w: 800, h: 608, obj: '', bg, dbg, bgm: { i: -1 } });
  const rooms = GRADIENTS.flatMap((bg) => [room(bg, 0), room(bg, undefined)]);
  const dir = gameFolder({ game: { ...GAME, R: rooms }, texture: png(4, 2), uv: Buffer.from(new Uint16Array([0, 0, 4, 2]).buffer) });
  const shots = fs.mkdtempSync(path.join(os.tmpdir(), 'ztr-bg-'));
  const browser = await launch();
  const server = await serve({ '/page/': path.join(BUILD, 'page'), '/test/': TEST_MODULE, '/shots/': shots });
  t.after(async () => {
    await browser.close();
    server.close();
    fs.rmSync(dir, { recursive: true, force: true });
    fs.rmSync(shots, { recursive: true, force: true });
  });
  const natives = rooms.map((_, i) => {
    const out = path.join(shots, `room${i}.png`);
    execFileSync(ZTR, ['render', dir, String(i), out]);
    return fs.readFileSync(out).toString('base64');
  });
  // The page's CSS texts, made by the page's own loader.
  const index = await browser.context.newPage();
  await index.goto(`${server.origin}/page/index.html`).catch(() => {});
  await index.waitForFunction(() => typeof Res === 'object');
  const texts = await index.evaluate(async (list) => Promise.all(list.map(async (bg) => (await Res.lB({ ...bg }, true)).css)), GRADIENTS);
  await index.close();
  // A bare page (the game page scales its screen to the window) with the engine's test module
  // and one screen-sized element.
  fs.writeFileSync(path.join(shots, 'bare.html'), '<!doctype html><html><head><script src="/test/test.js"></script></head>' +
    '<body style="margin:0;background:#000"><div id="bg" style="position:fixed;left:0;top:0;width:800px;height:608px"></div></body></html>');
  const page = await browser.context.newPage();
  await page.setViewportSize({ width: 1000, height: 800 });
  await page.goto(`${server.origin}/shots/bare.html`);
  await page.waitForFunction(() => typeof createTestCore === 'function');

  for (const [k, bg] of GRADIENTS.entries()) {
    const css = texts[k];
    await page.evaluate((text) => { document.getElementById('bg').style.background = text; }, css);
    const shot = (await page.screenshot({ clip: { x: 0, y: 0, width: 800, height: 608 } })).toString('base64');
    const r = await page.evaluate(async ({ m, g, shot, inLayer, onPage }) => {
      const decode = async (b64) => {
        const img = new Image();
        img.src = 'data:image/png;base64,' + b64;
        await img.decode();
        const c = document.createElement('canvas');
        c.width = 800;
        c.height = 608;
        const x = c.getContext('2d', { willReadFrequently: true });
        x.drawImage(img, 0, 0);
        return x.getImageData(0, 0, 800, 608).data;
      };
      const core = await createTestCore();
      const wasm = core.gradientPicture(m, g);
      const [browser, layer, pageBg] = await Promise.all([decode(shot), decode(inLayer), decode(onPage)]);
      const diff = (a, b) => {
        let max = 0, sum = 0, over = 0;
        for (let i = 0; i < a.length; i++) {
          if (i % 4 === 3) continue;
          const d = Math.abs(a[i] - b[i]);
          max = Math.max(max, d);
          sum += d;
          if (d > 2) over++;
        }
        return { max, mean: sum / (a.length * 0.75), over };
      };
      return { wasmVsNative: diff(wasm, layer), layerVsPage: diff(layer, pageBg), nativeVsBrowser: diff(layer, browser) };
    }, { ...bg, shot, inLayer: natives[2 * k], onPage: natives[2 * k + 1] });
    fs.writeFileSync(path.join(shots, `browser${k}.png`), Buffer.from(shot, 'base64'));
    if (process.env.ZTR_SHOTS) {
      fs.copyFileSync(path.join(shots, `browser${k}.png`), path.join(process.env.ZTR_SHOTS, `gradient${k}-browser.png`));
      fs.copyFileSync(path.join(shots, `room${2 * k}.png`), path.join(process.env.ZTR_SHOTS, `gradient${k}-native.png`));
    }
    const what = `${css}: ${JSON.stringify(r)}`;
    if (process.env.ZTR_SHOTS) console.log(what);
    assert.strictEqual(r.wasmVsNative.max, 0, `wasm and native pictures differ: ${what}`);
    assert.strictEqual(r.layerVsPage.max, 0, `the layer picture and the composited page background differ: ${what}`);
    // Chromium paints gradients with its own rasteriser: measured at most one level apart.
    assert.ok(r.nativeVsBrowser.max <= 2 && r.nativeVsBrowser.mean < 0.5, `far from Chromium's gradient: ${what}`);
  }
});

test('the page draws a gradient in a layer as `ztr render` does, over a black page background', async (t) => {
  // The demo with its title gradient drawn in layer 3 and a radial gradient in layer 0 of its
  // last room.
  const src = fs.mkdtempSync(path.join(os.tmpdir(), 'ztr-bgdemo-'));
  const data = fs.mkdtempSync(path.join(os.tmpdir(), 'ztr-bgdata-'));
  fs.cpSync(path.join(ROOT, 'demo'), src, { recursive: true });
  const edit = (file, change) => {
    const f = path.join(src, 'rooms', file);
    fs.writeFileSync(f, JSON.stringify(change(JSON.parse(fs.readFileSync(f, 'utf8')))));
  };
  edit('00-title.json', (r) => ({ ...r, dbg: 3 }));
  edit('04-end.json', (r) => ({ ...r, bg: { m: 5, g: 'fff0c0X0,4060a0X0.5,102040X1' }, dbg: 0 }));
  execFileSync(ZTR, ['pack', src, data]);
  const rooms = [0, 6];
  const natives = rooms.map((i) => {
    const out = path.join(src, `room${i}.png`);
    execFileSync(ZTR, ['render', data, String(i), out]);
    return fs.readFileSync(out).toString('base64');
  });
  const browser = await launch();
  const host = await servePage({ dataDir: data });
  t.after(async () => {
    await browser.close();
    host.close();
    fs.rmSync(src, { recursive: true, force: true });
    fs.rmSync(data, { recursive: true, force: true });
  });
  const page = await browser.context.newPage();
  await page.setViewportSize({ width: 800, height: 608 });
  await page.goto(host.url);
  await page.waitForFunction(() => self.$R && $R.run === 1, null, { timeout: 60000 });
  // Points of the background that no instance covers, in both rooms (the title's clock, bar,
  // ring of flowers and text box lie around them).
  const points = [[400, 140], [40, 200], [740, 460], [640, 440], [200, 60]];
  for (const [k, room] of rooms.entries()) {
    if (room !== 0) await page.evaluate((i) => $R.e.roomTo(i, 0, 0), room);
    await page.waitForFunction((i) => $R.room === i && $R.e.renders > 0, room);
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    assert.strictEqual(await page.evaluate(() => getComputedStyle($R.sf.bg).backgroundColor), 'rgb(0, 0, 0)');
    const shot = (await page.screenshot({ clip: { x: 0, y: 0, width: 800, height: 608 } })).toString('base64');
    const got = await page.evaluate(async ({ shot, native, points }) => {
      const decode = async (b64) => {
        const img = new Image();
        img.src = 'data:image/png;base64,' + b64;
        await img.decode();
        const c = document.createElement('canvas');
        c.width = 800;
        c.height = 608;
        const x = c.getContext('2d', { willReadFrequently: true });
        x.drawImage(img, 0, 0);
        return x.getImageData(0, 0, 800, 608).data;
      };
      const [a, b] = await Promise.all([decode(shot), decode(native)]);
      return points.map(([x, y]) => [[...a.slice((y * 800 + x) * 4, (y * 800 + x) * 4 + 3)], [...b.slice((y * 800 + x) * 4, (y * 800 + x) * 4 + 3)]]);
    }, { shot, native: natives[k], points });
    got.forEach(([pagePx, nativePx], i) => {
      const far = pagePx.some((v, c) => Math.abs(v - nativePx[c]) > 1);
      assert.ok(!far, `room ${room} at ${points[i]}: page ${pagePx}, ztr render ${nativePx}`);
    });
    // Not black: the gradient is really there.
    assert.ok(got.every(([p]) => p.some((v) => v > 16)), `room ${room}: ${JSON.stringify(got)}`);
  }
});
