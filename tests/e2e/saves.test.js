'use strict';
// The save database and the page's side of save slots in Chromium: IDB (its store list and
// upgrade, every operation, work asked before open, a database that does not open) and the
// save port the engine calls (lookup, create, update, delete), the facade's start and save, and
// the close hook. The port is driven through a facade over a stand-in engine that records what
// the page tells it.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { ROOT, BUILD, launch, servePage } = require('./lib/harness');
const { gameFolder, goodGame } = require('./lib/gamedata');

let browser;
test.before(async () => { browser = await launch(); });
test.after(async () => { await browser?.close(); });

// The test game's page on its own origin (so its own database); `init` runs before its scripts.
async function open(t, { init } = {}) {
  const dataDir = gameFolder(goodGame());
  const host = await servePage({ dataDir });
  const page = await browser.context.newPage();
  const errors = [];
  const logged = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('console', (m) => { if (m.type() === 'error') logged.push(m.text()); });
  await page.addInitScript(() => localStorage.setItem('lang', 'en-us'));
  if (init) await page.addInitScript(init);
  t.after(async () => {
    await page.close();
    host.close();
    fs.rmSync(dataDir, { recursive: true, force: true });
  });
  await page.goto(host.url);
  return { host, page, errors, logged };
}

// The page once the game has started, its Runner then ended and `$R` replaced by a facade over a
// stand-in engine: `$R.e.told` records saveWritten and saveFound; `slot(id, p, extra)` is the
// record text the engine hands to saveCreate; `told(n)` waits until n answers are in.
async function portPage(t) {
  const o = await open(t);
  await o.page.waitForFunction(() => self.$R?.run > 0, null, { timeout: 15000 });
  await o.page.evaluate(async () => {
    $R.end();
    await _C.saves.chain;
    const told = [];
    const e = {
      told,
      waiting: false,
      saveWritten: (...a) => told.push(['written', ...a]),
      saveFound: (...a) => told.push(['found', ...a]),
      save() {},
      // a frame or step the ended Runner had asked for may still come
      main() {},
      draw() {},
    };
    self.$R = Object.assign(Object.create(RunnerFacade.prototype), { e, begun: [], sf: $R.sf });
    self.NOW = 1.7e12;
    self.slot = (id, p, extra) => JSON.stringify({ id, g: GID, d: { r: 1, x: 0, y: 0 }, p, createdAt: p, updatedAt: p, ...extra });
    self.told = async (n) => {
      while (told.length < n) await new Promise((r) => setTimeout(r, 5));
      return told.splice(0);
    };
    self.slots = async () => (await DB.query('save').find()).map((s) => ({ ...s, ...(s.createdAt && { createdAt: +s.createdAt }), ...(s.updatedAt && { updatedAt: +s.updatedAt }) }));
    await DB.clear('save');
  });
  // what the loading logged is not the saves' business
  o.logged.length = 0;
  return o;
}

test('IDB: gets, updates, deletes and queries by key, index, compound index, range, limit and filter', async (t) => {
  const { page, errors } = await open(t);
  const got = await page.evaluate(async () => {
    const d = new IDB('ops', 1, 'k.g.a+b');
    const rows = [[1, 'x', 1, 1], [2, 'x', 2, 1], [3, 'y', 1, 2], [4, 'x', 3, 1], [5, 'y', 1, 2], [6, 'z', 0, 0]];
    for (const [id, g, a, b] of rows) await d.put('k', { id, g, a, b });
    const ids = (rs) => rs.map((r) => r.id);
    const text = (p) => p.then(() => 'resolved', (e) => [String(e), e instanceof Error]);
    const out = {
      get: await d.get('k', 3),
      miss: await text(d.get('k', 99)),
      all: ids(await d.query('k').find()),
      back: ids(await d.query('k').find(false)),
      eq: await d.query('k', 'g').eq('x').ids(),
      eqBack: await d.query('k', 'g').eq('x').ids(false),
      upTo: await d.query('k').lt(3).ids(),
      below: await d.query('k').lt(3, true).ids(),
      limited: await d.query('k').limit(2).ids(false),
      // the test sees the records; the limit counts those that pass
      filtered: ids(await d.query('k', 'g').eq('x').filter((r) => r.a > 1).limit(1).find()),
      filteredIds: await d.query('k').filter((r) => r.b === 2).ids(false),
      compound: ids(await d.query('k', 'a+b').eq([1, 2]).get()),
      getLimit: ids(await d.query('k', 'g').lt('y').limit(2).get()),
      none: await d.query('k').limit(0).get(),
    };
    out.upd = await d.upd('k', 2, (r) => { r.a = 9; r.extra = 'new'; });
    out.updRead = await d.get('k', 2);
    out.updMiss = await text(d.upd('k', 99, (r) => { r.a = 0; }));
    out.updThrows = await text(d.upd('k', 2, () => { throw new Error('no change'); }));
    let early = false;
    d.delAll('k', []).then(() => { early = true; });
    await Promise.resolve();
    out.emptyAtOnce = early;
    await d.del('k', 1);
    await d.delAll('k', [2, 3]);
    out.afterDel = ids(await d.query('k').find());
    out.queryDel = await d.query('k', 'g').eq('y').del();
    out.afterQueryDel = ids(await d.query('k').find());
    await d.clear('k');
    out.cleared = await d.query('k').find();
    return out;
  });
  assert.deepStrictEqual(got, {
    get: { id: 3, g: 'y', a: 1, b: 2 },
    miss: ['Cannot get k/99', true],
    all: [1, 2, 3, 4, 5, 6],
    back: [6, 5, 4, 3, 2, 1],
    eq: [1, 2, 4],
    eqBack: [4, 2, 1],
    upTo: [1, 2, 3],
    below: [1, 2],
    limited: [6, 5],
    filtered: [2],
    filteredIds: [5, 3],
    compound: [3, 5],
    getLimit: [1, 2],
    none: [],
    upd: { id: 2, g: 'x', a: 9, b: 1, extra: 'new' },
    updRead: { id: 2, g: 'x', a: 9, b: 1, extra: 'new' },
    updMiss: ['Cannot get k/99', true],
    updThrows: ['Error: no change', true],
    emptyAtOnce: true,
    afterDel: [4, 5, 6],
    queryDel: [5],
    afterQueryDel: [4, 6],
    cleared: [],
  });
  assert.deepStrictEqual(errors, []);
});

test('IDB: an operation answers when its transaction completes: a request that succeeded in an aborted one fails', async (t) => {
  const { page, errors } = await open(t);
  const got = await page.evaluate(async () => {
    const d = new IDB('commit', 1, 'k');
    await d.put('k', { id: 1, v: 'old' });
    await d.put('k', { id: 2, v: 'two' });
    // every write request that succeeds aborts its transaction right after
    const wrapped = [[IDBObjectStore.prototype, 'put'], [IDBObjectStore.prototype, 'delete'],
      [IDBObjectStore.prototype, 'clear'], [IDBCursor.prototype, 'delete']].map(([proto, m]) => {
      const f = proto[m];
      proto[m] = function (...a) {
        const q = f.apply(this, a);
        q.addEventListener('success', () => q.transaction.abort());
        return q;
      };
      return () => { proto[m] = f; };
    });
    const ops = {
      put: () => d.put('k', { id: 1, v: 'new' }),
      upd: () => d.upd('k', 1, (r) => { r.v = 'new'; }),
      del: () => d.del('k', 1),
      delAll: () => d.delAll('k', [1, 2]),
      clear: () => d.clear('k'),
      queryDel: () => d.query('k').del(),
    };
    const out = {};
    for (const [name, op] of Object.entries(ops)) out[name] = await op().then(() => 'resolved', (e) => e.name);
    for (const undo of wrapped) undo();
    out.kept = await d.query('k').find();
    return out;
  });
  assert.deepStrictEqual(got, {
    put: 'AbortError', upd: 'AbortError', del: 'AbortError', delAll: 'AbortError', clear: 'AbortError',
    queryDel: 'AbortError', kept: [{ id: 1, v: 'old' }, { id: 2, v: 'two' }],
  });
  assert.deepStrictEqual(errors, []);
});

test('IDB: opening at a newer version makes missing stores and indexes and drops the indexes no longer listed', async (t) => {
  const { page, errors } = await open(t);
  const got = await page.evaluate(async () => {
    // what the database holds, read without IDB
    const shape = () => new Promise((resolve, reject) => {
      const q = indexedDB.open('up');
      q.onerror = () => reject(q.error);
      q.onsuccess = () => {
        const db = q.result;
        const out = { version: db.version };
        const t = db.transaction([...db.objectStoreNames]);
        for (const n of db.objectStoreNames) {
          const os = t.objectStore(n);
          out[n] = { key: os.keyPath, auto: os.autoIncrement, ix: Object.fromEntries([...os.indexNames].map((i) => [i, os.index(i).keyPath])) };
        }
        db.close();
        resolve(out);
      };
    });
    const v1 = new IDB('up', 1, 'a.x.y, +c');
    await v1.r$;
    await v1.put('a', { id: 1, x: 1, y: 2, m: 3, n: 4 });
    const before = await shape();
    // the open connection of version 1 gives way to version 2
    const v2 = new IDB('up', 2, 'a.x.m+n,+b.k');
    const frozen = [Object.isFrozen(v2), await v2.r$.then(() => Object.isFrozen(v2))];
    return {
      before,
      after: await shape(),
      frozen,
      kept: await v2.query('a', 'm+n').eq([3, 4]).ids(),
      generated: [await v2.put('b', { k: 5 }), await v2.put('b', { k: 6 }), await v2.get('b', 2)],
      oldConnection: await v1.get('a', 1).then(() => 'read', (e) => e.name),
    };
  });
  assert.deepStrictEqual(got, {
    before: {
      version: 1,
      a: { key: 'id', auto: false, ix: { x: 'x', y: 'y' } },
      c: { key: 'id', auto: true, ix: {} },
    },
    // `c` is not listed any more but keeps its records: only indexes are dropped
    after: {
      version: 2,
      a: { key: 'id', auto: false, ix: { 'm+n': ['m', 'n'], x: 'x' } },
      b: { key: 'id', auto: true, ix: { k: 'k' } },
      c: { key: 'id', auto: true, ix: {} },
    },
    frozen: [false, true],
    kept: [1],
    generated: [1, 2, { k: 6, id: 2 }],
    oldConnection: 'InvalidStateError',
  });
  assert.deepStrictEqual(errors, []);
});

test('IDB: work asked before the database is open runs in the order asked; updates never lose to puts', async (t) => {
  const { page, errors } = await open(t);
  const got = await page.evaluate(async () => {
    const d = new IDB('order', 1, 'k');
    const settled = [];
    const asked = [
      d.put('k', { id: 1, v: 'a' }),
      d.upd('k', 1, (r) => { r.v += 'b'; }),
      d.get('k', 1),
      d.del('k', 1),
      d.get('k', 1),
      d.put('k', { id: 1, v: 'c' }),
      d.query('k').find(),
    ].map((p, i) => p.then((v) => { settled.push(i); return v; }, (e) => { settled.push(i); return String(e); }));
    const waited = d.db === null;
    const answers = await Promise.all(asked);
    // once open: ten updates, a put, ten more, all asked at once
    const n = [d.put('k', { id: 2, n: 0 })];
    for (let i = 0; i < 10; i++) n.push(d.upd('k', 2, (r) => { r.n++; }));
    n.push(d.put('k', { id: 2, n: 100 }));
    for (let i = 0; i < 10; i++) n.push(d.upd('k', 2, (r) => { r.n++; }));
    await Promise.all(n);
    return { waited, answers, settled, n: (await d.get('k', 2)).n };
  });
  assert.deepStrictEqual(got, {
    waited: true,
    answers: [1, { id: 1, v: 'ab' }, { id: 1, v: 'ab' }, undefined, 'Cannot get k/1', 1, [{ id: 1, v: 'c' }]],
    settled: [0, 1, 2, 3, 4, 5, 6],
    n: 110,
  });
  assert.deepStrictEqual(errors, []);
});

test('a save database that cannot be opened: logged, message 79, the page never gets ready', async (t) => {
  // The database already exists at a newer version than the page asks for.
  const { page, errors, logged } = await open(t, {
    init: () => {
      const q = indexedDB.open('ZTR', 2);
      q.onsuccess = () => q.result.close();
    },
  });
  await page.waitForFunction(() => $c('msg').length > 0, null, { timeout: 10000 });
  const got = await page.evaluate(async () => ({
    boxes: $c('msg').map((m) => m.textContent),
    ready: await Promise.race([$RD.then(() => 'ready'), new Promise((r) => setTimeout(() => r('waiting'), 1500))]),
    menu: $('setting') !== null,
    started: self.$R !== undefined,
    work: await DB.get('save', 'x').then(() => 'read', (e) => e.name),
    frozen: Object.isFrozen(DB),
  }));
  assert.deepStrictEqual(got, {
    boxes: ['Error: Cannot open database.OK'], ready: 'waiting', menu: false, started: false, work: 'VersionError', frozen: false,
  });
  assert.ok(logged.some((l) => /version/i.test(l)), logged.join('\n'));
  assert.deepStrictEqual(errors, []);
});

test('saveCreate: the user and dates added, a taken id moves to the next millisecond, p above the game\'s others', async (t) => {
  const { page, errors } = await portPage(t);
  const got = await page.evaluate(async () => {
    const P = _C.port;
    await DB.put('save', { id: '))', g: GID, d: { r: 1 }, p: NOW + 1000 });
    await DB.put('save', { id: 'other', g: 'another game', d: { r: 1 }, p: NOW + 5000 });
    P.saveCreate(slot('))', NOW), ''); // taken: '))' + 1 carries into '100'
    P.saveCreate(slot('a', NOW), ''); // two in one millisecond
    P.saveCreate(slot('a', NOW), '');
    P.saveCreate(slot('c', NOW + 9000), ''); // already above: kept
    const answers = await told(4);
    const last = await _C.saves.last;
    return { answers, last, next: $M.id(4096), slots: await slots(), user: U$.id };
  });
  const user = got.user;
  const made = (id, p) => ({ id, g: 'g-test', d: { r: 1, x: 0, y: 0 }, p, createdAt: 1.7e12, updatedAt: 1.7e12, u: user });
  assert.deepStrictEqual(got.answers, [['written', '))', '100', ''], ['written', 'a', 'a', ''], ['written', 'a', 'b', ''],
    ['written', 'c', 'c', '']]);
  assert.strictEqual(got.last, 'c');
  assert.strictEqual(got.next, '100');
  assert.deepStrictEqual(got.slots, [
    { id: '))', g: 'g-test', d: { r: 1 }, p: 1.7e12 + 1000 },
    { ...made('100', 1.7e12 + 1001) },
    { ...made('a', 1.7e12 + 1002) },
    { ...made('b', 1.7e12 + 1003) },
    { ...made('c', 1.7e12 + 9000), createdAt: 1.7e12 + 9000, updatedAt: 1.7e12 + 9000 },
    { id: 'other', g: 'another game', d: { r: 1 }, p: 1.7e12 + 5000 },
  ]);
  // the dates are stored as dates
  assert.deepStrictEqual(await page.evaluate(async () => (await DB.get('save', 'a')).createdAt instanceof Date), true);
  assert.deepStrictEqual(errors, []);
});

test('saveCreate replacing a slot: the old one goes in the same transaction; a failed add keeps it', async (t) => {
  const { page, errors } = await portPage(t);
  const got = await page.evaluate(async () => {
    const P = _C.port;
    const ids = async () => (await slots()).map((s) => s.id);
    await DB.put('save', { id: 'old', g: GID, d: { r: 1 }, p: NOW });
    P.saveCreate(slot('new', NOW + 1), 'old');
    const replaced = [await told(1), await ids()];
    // the add fails after the delete was asked: nothing is written, nothing deleted
    const add = IDBObjectStore.prototype.add;
    IDBObjectStore.prototype.add = function () { throw new DOMException('the disk is full', 'QuotaExceededError'); };
    P.saveCreate(slot('newer', NOW + 2), 'new');
    const failed = [await told(1), await _C.saves.last.then(() => 'resolved', String), await ids()];
    IDBObjectStore.prototype.add = add;
    return { replaced, failed };
  });
  assert.deepStrictEqual(got, {
    replaced: [[['written', 'new', 'new', '']], ['new']],
    failed: [[['written', 'newer', '', 'QuotaExceededError: the disk is full']], 'QuotaExceededError: the disk is full', ['new']],
  });
  assert.deepStrictEqual(errors, []);
});

test('saveUpdate and saveDelete: in the order asked, only d and updatedAt change, a provisional id finds its slot', async (t) => {
  const { page, errors, logged } = await portPage(t);
  const got = await page.evaluate(async () => {
    const P = _C.port;
    // a slot whose p the list set and which holds a field of another version
    await DB.put('save', { id: 'w', g: GID, u: 'someone', d: { r: 1 }, p: 123, createdAt: new Date(NOW), updatedAt: new Date(NOW), more: 'kept' });
    await DB.put('save', { id: 'u', g: GID, d: { r: 1 }, p: NOW });
    // all asked at once, before any has answered
    P.saveCreate(slot('u', NOW), ''); // 'u' is taken: it becomes 'v'
    P.saveUpdate('u', JSON.stringify({ r: 2, x: 5, y: 6 }), NOW + 50); // meant for the slot just made
    P.saveUpdate('w', JSON.stringify({ r: 3 }), NOW + 60);
    P.saveUpdate('gone', '{}', NOW + 70);
    const missing = _C.saves.last.then(() => 'resolved', String);
    const answers = await told(4);
    const updated = await slots();
    P.saveDelete('u');
    await _C.saves.last;
    P.saveDelete('nothing here');
    await _C.saves.last;
    return { answers, missing: await missing, updated, deleted: (await slots()).map((s) => s.id), after: $R.e.told.length };
  });
  assert.deepStrictEqual(got.answers, [['written', 'u', 'v', ''], ['written', 'u', 'u', ''], ['written', 'w', 'w', ''],
    ['written', 'gone', '', 'Cannot get save/gone']]);
  assert.strictEqual(got.missing, 'Cannot get save/gone');
  const user = await page.evaluate(() => U$.id);
  assert.deepStrictEqual(got.updated, [
    { id: 'u', g: 'g-test', d: { r: 1 }, p: 1.7e12 },
    { id: 'v', g: 'g-test', d: { r: 2, x: 5, y: 6 }, p: 1.7e12 + 1, u: user, createdAt: 1.7e12, updatedAt: 1.7e12 + 50 },
    { id: 'w', g: 'g-test', u: 'someone', d: { r: 3 }, p: 123, createdAt: 1.7e12, updatedAt: 1.7e12 + 60, more: 'kept' },
  ]);
  // the delete of 'u' went to the slot made for it; deletes tell the engine nothing
  assert.deepStrictEqual(got.deleted, ['u', 'w']);
  assert.strictEqual(got.after, 0);
  assert.deepStrictEqual(logged, []);
  assert.deepStrictEqual(errors, []);
});

test('saveLookup hands the game\'s slots over as stored, after the writes asked before it; a failure as its text', async (t) => {
  const { page, errors } = await portPage(t);
  const got = await page.evaluate(async () => {
    const P = _C.port;
    const stored = [
      { id: 'g1', g: GID, u: 'me', d: { r: 1, x: 2, y: 3, v: { $a: 1 } }, p: NOW, createdAt: new Date(NOW), updatedAt: new Date(NOW) },
      { id: 'g2', g: GID, d: 'not a save state', p: 'soon' },
      { id: 'g3', g: GID },
      { id: 'o1', g: 'another game', d: { r: 1, x: 0, y: 0 }, p: NOW + 1 },
    ];
    for (const s of stored) await DB.put('save', s);
    P.saveCreate(slot('g4', NOW + 2), '');
    P.saveLookup(7, JSON.stringify(GID));
    const sync = $R.e.told.length;
    const [create, found] = await told(2);
    // the id comes as JSON text: a number id finds the slots of that number, not of its digits
    await DB.put('save', { id: 'n7', g: 7, d: { r: 1 } });
    await DB.put('save', { id: 's7', g: '7', d: { r: 1 } });
    P.saveLookup(9, '7');
    const [number] = await told(1);
    // the index cannot be read
    const getAll = IDBIndex.prototype.getAll;
    IDBIndex.prototype.getAll = () => { throw new DOMException('gone', 'UnknownError'); };
    P.saveLookup(8, JSON.stringify(GID));
    const failed = await told(1);
    IDBIndex.prototype.getAll = getAll;
    return { sync, create, found, number, slots: JSON.parse(found[2]), stored: JSON.parse(JSON.stringify(stored)), failed };
  });
  assert.strictEqual(got.sync, 0, 'answered later, not within the call');
  assert.deepStrictEqual(got.create.slice(0, 3), ['written', 'g4', 'g4']);
  assert.deepStrictEqual([got.found[0], got.found[1], got.found[3]], ['found', 7, '']);
  const user = await page.evaluate(() => U$.id);
  assert.deepStrictEqual(got.slots, [...got.stored.slice(0, 3),
    { id: 'g4', g: 'g-test', d: { r: 1, x: 0, y: 0 }, p: 1.7e12 + 2, createdAt: new Date(1.7e12 + 2).toISOString(),
      updatedAt: new Date(1.7e12 + 2).toISOString(), u: user }]);
  assert.deepStrictEqual(got.number, ['found', 9, JSON.stringify([{ id: 'n7', g: 7, d: { r: 1 } }]), '']);
  assert.deepStrictEqual(got.failed, [['found', 8, '', 'UnknownError: gone']]);
  assert.deepStrictEqual(errors, []);
});

test('the facade: start answers once the lookup is handed over (not a stale one); save answers its write', async (t) => {
  const { page, errors } = await portPage(t);
  const got = await page.evaluate(async () => {
    const P = _C.port;
    const e = $R.e;
    const until = async (f) => { while (!f()) await new Promise((r) => setTimeout(r, 5)); };
    const out = {};
    // a start that waits for the slots; a second start while the first waits
    e.start = () => { e.waiting = true; return true; };
    const tickets = [];
    e.saveFound = (ticket) => {
      tickets.push(ticket);
      if (ticket === 2) e.waiting = false;
    };
    const seen = [];
    $R.start(-1, false, true).then(() => seen.push('first'));
    $R.start(-1, false, true).then(() => seen.push('second'));
    P.saveLookup(1, JSON.stringify(GID));
    await until(() => tickets.length === 1);
    await new Promise((r) => setTimeout(r));
    out.stale = [...seen];
    P.saveLookup(2, JSON.stringify(GID));
    await until(() => seen.length === 2);
    out.found = seen;
    // a memory-only start (or a replay's) does not wait: answered at once
    e.start = () => true;
    e.waiting = false;
    let now = false;
    $R.start(0, true, false).then(() => { now = true; });
    await Promise.resolve();
    out.memoryOnly = now;

    // save: the promise of the write the engine asked for
    e.save = (full) => (full ? P.saveCreate(slot('s', NOW), '') : P.saveUpdate('s', '{"r":5}', NOW + 1));
    out.full = await $R.save(true);
    out.refreshed = await $R.save(false).then(async () => (await DB.get('save', 's')).d);
    e.save = () => {};
    let at = false;
    $R.save(false).then(() => { at = true; });
    await Promise.resolve();
    out.nothing = at;
    e.save = () => P.saveUpdate('missing', '{}', NOW);
    out.failed = await $R.save(false).then(() => 'resolved', String);
    e.saveState = () => '{"r":5}';
    out.state = $R.saveState();
    return out;
  });
  assert.deepStrictEqual(got, {
    stale: [], found: ['first', 'second'], memoryOnly: true,
    full: 's', refreshed: { r: 5 }, nothing: true, failed: 'Cannot get save/missing', state: '{"r":5}',
  });
  assert.deepStrictEqual(errors, []);
});

test('the close hook: once per page; closes after the save; a failed save holds the window once with a notice', async (t) => {
  const { page, errors, logged } = await portPage(t);
  const got = await page.evaluate(async () => {
    const P = _C.port;
    const e = $R.e;
    P.arrangeCloseSave();
    P.arrangeCloseSave();
    const hooks = Ipc.bC.length;
    await DB.put('save', { id: 's', g: GID, d: { r: 1 }, p: NOW });
    let saves = 0;
    const out = { hooks };
    // a good save: the window closes once it is written
    e.save = () => { saves++; P.saveUpdate('s', '{"r":7}', NOW + 1); };
    out.closed = await HostBridge.requestClose();
    out.written = (await DB.get('save', 's')).d;
    // a failed save: the window stays, the player is told; the next request closes without saving
    e.save = () => { saves++; P.saveUpdate('missing', '{}', NOW); };
    out.held = await HostBridge.requestClose();
    out.notice = $c('toast').map((n) => [n.querySelector('.th').style.background, n.textContent]);
    out.next = await HostBridge.requestClose();
    out.saves = saves;
    // after that the close saves again
    e.save = () => { saves++; };
    out.again = [await HostBridge.requestClose(), saves];
    return out;
  });
  assert.deepStrictEqual(got, {
    hooks: 1, closed: true, written: { r: 7 }, held: false,
    notice: [['rgb(221, 153, 68)', 'NoticeCannot get save/missing']], next: true, saves: 2, again: [true, 3],
  });
  assert.ok(logged.some((l) => l.includes('Cannot get save/missing')), logged.join('\n'));
  assert.deepStrictEqual(errors, []);
});

test('the close hook closes after 5 s when the save never answers', async (t) => {
  const { page, errors } = await portPage(t);
  await page.clock.install();
  await page.evaluate(() => {
    _C.port.arrangeCloseSave();
    // a write that never answers
    $R.e.save = () => { _C.saves.write(() => new Promise(() => {}), () => {}); };
    self.closing = 'waiting';
    Ipc.bC[0]().then(() => { self.closing = 'closed'; }, () => { self.closing = 'held'; });
  });
  await page.clock.runFor(4999);
  assert.strictEqual(await page.evaluate(() => closing), 'waiting');
  await page.clock.runFor(1);
  assert.strictEqual(await page.evaluate(() => closing), 'closed');
  assert.deepStrictEqual(errors, []);
});

test('with the engine: a room with a player makes a slot, the close saves it, the next page load continues there', async (t) => {
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'ztr-saves-demo-'));
  execFileSync(path.join(BUILD, 'ztr'), ['pack', path.join(ROOT, 'demo'), dataDir]);
  const host = await servePage({ dataDir });
  const page = await browser.context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  t.after(async () => {
    await page.close();
    host.close();
    fs.rmSync(dataDir, { recursive: true, force: true });
  });
  const started = () => page.waitForFunction(() => self.$R?.run === 1, null, { timeout: 30000 });
  await page.goto(host.url);
  await started();
  const first = await page.evaluate(async () => {
    // the meadow has a player: entering it saves
    await $R.start(1, false, true);
    await _C.saves.last;
    const slots = await DB.query('save', 'g').eq(GID).find();
    // the close request's save refreshes the slot
    const update = _C.port.saveUpdate;
    const updates = [];
    _C.port.saveUpdate = function (...a) {
      updates.push(a[0]);
      return update.apply(this, a);
    };
    const closed = await HostBridge.requestClose();
    return {
      svI: $R.e.svI,
      svS: $R.e.svS,
      room: $R.room,
      slots: slots.map((s) => [s.id, s.u === U$.id, s.d.r, s.createdAt instanceof Date]),
      closed,
      hooks: Ipc.bC.length,
      updates,
    };
  });
  assert.strictEqual(first.room, 1);
  assert.strictEqual(first.svS, 1);
  assert.strictEqual(first.slots.length, 1, JSON.stringify(first.slots));
  assert.deepStrictEqual(first.slots[0].slice(0, 2), [first.svI, true]);
  assert.ok(first.slots[0][3], 'dates stored as dates');
  assert.deepStrictEqual([first.closed, first.hooks, first.updates], [true, 1, [first.svI]]);
  await page.reload();
  await started();
  const next = await page.evaluate(async () => {
    // room -1: from the save state
    await $R.start(-1, false, true);
    return { svI: $R.e.svI, room: $R.room, slots: (await DB.query('save').ids()).length };
  });
  assert.deepStrictEqual(next, { svI: first.svI, room: first.room, slots: 1 });
  assert.deepStrictEqual(errors, []);
});
