'use strict';
// The page's build is held to the golden state hashes (tests/fixtures/golden_hashes.txt) that
// the native build is held to in tests/tools/golden_test.cpp: the demo's rooms through the
// test module's headless run on the game the page's load path prepared, the benchmark room
// through the bench module.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { ROOT, BUILD, TEST_MODULE, serve, launch } = require('./lib/harness');

const golden = fs.readFileSync(path.join(ROOT, 'tests', 'fixtures', 'golden_hashes.txt'), 'utf8')
  .split('\n').filter((l) => l.trim() && !l.startsWith('#'))
  .map((l) => { const [game, room, steps, seed, hash] = l.trim().split(/\s+/); return { game, room: +room, steps: +steps, seed: +seed, hash }; });

let browser;
let demo;
test.before(async () => {
  browser = await launch();
  demo = fs.mkdtempSync(path.join(os.tmpdir(), 'ztr-golden-'));
  execFileSync(path.join(BUILD, 'ztr'), ['pack', path.join(ROOT, 'demo'), demo]);
});
test.after(async () => {
  await browser?.close();
  fs.rmSync(demo, { recursive: true, force: true });
});

test('every golden run ends in its recorded hash in the page build', async (t) => {
  assert.ok(golden.some((g) => g.game === 'demo') && golden.some((g) => g.game === 'bench'));
  const server = await serve({ '/page/': path.join(BUILD, 'page'), '/test/': TEST_MODULE, '/bench/': path.join(BUILD, 'web', 'bench'), '/data/': demo });
  t.after(() => server.close());
  const page = await browser.context.newPage();
  await page.goto(`${server.origin}/page/index.html`).catch(() => {});
  await page.addScriptTag({ url: '/test/test.js' });
  await page.addScriptTag({ url: '/bench/bench.js' });
  const got = await page.evaluate(async (lines) => {
    const core = await createTestCore();
    const bench = await createBench();
    const bytes = await (await fetch('/data/game')).arrayBuffer();
    return lines.map((g) => (g.game === 'bench' ? bench.benchRoomHash(g.seed, g.steps)
      : (core.loadGame(bytes), core.runHeadless(g.room, g.steps, g.seed))));
  }, golden);
  golden.forEach((g, i) => assert.strictEqual(got[i], g.hash, `${g.game} room ${g.room}, ${g.steps} steps, seed ${g.seed}`));
});
