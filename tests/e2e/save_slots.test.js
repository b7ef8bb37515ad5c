'use strict';
// Save slots in the page's build: the test module's runSaves plays the demo's meadow to past its
// save point into the in-memory save database and continues a new run from those slots, and
// both give what `ztr run --saves` gives natively: the same slot file byte for byte, the same
// state hash after the continue.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { ROOT, BUILD, TEST_MODULE, serve, launch } = require('./lib/harness');

const ZTR = path.join(BUILD, 'ztr');
const MEADOW = path.join(ROOT, 'demo', 'inputs', '01-meadow.txt');
// The meadow's script presses S on the save point at step 225.
const PLAY = { room: 1, steps: 240 };
const AFTER = 90;

let browser;
let dir;
test.before(async () => {
  browser = await launch();
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'ztr-slots-'));
  execFileSync(ZTR, ['pack', path.join(ROOT, 'demo'), path.join(dir, 'data')]);
});
test.after(async () => {
  await browser?.close();
  fs.rmSync(dir, { recursive: true, force: true });
});

function ztrRun(args, saves) {
  return execFileSync(ZTR, ['run', path.join(dir, 'data'), ...args, '--saves', saves]).toString();
}

test('a game continued from its save slots in wasm ends where ztr run --saves ends', async (t) => {
  const saves = path.join(dir, 'slots.json');
  const played = ztrRun(['--room', String(PLAY.room), '--steps', String(PLAY.steps), '--input', MEADOW], saves);
  const slots = fs.readFileSync(saves, 'utf8');
  const continued = ztrRun(['--room', '-1', '--steps', String(AFTER)], saves);
  const after = fs.readFileSync(saves, 'utf8');
  // The slot holds the save point's save in the meadow (room id 11).
  const list = JSON.parse(slots);
  assert.strictEqual(list.length, 1);
  assert.strictEqual(list[0].g, 'ztr-demo');
  assert.strictEqual(list[0].d.r, 11);
  assert.ok(list[0].d.x > 600, slots);

  const server = await serve({ '/page/': path.join(BUILD, 'page'), '/test/': TEST_MODULE, '/data/': path.join(dir, 'data') });
  t.after(() => server.close());
  const page = await browser.context.newPage();
  t.after(() => page.close());
  await page.goto(`${server.origin}/page/index.html`).catch(() => {});
  await page.addScriptTag({ url: '/test/test.js' });
  const got = await page.evaluate(async ({ script, play, after }) => {
    const core = await createTestCore();
    const bytes = await (await fetch('/data/game')).arrayBuffer();
    const first = core.runSaves(bytes, '', play.room, play.steps, 1, script);
    const next = core.runSaves(bytes, first.slots, -1, after, 1, '');
    const fresh = core.runSaves(bytes, '[]', -1, after, 1, '');
    const bad = core.runSaves(bytes, '{"id":"a"}', -1, after, 1, '');
    return { first, next, fresh, bad };
  }, { script: fs.readFileSync(MEADOW, 'utf8'), play: PLAY, after: AFTER });
  assert.deepStrictEqual(got.first, { out: played, slots });
  assert.deepStrictEqual(got.next, { out: continued, slots: after });
  assert.notStrictEqual(got.fresh.out, continued, 'the continue started from the save');
  assert.deepStrictEqual(got.bad, { error: 'slots: not a JSON list of slots' });
});
