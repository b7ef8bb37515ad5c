'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { openTestPage } = require('./lib/harness');

test('the wasm engine loads in Chromium and matches the native number table', async (t) => {
  const { page, errors } = await openTestPage(t, 'engine.html');
  const { round, draws, table } = await page.evaluate(() => window.result);
  assert.deepStrictEqual(errors, []);
  table.round.forEach(([v, want], i) => assert.ok(Object.is(round[i] + 0, want + 0), `round(${v}) = ${round[i]}`));
  table.rand.draws.forEach((d, i) => {
    assert.strictEqual(draws[i].value, d.value);
    assert.strictEqual(draws[i].seed, d.seed);
  });
});
