'use strict';
// The shared render scene drawn by the wasm renderer in Chromium (WebGL2 on SwiftShader) is
// compared with the same scene drawn natively (GLES 3 on Mesa llvmpipe through EGL).
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { ROOT, BUILD, serve, launch } = require('./lib/harness');

const W = 800;
const H = 608;

function nativeScene() {
  const raw = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'ztr-scene-')), 'scene.rgba');
  const cwd = path.dirname(raw);
  execFileSync(path.join(BUILD, 'tests', 'engine_tests'), ['--gtest_filter=RenderSceneTest.*'], {
    cwd, env: { ...process.env, ZTR_SCENE_RAW: raw }, stdio: 'pipe',
  });
  const px = fs.readFileSync(raw);
  fs.rmSync(cwd, { recursive: true, force: true });
  return px;
}

test('the render scene looks the same in Chromium as natively, and survives a lost context', async (t) => {
  const server = await serve({
    '/page/': path.join(BUILD, 'page'),
    '/fixtures/': path.join(ROOT, 'tests', 'fixtures'),
    '/t/': path.join(__dirname, 'pages'),
  });
  const browser = await launch();
  t.after(async () => { await browser.close(); server.close(); });

  const page = await browser.context.newPage();
  const pageErrors = [];
  page.on('pageerror', (e) => pageErrors.push(e.message));
  await page.goto(`${server.origin}/t/render.html`);
  const res = await page.evaluate(() => window.result);
  assert.deepStrictEqual(pageErrors, []);
  assert.ok(!res.failed, `renderer did not start: ${JSON.stringify(res.page)}`);

  const web = Buffer.from(res.pixels, 'base64');
  const native = nativeScene();
  assert.strictEqual(web.length, W * H * 4);
  assert.strictEqual(native.length, W * H * 4);

  // Every expected pixel of the fixture (computed from the drawing formulas) matches in both.
  const scene = JSON.parse(fs.readFileSync(path.join(ROOT, 'tests', 'fixtures', 'render_scene.json'), 'utf8'));
  for (const [x, y, ...want] of scene.expect) {
    const i = (y * W + x) * 4;
    for (let c = 0; c < 4; c++) {
      assert.ok(Math.abs(web[i + c] - want[c]) <= 1, `(${x}, ${y}) channel ${c}: web ${web[i + c]} want ${want[c]}`);
    }
  }

  // The whole canvas agrees to one level (the rounding of the final 8-bit write), except in
  // these boxes, where the two implementations legitimately differ; there only the mean
  // difference must stay small, which still catches a misplaced or wrongly shaded primitive.
  const loose = [
    // Rotated quads: whether a pixel whose centre lies on a slanted edge is covered is each
    // rasteriser's own call (all or nothing).
    { box: [160, 0, 80, 80], why: 'sprite turned by 30 degrees' },
    { box: [120, 210, 110, 110], why: 'ellipse turned by 45 degrees' },
    { box: [240, 210, 120, 90], why: 'ellipse outline turned by -30 degrees' },
    { box: [390, 220, 60, 60], why: 'rectangle turned by 60 degrees' },
    // Minified frame: the texels an anisotropic filter reads are implementation-defined
    // (SwiftShader filters anisotropically; llvmpipe runs without it, see gles_backend.cpp).
    { box: [560, 0, 60, 40], why: 'frame drawn at scale 0.6' },
    // Eccentric ellipse: the quartic's acos/pow in 32-bit floats differ in their last bits
    // between the two shader compilers, which moves a steep soft edge by a few levels.
    { box: [300, 110, 101, 51], why: 'ellipse 101 by 51' },
  ];
  const inLoose = (x, y) => loose.findIndex(({ box: [bx, by, bw, bh] }) => x >= bx && x < bx + bw && y >= by && y < by + bh);
  const sums = loose.map(() => ({ diff: 0, n: 0 }));
  const strict = [];
  for (let p = 0; p < W * H; p++) {
    const x = p % W;
    const y = Math.floor(p / W);
    const k = inLoose(x, y);
    for (let c = 0; c < 4; c++) {
      const d = Math.abs(web[p * 4 + c] - native[p * 4 + c]);
      if (k >= 0) { sums[k].diff += d; sums[k].n++; } else if (d > 1 && strict.length < 10) strict.push(`(${x}, ${y}) channel ${c}: web ${web[p * 4 + c]} native ${native[p * 4 + c]}`);
    }
  }
  assert.deepStrictEqual(strict, [], 'pixels outside the loose boxes differ');
  loose.forEach(({ why }, k) => {
    const mean = sums[k].diff / sums[k].n;
    t.diagnostic(`${why}: mean difference ${mean.toFixed(3)} levels`);
    assert.ok(mean <= 1, `${why}: mean difference ${mean}`);
  });

  assert.strictEqual(res.drawCalls, 10, 'one draw per blend run');
  assert.ok(res.anisotropy >= 1, `anisotropic filtering in the browser: ${res.anisotropy}`);
  // Lost: logged and message 84 shown once; restored: the same picture again.
  assert.strictEqual(res.lostFlag, true);
  assert.strictEqual(res.restoredLost, false);
  assert.deepStrictEqual(res.alerts, [84]);
  assert.strictEqual(res.errors.length, 1);
  assert.match(res.errors[0], /context lost/);
  assert.ok(Buffer.from(res.again, 'base64').equals(web), 'the restored context draws the same picture');
});
