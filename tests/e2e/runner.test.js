'use strict';
// The Runner in Chromium: the same headless run gives the same state hash as `ztr run`, and the
// page boots the demo game into its first room with the step timer running.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { ROOT, BUILD, serve, launch, servePage } = require('./lib/harness');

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

test('wasm and native runs of every demo room end in the same state hash', async (t) => {
  const server = await serve({ '/page/': path.join(BUILD, 'page'), '/data/': demo });
  t.after(() => server.close());
  const page = await browser.context.newPage();
  await page.goto(`${server.origin}/page/index.html`).catch(() => {});
  const runs = [[0, 0, 1], [1, 120, 7], [2, 60, 99], [3, 30, 5], [4, 10, 1]];
  const hashes = await page.evaluate(async (list) => {
    const core = await createCore();
    const text = await (await fetch('/data/game')).text();
    return list.map(([room, steps, seed]) => core.runHeadless(text, room, steps, seed));
  }, runs);
  runs.forEach(([room, steps, seed], i) => {
    const native = execFileSync(ZTR, ['run', demo, '--room', String(room), '--steps', String(steps), '--seed', String(seed)])
      .toString().trim();
    assert.match(native, /^[0-9a-f]{16}$/);
    assert.strictEqual(hashes[i], native, `room ${room}, ${steps} steps`);
  });
  // Different runs differ: the hash sees the room and the seed.
  assert.notStrictEqual(hashes[0], hashes[1]);
});

test('the page prepares the demo, starts it in room 0 and keeps stepping', async (t) => {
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
  assert.deepStrictEqual(errors, []);
});
