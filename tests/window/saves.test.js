'use strict';
// Save slots in the real window, with the sealed demo and the real page: every process of a run
// killed at a random moment while the current slot is being written leaves every slot whole,
// holding a state that was handed to the database and none older than the last write seen done;
// a close request during play writes the play time before the window goes.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { isDeepStrictEqual } = require('node:util');
const { spawnSync } = require('node:child_process');
const { useXvfb, sleep, waitFor } = require('./lib/screen');
const { BUILD, demoApp, drive } = require('./lib/demo');
const { readLog } = require('./lib/games');

const XCLOSE = path.join(BUILD, 'tests', 'window', 'xclose');

const screen = useXvfb(test);

// A session on the demo of `g`, once its page has started (the title entered, the slot lookup
// answered). `page(body, ...args)` runs the body of an async function in the page, its
// arguments in `args`, and answers its value; a throw there fails here.
async function session(t, g, opts) {
  const d = await drive(t, g, screen, opts);
  const page = async (body, ...args) => {
    const r = await d.run(`const done = arguments[arguments.length - 1];
      (async (args) => { ${body} })([...arguments].slice(0, -1)).then((v) => done({ v }), (e) => done({ e: String(e && e.stack || e) }));`,
    ...args);
    if (!r || 'error' in r || 'e' in r) throw new Error(`in the page: ${JSON.stringify(r)}`);
    return r.v;
  };
  await page(`while (!(self.$R && $R.run > 0 && !$R.e.waiting)) await new Promise((r) => setTimeout(r, 20));`);
  return { ...d, page };
}

// The game's slots as the page reads them, as JSON (dates as ISO text).
const readSlots = (page) => page(`return JSON.stringify(await DB.query('save', 'g').eq(GID).get());`);

// Every state the engine hands to the page's save port, in order, kept in the page (`T.handed`:
// [operation, slot id, state text]); `T.seen` lists the writes the page saw done.
const RECORD = `
  self.T = { handed: [], seen: [], failed: [], told: 0 };
  for (const op of ['saveCreate', 'saveUpdate']) {
    const f = _C.port[op];
    _C.port[op] = function (...a) {
      const r = op === 'saveCreate' ? JSON.parse(a[0]) : { id: a[0], d: JSON.parse(a[1]) };
      T.handed.push([op, r.id, JSON.stringify(r.d)]);
      return f.apply(this, a);
    };
  }
  // what was handed since the last report, and every write seen done or failed
  T.report = () => ({ handed: T.handed.slice(T.told, (T.told = T.handed.length)), seen: [...T.seen], failed: [...T.failed] });`;

// Shift on the title starts a new game; with a save state the page asks first and "New Save"
// (its first button) keeps the old slot. The meadow's arrival then makes a new slot.
async function newSave(s) {
  const before = await s.page(`return $R.e.svI;`);
  await s.key('keyDown', '\uE008');
  await s.key('keyUp', '\uE008');
  if (before) {
    await s.page(`while (!$c('msg').length) await new Promise((r) => setTimeout(r, 20));
      const buttons = $c('msg')[0].querySelectorAll('button');
      if (buttons.length !== 3) throw new Error('not the new game question: ' + $c('msg')[0].textContent);
      buttons[0].click();`);
  }
  return s.page(`while ($R.room !== 1 || $R.e.svI === args[0] || !$R.e.svI) await new Promise((r) => setTimeout(r, 20));
    await _C.saves.last;
    return $R.e.svI;`, before);
}

test('killed at any moment while saving: every slot whole, holding a handed state no older than the last write seen done', async (t) => {
  const g = demoApp(screen);
  // Each round ends with every process of the run killed, the driver too (it carries the same
  // mark); whatever a failed round leaves goes the same way.
  t.after(async () => {
    await g.kill();
    await g.remove();
  });
  const kept = { keep: true };

  // Three slots of the game, each from a new game started on the title: the last is current.
  let s = await session(t, g, kept);
  await s.page(RECORD);
  const ids = [];
  for (let k = 0; k < 3; k++) {
    ids.push(await newSave(s));
    if (k < 2) await s.page(`await $R.start(0, false, true);`);
  }
  const made = await s.page(`return T.report();`);
  assert.deepStrictEqual(made.handed.map(([op]) => op), ['saveCreate', 'saveCreate', 'saveCreate']);
  const first = JSON.parse(await readSlots(s.page));
  assert.deepStrictEqual(first.map((r) => r.id).sort(), [...ids].sort());
  const byId = (slots) => Object.fromEntries(slots.map((r) => [r.id, r]));
  const before = byId(first);
  const current = ids[2];
  assert.deepStrictEqual([made.handed[2][1], JSON.parse(made.handed[2][2])], [current, before[current].d]);
  await g.kill();

  // Every state handed to the database for the current slot, in order; the slot holds one of
  // them from `floor` on (the last one seen written, or read back).
  const handed = [before[current].d];
  let floor = 0;
  let inFlight = 0;
  // Rounds of saves ended by a kill; each starts by reading what the one before left.
  const ROUNDS = 20;
  for (let round = 1; ; round++) {
    s = await session(t, g, kept);
    const got = await readSlots(s.page);
    const slots = JSON.parse(got);
    const at = `round ${round}, slots ${got}`;
    assert.deepStrictEqual(slots.map((r) => r.id).sort(), [...ids].sort(), at);
    const now = byId(slots);
    for (const id of ids.filter((i) => i !== current)) assert.deepStrictEqual(now[id], before[id], `slot ${id} changed (${at})`);
    // Its state and update time change, nothing else.
    const { d, updatedAt, ...rest } = now[current];
    assert.deepStrictEqual({ ...rest, d: before[current].d, updatedAt: before[current].updatedAt }, before[current], at);
    assert.ok(Date.parse(updatedAt) >= Date.parse(before[current].updatedAt), at);
    let k = handed.length - 1;
    while (k >= floor && !isDeepStrictEqual(handed[k], d)) k--;
    if (k < floor) {
      const older = handed.findIndex((h) => isDeepStrictEqual(h, d));
      assert.fail(`the current slot holds ${older < 0 ? 'a state never handed' : `state ${older}, older than state ${floor}, seen written`} (${at})`);
    }
    if (round > 1) t.diagnostic(`kill ${round - 1}: the slot holds state ${k}; ${floor} seen written, ${handed.length - 1} the last handed`);
    floor = k;
    // The start found the current slot and took its state.
    const loaded = await s.page(`return [$R.e.svI, $R.saveState()];`);
    assert.deepStrictEqual([loaded[0], JSON.parse(loaded[1])], [current, d], at);
    if (round > ROUNDS) break;

    // Continue in the meadow, then save a few times, now and then waiting a little.
    await s.page(RECORD);
    const take = (r, note) => {
      for (const [op, id, state] of r.handed) {
        assert.deepStrictEqual([op, id], ['saveUpdate', current], `${at}: ${note}`);
        handed.push(JSON.parse(state));
      }
      assert.deepStrictEqual(r.failed, [], `${at}: ${note}`);
    };
    const base = handed.length;
    take(await s.page(`await $R.start(-1, false, true);
      if ($R.room !== 1) throw new Error('continued in room ' + $R.room);
      await _C.saves.last;
      T.seen.push(...T.handed.keys());
      return T.report();`), 'continue');
    // The kill comes a moment after one of the saves, often while its write is still going.
    const saves = 1 + Math.floor(Math.random() * 10);
    let seen = [];
    for (let i = 0; i < saves; i++) {
      if (i && Math.random() < 0.5) await sleep(Math.random() * 40);
      const r = await s.page(`const i = T.handed.length;
        const written = $R.save(args[0]);
        const state = $R.saveState();
        written.then(() => T.seen.push(i), (e) => T.failed.push([i, String(e)]));
        return { state, ...T.report() };`, Math.random() < 0.5);
      assert.strictEqual(r.handed.length, 1, `${at}: save ${i}`);
      assert.strictEqual(r.handed[0][2], r.state, `save ${i}: the port got another state (${at})`);
      take(r, `save ${i}`);
      ({ seen } = r);
    }
    await sleep(Math.random() * 30);
    if (seen.length) floor = Math.max(floor, base + Math.max(...seen));
    if (seen.length < handed.length - base) inFlight++;
    assert.ok(await g.kill() > 0);
  }
  // The kills were not all after the writes ended.
  assert.ok(inFlight > 0, 'no round was killed with a write in flight');
});

test('a close request during play saves the play time; the next start continues from it', async (t) => {
  const g = demoApp(screen);
  let s = null;
  t.after(async () => {
    await s?.stop();
    await g.remove();
  });
  s = await session(t, g, { keep: true });
  // A new game: the meadow's arrival makes the slot.
  await s.key('keyDown', '\uE008');
  await s.key('keyUp', '\uE008');
  const slot = await s.page(`while ($R.room !== 1 || !$R.e.svI) await new Promise((r) => setTimeout(r, 20));
    await _C.saves.last;
    return $R.e.svI;`);
  const made = JSON.parse(await readSlots(s.page));
  assert.strictEqual(made.length, 1);
  // Play a few seconds, then close as a window manager would; the title shows the play time.
  await s.page(`while ($R.e.clock() < '00:00:03') await new Promise((r) => setTimeout(r, 50));`);
  const closed = spawnSync(XCLOSE, ['close-starting', 'ZTR Demo '], { env: { ...process.env, DISPLAY: screen.display } });
  assert.strictEqual(closed.status, 0, String(closed.stderr));
  const title = String(closed.stdout).trim();
  const shown = title.match(/Time: (\d+):(\d\d):(\d\d)/);
  assert.ok(shown, title);
  const ms = ((Number(shown[1]) * 60 + Number(shown[2])) * 60 + Number(shown[3])) * 1000;
  assert.ok(ms >= 3000, title);
  // The runner and its web view end by themselves: only the driver is left.
  const driver = s.driver.proc.pid;
  await waitFor('the runner to end', () => g.running().every((p) => p === driver), 30000);
  assert.ok(readLog(g.log).includes('close'));
  await s.stop();

  s = await session(t, g, { keep: true });
  const next = await s.page(`return [$R.room, $R.e.svI, $R.saveState()];`);
  const slots = JSON.parse(await readSlots(s.page));
  assert.strictEqual(slots.length, 1);
  assert.deepStrictEqual([next[0], next[1]], [0, slot]);
  assert.deepStrictEqual(JSON.parse(next[2]), slots[0].d);
  assert.ok(slots[0].d.t >= ms, `the slot's play time ${slots[0].d.t} ms, ${title} shown at the close`);
  assert.ok(Date.parse(slots[0].updatedAt) > Date.parse(made[0].updatedAt));
});
