'use strict';
// The wasm build must give every recorded expression result bit for bit, with the same number
// of draws and the same errors (the native unit tests check the same table,
// tests/engine/script/expr_test.cpp), so replays and co-op agree between the builds.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { ROOT, openTestPage } = require('./lib/harness');

test('the wasm engine reproduces the recorded expression table', async (t) => {
  const { page, errors } = await openTestPage(t, 'expressions.html');
  const got = await page.evaluate(() => window.result);
  assert.deepStrictEqual(errors, []);

  const { cases } = JSON.parse(fs.readFileSync(path.join(ROOT, 'tests', 'fixtures', 'expressions.json'), 'utf8'));
  assert.strictEqual(got.length, cases.length, 'every recorded case ran');
  const differ = [];
  cases.forEach((c, i) => {
    const g = got[i];
    const want = 'error' in c
      ? { status: c.status, text: c.error, draws: c.draws }
      : { status: 0, text: c.text, bits: c.bits, draws: c.draws };
    const have = 'error' in c
      ? { status: g.status, text: g.text, draws: g.draws }
      : { status: g.status, text: g.text, bits: g.bits, draws: g.draws };
    if (JSON.stringify(have) !== JSON.stringify(want)) differ.push(`${c.expr} seed ${c.seed}: ${JSON.stringify(have)}, recorded ${JSON.stringify(want)}`);
  });
  assert.strictEqual(differ.join('\n'), '', `results that differ from the native build:\n${differ.join('\n')}`);
  // The table holds values, errors and draws, so each part of the comparison meant something.
  assert.ok(cases.some((c) => 'error' in c) && cases.some((c) => c.draws > 1) && cases.some((c) => c.bits === '7ff8000000000000'));
});
