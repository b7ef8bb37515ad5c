'use strict';
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { ROOT, BUILD, serve, launch } = require('./lib/harness');

test('the wasm engine loads in Chromium and matches the native number table', async (t) => {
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
  await page.goto(`${server.origin}/t/engine.html`);
  const { round, draws, table } = await page.evaluate(() => window.result);
  assert.deepStrictEqual(errors, []);
  table.round.forEach(([v, want], i) => assert.ok(Object.is(round[i] + 0, want + 0), `round(${v}) = ${round[i]}`));
  table.rand.draws.forEach((d, i) => {
    assert.strictEqual(draws[i].value, d.value);
    assert.strictEqual(draws[i].seed, d.seed);
  });
});
