'use strict';
// The deepest script nesting the engine allows runs in the page's build without overflowing
// the stack: a step trigger starts a ring of five triggers that call each other until trigger
// runs are nested 2,000 deep, where the loop error stops the run. The page's build ends
// in the state `ztr run` ends in (an overflow would trap or corrupt memory instead).
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync, spawnSync } = require('node:child_process');
const { ROOT, BUILD, TEST_MODULE, serve, launch } = require('./lib/harness');

test('trigger runs nested 2,000 deep stop the run alike natively and in wasm', async (t) => {
  const data = fs.mkdtempSync(path.join(os.tmpdir(), 'ztr-nesting-'));
  const browser = await launch();
  t.after(async () => {
    await browser.close();
    fs.rmSync(data, { recursive: true, force: true });
  });
  const ztr = path.join(BUILD, 'ztr');
  execFileSync(ztr, ['pack', path.join(ROOT, 'tests', 'fixtures', 'games', 'nesting'), data]);
  const native = spawnSync(ztr, ['run', data, '--room', '0', '--steps', '3', '--seed', '1']);
  assert.strictEqual(native.status, 0);
  assert.match(String(native.stderr), /loop limit \(kind 1\) at \(10,20\)/);
  const server = await serve({ '/page/': path.join(BUILD, 'page'), '/test/': TEST_MODULE, '/data/': data });
  t.after(() => server.close());
  const page = await browser.context.newPage();
  await page.goto(`${server.origin}/page/index.html`).catch(() => {});
  await page.addScriptTag({ url: '/test/test.js' });
  const hash = await page.evaluate(async () => {
    const core = await createTestCore();
    core.loadGame(await (await fetch('/data/game')).arrayBuffer());
    return core.runHeadless(0, 3, 1);
  });
  // A stack overflow would have rejected the evaluation ("Maximum call stack size exceeded").
  assert.strictEqual(hash, String(native.stdout).trim());
});
