'use strict';
// The wasm build must reproduce the recorded math table bit for bit (the native unit tests
// check the same file), so replays and co-op agree between the builds.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { ROOT, BUILD, serve, launch } = require('./lib/harness');

test('the wasm math module reproduces the recorded table and the number helpers', async (t) => {
  const server = await serve({
    '/page/': path.join(BUILD, 'page'),
    '/fixtures/': path.join(ROOT, 'tests', 'fixtures'),
    '/t/': path.join(__dirname, 'pages'),
  });
  const browser = await launch();
  t.after(async () => { await browser.close(); server.close(); });

  const page = await browser.context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(`${server.origin}/t/dmath.html`);
  const r = await page.evaluate(() => window.result);
  assert.deepStrictEqual(errors, []);

  const lines = fs.readFileSync(path.join(ROOT, 'tests', 'fixtures', 'dmath_table.txt'), 'utf8')
    .split('\n').filter((l) => l && !l.startsWith('#'));
  assert.strictEqual(r.checked, lines.length, 'every recorded case ran');
  assert.strictEqual(r.report, '', `results that differ from the native build:\n${r.report}`);

  assert.deepStrictEqual(r.dir, [0, 180, 90, 0, 270, 90, 45]);
  r.back.forEach((v, i) => assert.ok(Math.abs(v - [0.2, 0.5, 0.8][i]) < 1e-14, `channel ${i}: ${v}`));
  assert.ok(Object.is(r.exact[0], 0.5) && Object.is(r.exact[1], 0) && Object.is(r.exact[2], -180));
  assert.strictEqual(r.exact[3], 1024);
  assert.deepStrictEqual(r.id, ['100', '005']);
  assert.deepStrictEqual(r.comp, [true, false]);
});
