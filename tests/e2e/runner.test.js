'use strict';
// The Runner in Chromium: the same headless run gives the same state hash as `ztr run`, and the
// page loads the demo game through its one byte path into its first room with the step timer
// running, and runs it to the same state hash.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { ROOT, BUILD, TEST_MODULE, serve, launch, servePage } = require('./lib/harness');

const ZTR = path.join(BUILD, 'ztr');
let browser;
let demo;
test.before(async () => {
  browser = await launch();
  demo = fs.mkdtempSync(path.join(os.tmpdir(), 'ztr-demo-'));
  execFileSync(ZTR, ['pack', path.join(ROOT, 'demo'), demo]);
});
test.after(async () => {
  await browser?.close();
  fs.rmSync(demo, { recursive: true, force: true });
});

// The state hashes of headless runs [room, steps, seed] of the packed game in `dataDir`: the
// page build's (each on the game the page's load path prepared from the fetched bytes) and
// `ztr run`'s.
async function hashes(t, dataDir, runs) {
  const server = await serve({ '/page/': path.join(BUILD, 'page'), '/test/': TEST_MODULE, '/data/': dataDir });
  t.after(() => server.close());
  const page = await browser.context.newPage();
  await page.goto(`${server.origin}/page/index.html`).catch(() => {});
  await page.addScriptTag({ url: '/test/test.js' });
  const wasm = await page.evaluate(async (list) => {
    const core = await createTestCore();
    const bytes = await (await fetch('/data/game')).arrayBuffer();
    return list.map(([room, steps, seed]) => (core.loadGame(bytes), core.runHeadless(room, steps, seed)));
  }, runs);
  const native = runs.map(([room, steps, seed]) => execFileSync(ZTR, ['run', dataDir, '--room', String(room),
    '--steps', String(steps), '--seed', String(seed)]).toString().trim());
  return { wasm, native };
}

test('wasm and native runs of every demo room end in the same state hash', async (t) => {
  const runs = [[0, 0, 1], [1, 120, 7], [2, 60, 99], [3, 30, 5], [4, 10, 1]];
  const { wasm, native } = await hashes(t, demo, runs);
  runs.forEach(([room, steps], i) => {
    assert.match(native[i], /^[0-9a-f]{16}$/);
    assert.strictEqual(wasm[i], native[i], `room ${room}, ${steps} steps`);
  });
  // Different runs differ: the hash sees the room and the seed.
  assert.notStrictEqual(wasm[0], wasm[1]);
});

// tests/fixtures/games/kinds: every kind with code of its own (groups nested, turning, scaled
// and destroyed; lasers cut, switched and changing length; rope, shape, bar, text boxes and
// their events, number displays, a player figure on seeded frames, tiles, a closed room's
// walls) changing over 500 steps.
test('wasm and native runs of the room of every kind end in the same state hash', async (t) => {
  const kinds = fs.mkdtempSync(path.join(os.tmpdir(), 'ztr-kinds-'));
  t.after(() => fs.rmSync(kinds, { recursive: true, force: true }));
  execFileSync(ZTR, ['pack', path.join(ROOT, 'tests', 'fixtures', 'games', 'kinds'), kinds]);
  const runs = [[0, 500, 1], [0, 500, 7], [0, 250, 1]];
  const { wasm, native } = await hashes(t, kinds, runs);
  runs.forEach(([, steps, seed], i) => {
    assert.match(native[i], /^[0-9a-f]{16}$/);
    assert.strictEqual(wasm[i], native[i], `${steps} steps, seed ${seed}`);
  });
  // The seed reaches the state (the figure's random frames), and so do the steps.
  assert.strictEqual(new Set(wasm).size, 3, wasm.join(' '));
});

test('the page loads the demo from its bytes, starts it in room 0, keeps stepping and runs as ztr run', async (t) => {
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'ztr-demo-data-'));
  fs.cpSync(demo, dataDir, { recursive: true });
  const host = await servePage({ dataDir });
  const page = await browser.context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  t.after(async () => {
    await page.close();
    host.close();
    fs.rmSync(dataDir, { recursive: true, force: true });
  });
  await page.goto(host.url);
  await page.waitForFunction(() => self.$R && $R.run === 1, null, { timeout: 30000 });
  const first = await page.evaluate(() => ({ room: $R.room, inGame: $R.inGame, spd: $R.spd, renders: $R.e.renders }));
  assert.deepStrictEqual({ room: first.room, inGame: first.inGame, spd: first.spd }, { room: 0, inGame: false, spd: 20 });
  assert.ok(first.renders >= 1, 'the first room was drawn');
  // The game canvas and overlay sit in `screen` with the page's background under them.
  const surfaces = await page.evaluate(() => [...$('screen').children].filter((e) => e.classList.contains('surf')).length);
  assert.strictEqual(surfaces, 5);
  const bg = await page.evaluate(() => $R.sf.bg.style.background);
  assert.match(bg, /gradient/);
  // What the page got back from the engine's load: the title, the id and the font table.
  const doc = JSON.parse(fs.readFileSync(path.join(demo, 'game'), 'utf8'));
  assert.ok(doc._f.length > 0, 'the demo names its font');
  const got = await page.evaluate(() => ({ doc: Play.doc, gid: GID, fonts: Res.fN }));
  assert.deepStrictEqual(got.doc, { N: doc.N, id: doc.id, i: doc.i, _f: doc._f, ...(doc.ACH ? { ACH: doc.ACH } : {}) });
  assert.strictEqual(host.state.title, doc.N);
  assert.strictEqual(got.gid, doc.id);
  assert.deepStrictEqual(got.fonts, Object.fromEntries(doc._f.map((f) => [f.split('-').slice(1, -1).join('-'), Number(f.split('-').at(-1))])));
  // The page's own Runner, restarted on a known seed and stepped as soon as the start has entered
  // its first room (after the slot lookup; in the same task, so the step timer cannot run in
  // between), ends where `ztr run` does.
  const steps = 90;
  const hash = await page.evaluate(async (k) => {
    _C.rS.seed = 3;
    await $R.start(0, false, true);
    for (let s = 0; s < k; s++) $R.main();
    return $R.stateHash();
  }, steps);
  const native = execFileSync(ZTR, ['run', demo, '--room', '0', '--steps', String(steps), '--seed', '3']).toString().trim();
  assert.strictEqual(hash, native);
  assert.deepStrictEqual(errors, []);
});
