'use strict';
// The save list of the settings' Save page in Chromium against the stand-in host: the game's
// slots read from the page's database, their cards, delete, switch, replay and refresh, and how
// the list looks in both languages and themes (screenshots under build/screens).
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { launch, servePage, BUILD } = require('./lib/harness');
const { gameFolder, goodGame, GAME } = require('./lib/gamedata');

let browser;
test.before(async () => { browser = await launch(); });
test.after(async () => { await browser?.close(); });

const ACH = [
  { id: 'gold', n: 'Gold', d: 'All coins in the meadow', c: 'G' },
  { id: 7, n: 'Seven', d: 'Seventh room reached', c: '7' },
  { id: 'x', n: 'Never', d: 'Nobody has this', c: 'X' },
];
const room = (id, type) => ({ id, type, w: 800, h: 608, obj: '', bg: { m: 4, g: '90:203040X0,405060X1' }, bgm: { i: -1 } });
// room 0 is the title (type 0), room 5 (index 1) a game room a save can name; game rooms need the
// player sheet (16 frames), the bullet and the banner sprites
const SAVE_GAME = {
  ...GAME, R: [room(0, 0), room(5, 1)], ACH, _s: { '1oZIHhXVJA': { _: 1, n: 16, i: 0 }, ah1R8UkWDi: { _: 0 }, txt0: { _: 0 } },
};
const UV = Buffer.from(new Uint16Array(Array.from({ length: 17 }, () => [0, 0, 4, 2]).flat()).buffer);

const entry = { r: 5, x: 32, y: 64, e: 1, t: 0, d: 0, v: {}, _: ['3J', 20], l: 23 };
const state = (more) => ({ r: 5, x: 32, y: 64, v: {}, t: 0, d: 0, a: [], ...more });
// Slots as the database holds them (dates as local [year, month, day, hours, minutes]).
const C = [2024, 0, 5, 7, 3];
const U = [2024, 1, 9, 18, 45];
const SLOTS = [
  { id: 'good', p: 3000, c: C, u: U, d: state({ t: 3723450, d: 12, a: ['gold', 'gone'], _r: [entry] }) },
  { id: 'plain', p: 2500, c: [2023, 11, 31, 23, 59], u: [2024, 0, 1, 0, 0], d: state({}) },
  { id: 'clear', p: 2000, c: C, u: U, d: state({ c: 1, t: 59999, d: 3, a: ['gold', 7], _r: [] }) },
  { id: 'text', p: 1000, c: C, u: U, d: 'not a save' },
  { id: 'list', p: 900, c: C, u: U, d: [5, 32, 64] },
  { id: 'xtext', p: 800, c: C, u: U, d: state({ x: '32' }) },
  { id: 'ynan', p: 700, c: C, u: U, d: state({ y: NaN }) },
  { id: 'noroom', p: 600, c: C, u: U, d: { x: 1, y: 2 } },
  { id: 'nop', c: C, u: U, d: state({ t: 1500 }) },
  // not listed: no save state; another game's
  { id: 'nod', p: 4000, c: C, u: U },
  { id: 'other', g: 'another-game', p: 9000, c: C, u: U, d: state({}) },
];
const LISTED = ['good', 'plain', 'clear', 'text', 'list', 'xtext', 'ynan', 'noroom', 'nop'];

// A ready page of the save game with the slots in its database, started afresh so that the
// Runner has taken the current slot; `storage` is set before the page's scripts run.
async function open(t, { storage = { lang: 'en-us' }, slots = SLOTS } = {}) {
  const dataDir = gameFolder({ ...goodGame(), game: SAVE_GAME, uv: UV });
  const host = await servePage({ dataDir });
  const page = await browser.context.newPage();
  const errors = [];
  const logged = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('console', (m) => { if (m.type() === 'error') logged.push(m.text()); });
  await page.addInitScript((s) => { for (const k in s) localStorage.setItem(k, s[k]); }, storage);
  t.after(async () => {
    await page.close();
    host.close();
    fs.rmSync(dataDir, { recursive: true, force: true });
  });
  await page.goto(host.url);
  await page.waitForFunction(() => self.$R?.run > 0 && $('set-save'), null, { timeout: 15000 });
  await seed(page, slots);
  await page.evaluate(async (ach) => {
    await $R.start(0, false, true);
    // the game's achievement list as the page holds it
    Play.doc.ACH ??= ach;
    // every start the list asks for, in order
    const start = $R.start;
    $R.starts = [];
    $R.start = (...a) => {
      $R.starts.push(a);
      return start.apply($R, a);
    };
  }, ACH);
  return { page, errors, logged };
}

async function seed(page, slots) {
  await page.evaluate(async (list) => {
    const date = (a) => (a ? new Date(...a) : undefined);
    for (const s of list) {
      const r = { id: s.id, u: 'seed', g: s.g ?? GID, createdAt: date(s.c), updatedAt: date(s.u) };
      if ('p' in s) r.p = s.p;
      if ('d' in s) r.d = s.d;
      await DB.put('save', r);
    }
  }, slots);
}

// The settings panel on its Save page, the list loaded.
async function showList(page) {
  if (!(await page.evaluate(() => UI.menu.on))) await page.keyboard.press('Escape');
  if (!(await page.locator('#setting').isVisible())) {
    await page.locator('#menu > .menu').nth(0).click();
    await page.waitForTimeout(300);
  }
  await page.locator('.setcat .tab').nth(3).click();
  await page.evaluate(() => SaveList.reload());
}

// What each card shows: its slot, the current mark, its buttons, its fields as [label, value].
const cards = (page) => page.evaluate(() => $c('svc', $('set-save')).map((c) => ({
  id: c.dataset.id,
  current: c.id === 'sv-c',
  buttons: [...c.querySelectorAll('.svb button')].map((b) => ['svd', 'svp', 'svs'].find((k) => b.hC(k))),
  fields: [...c.querySelectorAll('.svf > span')].map((f) => [f.querySelector('.k').textContent, f.querySelector('.v').textContent]),
})));
const ids = async (page) => (await cards(page)).map((c) => c.id);
const button = (page, id, kind) => page.locator(`#set-save .svc[data-id="${id}"] .${kind}`);

// The newest open box: its text and buttons; `press(k)` presses button k.
const box = (page) => page.evaluate(() => {
  const b = $c('msg').filter((x) => !x.hC('out')).at(-1);
  return b ? { text: [...b.querySelectorAll('p')].map((p) => p.textContent), buttons: [...b.querySelectorAll('.btns button')].map((x) => x.textContent), onMenu: b.pN === UI.menu } : null;
});
const press = (page, k) => page.evaluate((i) => $c('msg').filter((x) => !x.hC('out')).at(-1).querySelectorAll('.btns button')[i].click(), k);
const record = (page, id) => page.evaluate((k) => DB.get('save', k).then((r) => ({ ...r, createdAt: +r.createdAt, updatedAt: +r.updatedAt }), (e) => String(e)), id);

test('the list: the game\'s slots with a save state, greatest p first, each card as the slot has it', async (t) => {
  const { page, errors } = await open(t);
  assert.strictEqual(await page.evaluate(() => $R.e.svI), 'good', 'the start took the greatest p');
  await showList(page);
  const head = await page.evaluate(() => {
    const p = $('set-save');
    return { title: p.querySelector('.svh b').textContent, redo: !!p.querySelector('.svh .svr use[href="#-redo"]'), empty: p.querySelector('.sve').style.display };
  });
  assert.deepStrictEqual(head, { title: 'Save List', redo: true, empty: 'none' });
  const dates = ['Created at', '2024-01-05 07:03'];
  const updated = ['Updated at', '2024-02-09 18:45'];
  const dateRow = [dates, updated];
  const unusable = (id) => ({ id, current: false, buttons: ['svd'], fields: dateRow });
  assert.deepStrictEqual(await cards(page), [
    {
      id: 'good', current: true, buttons: ['svd', 'svp'],
      // an obtained id the game no longer lists does not count
      fields: [['Progress', 'Unknown'], ...dateRow, ['Time', '01:02:03.45'], ['Death', '12'], ['Achievements', '1/3']],
    },
    {
      id: 'plain', current: false, buttons: ['svd', 'svs'],
      fields: [['Progress', 'Unknown'], ['Created at', '2023-12-31 23:59'], ['Updated at', '2024-01-01 00:00'],
        ['Time', '00:00:00.00'], ['Death', '0'], ['Achievements', '0/3']],
    },
    {
      id: 'clear', current: false, buttons: ['svd', 'svs'],
      fields: [['Progress', 'Cleared'], ...dateRow, ['Time', '00:01:00.00'], ['Death', '3'], ['Achievements', '2/3']],
    },
    unusable('text'), unusable('list'), unusable('xtext'), unusable('ynan'), unusable('noroom'),
    {
      id: 'nop', current: false, buttons: ['svd', 'svs'],
      fields: [['Progress', 'Unknown'], ...dateRow, ['Time', '00:00:01.50'], ['Death', '0'], ['Achievements', '0/3']],
    },
  ]);
  assert.strictEqual(await page.evaluate(() => $('sv-c').dataset.id), 'good');
  // The icons of the buttons and the fields.
  const icons = await page.evaluate(() => [...$('sv-c').querySelectorAll('use')].map((u) => u.getAttribute('href')));
  assert.deepStrictEqual(icons, ['#-trash', '#-play', '#-label', '#-date', '#-date', '#-timer', '#-skull', '#-star']);

  // The achievements fold out as the notice shows them, the obtained ones only.
  const fold = () => page.evaluate(() => {
    const c = $c('svc').find((x) => x.dataset.id === 'clear');
    const f = c.querySelector('.svx');
    return { shown: f.style.display !== 'none', items: [...f.children].map((a) => [a.className, ...[...a.children].map((x) => `${x.tagName}.${x.className}:${x.textContent}`)]) };
  });
  assert.strictEqual((await fold()).shown, false);
  await page.locator('#set-save .svc[data-id="clear"] .sva').click();
  assert.deepStrictEqual(await fold(), {
    shown: true,
    items: [
      ['ach rl', 'DIV.a-cen ab n-w:G', 'H6.n-w:Gold', 'P.n-w dots cm:All coins in the meadow'],
      ['ach rl', 'DIV.a-cen ab n-w:7', 'H6.n-w:Seven', 'P.n-w dots cm:Seventh room reached'],
    ],
  });
  await page.locator('#set-save .svc[data-id="clear"] .sva').click();
  assert.strictEqual((await fold()).shown, false);
  // no fold-out where nothing was obtained
  assert.strictEqual(await page.evaluate(() => $c('svc').find((x) => x.dataset.id === 'plain').querySelector('.svx')), null);

  // A game without achievements shows no count; without the game's list, the count the save holds.
  const achField = () => page.evaluate(async () => {
    await SaveList.reload();
    return $c('svc').map((c) => c.querySelector('.sva')?.textContent ?? null).slice(0, 3);
  });
  await page.evaluate(() => { Play.doc.ACH = []; });
  assert.deepStrictEqual(await achField(), [null, null, null]);
  await page.evaluate(() => { delete Play.doc.ACH; });
  assert.deepStrictEqual(await achField(), ['Achievements2', null, 'Achievements2']);
  assert.deepStrictEqual(errors, []);
});

test('loading: no slots, a missing record and a failing read show the empty text; only the failure is noticed', async (t) => {
  const { page, errors } = await open(t, { slots: [SLOTS.find((s) => s.id === 'nod'), SLOTS.find((s) => s.id === 'other')] });
  await showList(page);
  const shown = () => page.evaluate(() => ({
    empty: $('set-save').querySelector('.sve').style.display !== 'none',
    emptyText: $('set-save').querySelector('.sve').textContent,
    cards: $c('svc').length,
    toasts: $c('toast').filter((x) => !x.hC('out')).map((x) => [x.querySelector('.th').style.background, x.querySelector('.th span').textContent, x.querySelector('.tb').textContent]),
  }));
  assert.deepStrictEqual(await shown(), { empty: true, emptyText: 'Empty', cards: 0, toasts: [] });

  // A list shown before stays only until the failing reload.
  await seed(page, [SLOTS[0]]);
  await page.evaluate(() => SaveList.reload());
  assert.strictEqual((await shown()).cards, 1);
  await page.evaluate(() => {
    SaveList.slots = () => Promise.reject(new Error('Cannot get save/good'));
    return SaveList.reload();
  });
  assert.deepStrictEqual(await shown(), { empty: true, emptyText: 'Empty', cards: 0, toasts: [] });
  // a read the database refuses (the game's id is no key)
  await page.evaluate(() => {
    delete SaveList.slots;
    self.gid = GID;
    GID = {};
    return SaveList.reload();
  });
  assert.deepStrictEqual(await shown(), {
    empty: true, emptyText: 'Empty', cards: 0, toasts: [['rgb(221, 153, 68)', 'Notice', 'Failed to load save data.']],
  });
  await page.evaluate(() => { GID = self.gid; });
  assert.deepStrictEqual(errors, []);
});

test('delete: message 26 for another slot, 25 for the current one, which restarts on the next slot', async (t) => {
  const { page, errors } = await open(t);
  await showList(page);

  // Another slot: No keeps it; Yes deletes it and reloads, the game goes on.
  await button(page, 'clear', 'svd').click();
  assert.deepStrictEqual(await box(page), { text: ['Are you sure you want to delete this save?'], buttons: ['Yes', 'No'], onMenu: true });
  await press(page, 1);
  await page.waitForTimeout(100);
  assert.strictEqual((await record(page, 'clear')).id, 'clear');
  await button(page, 'clear', 'svd').click();
  await press(page, 0);
  await page.waitForFunction(() => !$c('svc').some((c) => c.dataset.id === 'clear'));
  assert.strictEqual(await record(page, 'clear'), 'Cannot get save/clear');
  assert.deepStrictEqual(await page.evaluate(() => $R.starts), []);

  // An unusable slot goes the same way.
  await button(page, 'text', 'svd').click();
  await press(page, 0);
  await page.waitForFunction(() => !$c('svc').some((c) => c.dataset.id === 'text'));

  // The current slot: the memory save is cleared and the game starts afresh on the next slot.
  const memory = await page.evaluate(() => {
    $R.e.memorySave = JSON.stringify({ r: 5, x: 1, y: 1, v: {} });
    return $R.e.memorySave;
  });
  assert.notStrictEqual(memory, '');
  await button(page, 'good', 'svd').click();
  assert.deepStrictEqual((await box(page)).text,
    ['Deleting the save will require you to restart the game. Are you sure you want to delete it?']);
  await press(page, 0);
  await page.waitForFunction(() => $('sv-c')?.dataset.id === 'plain');
  assert.strictEqual(await record(page, 'good'), 'Cannot get save/good');
  assert.deepStrictEqual(await page.evaluate(() => ({ starts: $R.starts, svI: $R.e.svI, memory: $R.e.memorySave })),
    { starts: [[0, false, true]], svI: 'plain', memory: '' });
  assert.deepStrictEqual(await ids(page), ['plain', 'list', 'xtext', 'ynan', 'noroom', 'nop']);
  assert.deepStrictEqual((await cards(page))[0].buttons, ['svd'], 'no switch on the new current card');
  assert.deepStrictEqual(errors, []);
});

test('switch: confirmed, the current slot saved first, the slot\'s p raised above all, the game restarted on it', async (t) => {
  const { page, errors } = await open(t);
  // in a game room, where saving writes the current slot
  await page.evaluate(() => $R.roomTo(1, 0, 0));
  await showList(page);
  const before = await record(page, 'good');
  const clearBefore = await record(page, 'clear');

  await button(page, 'clear', 'svs').click();
  assert.deepStrictEqual(await box(page), { text: ['Are you sure you want to switch to this save?'], buttons: ['Yes', 'No'], onMenu: true });
  await press(page, 1);
  await page.waitForTimeout(100);
  assert.strictEqual((await record(page, 'clear')).p, 2000, 'No changes nothing');

  const asked = await page.evaluate(() => Date.now());
  await button(page, 'clear', 'svs').click();
  await press(page, 0);
  await page.waitForFunction(() => $('sv-c')?.dataset.id === 'clear');
  const good = await record(page, 'good');
  const clear = await record(page, 'clear');
  assert.ok(good.updatedAt > before.updatedAt && good.updatedAt >= asked, 'the current slot was saved before leaving it');
  assert.deepStrictEqual(good.d.r, 5);
  assert.ok(clear.p >= asked, 'p is the time of the switch');
  assert.deepStrictEqual({ ...clear, p: 0 }, { ...clearBefore, p: 0 }, 'only p changed');
  assert.deepStrictEqual(await page.evaluate(() => ({ starts: $R.starts, svI: $R.e.svI })), { starts: [[0, false, true]], svI: 'clear' });
  const list = await cards(page);
  assert.deepStrictEqual(list.map((c) => [c.id, c.current, c.buttons]).slice(0, 3),
    [['clear', true, ['svd']], ['good', false, ['svd', 'svp', 'svs']], ['plain', false, ['svd', 'svs']]]);

  // A clock that ran ahead stamped another slot later than now: the switched one still goes first.
  await page.evaluate(() => DB.upd('save', 'plain', (r) => { r.p = Date.now() + 3600e3; }));
  await page.evaluate(() => SaveList.reload());
  await button(page, 'nop', 'svs').click();
  await press(page, 0);
  await page.waitForFunction(() => $('sv-c')?.dataset.id === 'nop');
  assert.ok((await record(page, 'nop')).p > (await record(page, 'plain')).p);
  assert.strictEqual(await page.evaluate(() => $R.e.svI), 'nop');
  assert.deepStrictEqual(errors, []);
});

test('switch refused in co-op (125) and failing on a slot gone meanwhile (28); refresh shows the database as it is', async (t) => {
  const { page, errors } = await open(t);
  await showList(page);

  await page.evaluate(() => Object.defineProperty($R.e, 'CO', { value: true, configurable: true }));
  await button(page, 'plain', 'svs').click();
  assert.deepStrictEqual(await box(page), { text: ['Cannot switch saves in co-op mode.'], buttons: ['OK'], onMenu: true });
  await press(page, 0);
  await page.evaluate(() => delete $R.e.CO);
  assert.strictEqual((await record(page, 'plain')).p, 2500);

  // The slot goes behind the list's back: the switch fails, nothing restarts, the list reloads.
  await page.evaluate(() => DB.del('save', 'plain'));
  await button(page, 'plain', 'svs').click();
  await press(page, 0);
  await page.waitForFunction(() => $c('msg').some((b) => !b.hC('out') && b.textContent.includes('refreshing')));
  assert.deepStrictEqual(await box(page), {
    text: ['Failed to load save data. Please try refreshing the save list.'], buttons: ['OK'], onMenu: true,
  });
  await press(page, 0);
  await page.waitForFunction(() => !$c('svc').some((c) => c.dataset.id === 'plain'));
  assert.deepStrictEqual(await page.evaluate(() => ({ starts: $R.starts, svI: $R.e.svI })), { starts: [], svI: 'good' });

  // Refresh: a slot written meanwhile appears in its place.
  await seed(page, [{ id: 'fresh', p: 2200, c: C, u: U, d: state({ t: 20 }) }]);
  assert.ok(!(await ids(page)).includes('fresh'));
  await page.locator('#set-save .svr').click();
  await page.waitForFunction(() => $c('svc').some((c) => c.dataset.id === 'fresh'));
  assert.deepStrictEqual((await ids(page)).slice(0, 3), ['good', 'fresh', 'clear']);
  assert.deepStrictEqual(errors, []);
});

test('replay: the save\'s entries and play time go to the replay player, the menu closes; without one, a console message', async (t) => {
  const { page, errors, logged } = await open(t);
  await showList(page);
  await button(page, 'good', 'svp').click();
  assert.ok(logged.some((m) => m.includes('no replay player')), logged.join('\n'));
  assert.strictEqual(await page.evaluate(() => UI.menu.on), true, 'nothing else happens');

  await page.evaluate(() => { Play.replay = (text, total) => { self.played = [text, total, UI.menu.on]; }; });
  await button(page, 'good', 'svp').click();
  assert.deepStrictEqual(await page.evaluate(() => self.played), [JSON.stringify([entry]), 3723450, false]);
  assert.deepStrictEqual(errors, []);
});

test('screens: the save list in both languages and themes', async (t) => {
  const out = path.join(BUILD, 'screens');
  fs.mkdirSync(out, { recursive: true });
  for (const lang of ['en-us', 'zh-cn']) {
    for (const theme of ['', 'dark']) {
      const tag = `${lang}-${theme || 'light'}`;
      const { page, errors } = await open(t, { storage: { lang, theme } });
      await showList(page);
      await page.waitForTimeout(300);
      await page.screenshot({ path: path.join(out, `save-list-${tag}.png`) });
      // the cleared save's achievements folded out, the cards below it in view
      await page.locator('#set-save .svc[data-id="clear"] .sva').click();
      await page.evaluate(() => $c('svc').find((c) => c.dataset.id === 'clear').scrollIntoView());
      await page.waitForTimeout(300);
      await page.screenshot({ path: path.join(out, `save-list-${tag}-more.png`) });
      // nothing sticks out sideways; the buttons never cover the first row's text
      const fit = await page.evaluate(() => {
        const p = $('set-save');
        const clash = $c('svc', p).some((c) => {
          const b = c.querySelector('.svb').getBoundingClientRect();
          return [...c.querySelector('.svt').children].some((f) => f.getBoundingClientRect().right > b.left);
        });
        return { over: p.scrollWidth - p.clientWidth, clash };
      });
      assert.deepStrictEqual(fit, { over: 0, clash: false }, tag);
      if (lang === 'zh-cn') {
        const words = await page.evaluate(() => [$('set-save').querySelector('.svh b').textContent, $('sv-c').querySelector('.svf .k').textContent]);
        assert.deepStrictEqual(words, ['本地存档', '进度']);
      }
      assert.deepStrictEqual(errors, [], tag);
      await page.close();
    }
  }
});
