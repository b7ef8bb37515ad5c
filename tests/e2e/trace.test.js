'use strict';
// Scripted input in the page's build: the test module's runTrace gives `ztr run --input FILE
// --trace`'s very text (a row per step with the player's place and speed, then the state hash)
// for the demo's first game room walked, jumped and turned by a small script, and the page's own
// Runner fed the same script through `$R.feed` ends in the same hash.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync, spawnSync } = require('node:child_process');
const { ROOT, BUILD, TEST_MODULE, serve, launch, servePage } = require('./lib/harness');

const ZTR = path.join(BUILD, 'ztr');
// Out of order on purpose: the run sorts by step, keeping one step's lines in file order.
const SCRIPT = [
  '# walk right, jump, then turn left in the air; shoot on the way and near the end',
  '58 z down',
  '59 z up',
  '2 z down',
  '3 z up',
  '0 R down',
  '30 L down',
  '15 R up',
  '20 J down',
  '26 J up',
  '30 J down',
  '34 J up',
  '45 L up',
  '',
].join('\n');
const RUN = { room: 1, steps: 60, seed: 3 };

let browser;
let demo;
let input;
test.before(async () => {
  browser = await launch();
  demo = fs.mkdtempSync(path.join(os.tmpdir(), 'ztr-trace-'));
  execFileSync(ZTR, ['pack', path.join(ROOT, 'demo'), path.join(demo, 'data')]);
  input = path.join(demo, 'input.txt');
  fs.writeFileSync(input, SCRIPT);
});
test.after(async () => {
  await browser?.close();
  fs.rmSync(demo, { recursive: true, force: true });
});

function ztrRun(...extra) {
  return execFileSync(ZTR, ['run', path.join(demo, 'data'), '--room', String(RUN.room), '--steps', String(RUN.steps),
    '--seed', String(RUN.seed), '--input', input, ...extra]).toString();
}

test('runTrace in wasm writes what ztr run --input --trace writes', async (t) => {
  const native = ztrRun('--trace');
  const rows = native.trimEnd().split('\n');
  assert.strictEqual(rows.length, RUN.steps + 1);
  // The script moves the player: its place changes over the rows.
  assert.ok(new Set(rows.slice(0, -1).map((r) => JSON.parse(r).x)).size > 2, native);
  assert.ok(new Set(rows.slice(0, -1).map((r) => JSON.parse(r).y)).size > 2, native);
  const server = await serve({ '/page/': path.join(BUILD, 'page'), '/test/': TEST_MODULE, '/data/': path.join(demo, 'data') });
  t.after(() => server.close());
  const page = await browser.context.newPage();
  await page.goto(`${server.origin}/page/index.html`).catch(() => {});
  await page.addScriptTag({ url: '/test/test.js' });
  const got = await page.evaluate(async ({ script, run }) => {
    const core = await createTestCore();
    const bytes = await (await fetch('/data/game')).arrayBuffer();
    const text = new TextDecoder().decode(bytes);
    return {
      traced: core.runTrace(bytes, run.room, run.steps, run.seed, script, true),
      fromText: core.runTrace(text, run.room, run.steps, run.seed, script, false),
      bad: core.runTrace(bytes, run.room, run.steps, run.seed, '0 R down\n3 R sideways\n', true),
    };
  }, { script: SCRIPT, run: RUN });
  assert.strictEqual(got.traced, native);
  assert.strictEqual(got.fromText, ztrRun());
  // The last shot is still in flight at the end: the hash takes it.
  const calm = path.join(demo, 'calm.txt');
  fs.writeFileSync(calm, SCRIPT.split('\n').filter((l) => !/ z /.test(l)).join('\n'));
  const unshot = execFileSync(ZTR, ['run', path.join(demo, 'data'), '--room', String(RUN.room), '--steps', String(RUN.steps),
    '--seed', String(RUN.seed), '--input', calm]).toString();
  assert.notStrictEqual(unshot, ztrRun(), 'the bullets count in the hash');
  assert.strictEqual(got.bad, 'input line 2: "sideways" is neither down nor up');
});

// Walked into the meadow's spikes (dead at step 125): 35 steps later the game-over banner is
// halfway through its fade-in, which the hash takes (its opacity and its timeline).
test('a death\'s banner fades in alike in wasm and in ztr run', async (t) => {
  const script = '0 R down\n70 J down\n85 J up\n';
  const file = path.join(demo, 'death.txt');
  fs.writeFileSync(file, script);
  const native = execFileSync(ZTR, ['run', path.join(demo, 'data'), '--room', '1', '--steps', '160', '--seed', '3',
    '--input', file, '--trace']).toString();
  assert.match(native, /"step":125,"player":null/);
  const server = await serve({ '/page/': path.join(BUILD, 'page'), '/test/': TEST_MODULE, '/data/': path.join(demo, 'data') });
  t.after(() => server.close());
  const page = await browser.context.newPage();
  t.after(() => page.close());
  await page.goto(`${server.origin}/page/index.html`).catch(() => {});
  await page.addScriptTag({ url: '/test/test.js' });
  const got = await page.evaluate(async (input) => {
    const core = await createTestCore();
    const bytes = await (await fetch('/data/game')).arrayBuffer();
    return core.runTrace(bytes, 1, 160, 3, input, true);
  }, script);
  assert.strictEqual(got, native);
});

// Each demo room's playthrough (demo/inputs, room index and steps as the headless level test
// runs them): the wasm trace is ztr run's, byte for byte, over the whole level and its warp.
const PLAYTHROUGHS = [['01-meadow', 1, 480], ['02-lake', 2, 460], ['03-spikes', 3, 660], ['03b-motion', 4, 320],
  ['03c-challenge', 5, 320], ['04-end', 6, 320]];
test('every demo playthrough traces the same in wasm as in ztr run', async (t) => {
  const server = await serve({ '/page/': path.join(BUILD, 'page'), '/test/': TEST_MODULE, '/data/': path.join(demo, 'data') });
  t.after(() => server.close());
  const page = await browser.context.newPage();
  t.after(() => page.close());
  await page.goto(`${server.origin}/page/index.html`).catch(() => {});
  await page.addScriptTag({ url: '/test/test.js' });
  for (const [name, room, steps] of PLAYTHROUGHS) {
    const file = path.join(ROOT, 'demo', 'inputs', `${name}.txt`);
    const native = execFileSync(ZTR, ['run', path.join(demo, 'data'), '--room', String(room), '--steps', String(steps),
      '--input', file, '--trace']).toString();
    const got = await page.evaluate(async ({ script, room, steps }) => {
      const core = await createTestCore();
      const bytes = await (await fetch('/data/game')).arrayBuffer();
      return core.runTrace(bytes, room, steps, 1, script, true);
    }, { script: fs.readFileSync(file, 'utf8'), room, steps });
    assert.strictEqual(got, native, name);
  }
});

test('the page Runner fed the script through $R.feed ends where ztr run does', async (t) => {
  const dataDir = path.join(demo, 'page-data');
  fs.cpSync(path.join(demo, 'data'), dataDir, { recursive: true });
  const host = await servePage({ dataDir });
  const page = await browser.context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  t.after(async () => {
    await page.close();
    host.close();
  });
  await page.goto(host.url);
  await page.waitForFunction(() => self.$R && $R.run === 1, null, { timeout: 30000 });
  // Restarted on the seed and stepped as soon as the start has entered its room (after the slot
  // lookup, in the same task, so the step timer cannot run in between).
  const got = await page.evaluate(async ({ script, run }) => {
    _C.rS.seed = run.seed;
    await $R.start(run.room, false, true);
    $R.feed(script);
    for (let s = 0; s < run.steps; s++) $R.main();
    const fed = $R.stateHash();
    let thrown = '';
    try { $R.feed('1 J down\nnext J up\n'); } catch (e) { thrown = e.message; }
    return { fed, thrown };
  }, { script: SCRIPT, run: RUN });
  assert.strictEqual(got.fed, ztrRun().trim());
  assert.notStrictEqual(got.fed, spawnSync(ZTR, ['run', path.join(demo, 'data'), '--room', String(RUN.room),
    '--steps', String(RUN.steps), '--seed', String(RUN.seed)]).stdout.toString().trim(), 'the keys reached the game');
  assert.strictEqual(got.thrown, 'input line 2: step "next" is not a whole number of 0 or more');
  assert.deepStrictEqual(errors, []);
});
