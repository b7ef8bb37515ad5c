'use strict';
// The Runner's page furniture in Chromium: achievement notices, the message board's timing, GUI
// text panels, and the key gate while a message box or the menu is open. The engine's calls go
// through the real port (`_C.port`) into the page.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const { launch, servePage } = require('./lib/harness');
const { gameFolder, goodGame, GAME } = require('./lib/gamedata');

const ACH = [{ id: 'gold', n: 'Gold', d: 'All coins', c: 'G' }, { id: 7, n: 'Seven', d: 'Seventh room', c: '7' }];

// The test game started and stepping; with `clock` the Runner is ended and the page's timers
// follow a clock the test moves.
async function open(t, { clock = false } = {}) {
  const browser = await launch();
  const dataDir = gameFolder({ ...goodGame(), game: { ...GAME, ACH } });
  const host = await servePage({ dataDir });
  const page = await browser.context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.addInitScript(() => localStorage.setItem('lang', 'en-us'));
  t.after(async () => {
    await browser.close();
    host.close();
    fs.rmSync(dataDir, { recursive: true, force: true });
  });
  await page.goto(host.url);
  await page.waitForFunction(() => self.$R?.run > 0 && UI.menu && $('setting'), null, { timeout: 15000 });
  if (clock) {
    await page.evaluate(() => $R.end());
    await page.clock.install();
    // the fake clock stands still until the test moves it
    await page.clock.pauseAt(await page.evaluate(() => Date.now() + 1000));
  }
  return { page, errors };
}

test('an achievement notice: its boxes, its 4 s animation, once per id, gone after 4000 ms', async (t) => {
  const { page, errors } = await open(t, { clock: true });
  await page.evaluate(() => $R.e.gAc('gold', ''));
  const notice = await page.evaluate(() => {
    const area = $('ach');
    const n = area.firstElementChild;
    const a = n.getAnimations();
    const style = getComputedStyle(area);
    return {
      inMenu: area.parentElement === $R.sf.menu,
      anchored: [style.position, style.bottom],
      count: area.children.length,
      box: n.className,
      parts: [...n.children].map((c) => [c.tagName, c.className, c.textContent]),
      frames: a[0].effect.getKeyframes().map((k) => ({
        offset: k.computedOffset, easing: k.easing, ...(k.marginBottom && { marginBottom: k.marginBottom }),
        ...(k.opacity !== undefined && { opacity: String(k.opacity) }),
      })),
      timing: (({ duration, fill }) => ({ duration, fill }))(a[0].effect.getTiming()),
    };
  });
  assert.deepStrictEqual(notice, {
    inMenu: true,
    anchored: ['absolute', '0px'],
    count: 1,
    box: 'ach rl',
    parts: [['DIV', 'a-cen ab n-w', 'G'], ['H6', 'n-w', 'Gold'], ['P', 'n-w dots cm', 'All coins']],
    frames: [
      { offset: 0, easing: 'ease-out', marginBottom: '-64px' },
      { offset: 0.1, easing: 'linear', marginBottom: '8px' },
      { offset: 0.8, easing: 'ease-out', opacity: '1' },
      { offset: 1, easing: 'linear', opacity: '0' },
    ],
    timing: { duration: 4000, fill: 'forwards' },
  });
  // The same id again, or one the game does not list: nothing; a number id: a second notice.
  const count = () => page.evaluate(() => $('ach').children.length);
  await page.evaluate(() => { $R.e.gAc('gold', ''); $R.e.gAc('nope', ''); });
  assert.strictEqual(await count(), 1);
  await page.clock.runFor(1000);
  await page.evaluate(() => $R.e.gAc(7, ''));
  assert.strictEqual(await count(), 2);
  await page.clock.runFor(2999);
  assert.strictEqual(await count(), 2, 'the first stays its 4000 ms');
  await page.clock.runFor(1);
  assert.deepStrictEqual(await page.evaluate(() => [...$('ach').children].map((n) => n.firstChild.textContent)), ['7']);
  await page.clock.runFor(1000);
  assert.strictEqual(await count(), 0);
  assert.deepStrictEqual(errors, []);
});

test('the message board fades in 20 ms after a show and hides 400 ms after a close', async (t) => {
  const { page, errors } = await open(t, { clock: true });
  const board = () => page.evaluate(() => {
    const b = $R.sf.board;
    return { shown: b.style.display !== 'none', opacity: b.style.opacity, text: b.textContent };
  });
  const run = (ms) => page.clock.runFor(ms);
  const call = (f, ...a) => page.evaluate(([g, args]) => $R.e[g](...args), [f, a]);
  assert.strictEqual((await board()).shown, false, 'hidden until shown');
  assert.strictEqual(await page.evaluate(() => $R.sf.board.className), 'ab cen bui');

  await call('showBoard', 'Read me\nplease');
  assert.deepStrictEqual(await board(), { shown: true, opacity: '0', text: 'Read me\nplease' });
  await run(19);
  assert.strictEqual((await board()).opacity, '0');
  await run(1);
  assert.strictEqual((await board()).opacity, '1');

  // A show while shown starts from 0 again; a show while one waits replaces the wait.
  await call('showBoard', 'A');
  assert.strictEqual((await board()).opacity, '0');
  await run(10);
  await call('showBoard', 'B');
  await run(15);
  assert.deepStrictEqual(await board(), { shown: true, opacity: '0', text: 'B' }, 'the first wait was cancelled');
  await run(5);
  assert.strictEqual((await board()).opacity, '1');

  // Close: back to the style's opacity at once, hidden 400 ms later.
  await call('closeBoard');
  assert.deepStrictEqual(await board(), { shown: true, opacity: '', text: 'B' });
  // (the style's resting opacity is 0: the board fades out over its 0.4 s transition)
  await run(399);
  assert.strictEqual((await board()).shown, true);
  await run(1);
  assert.strictEqual((await board()).shown, false);

  // A close cancels a waiting show; a show cancels a pending hide.
  await call('showBoard', 'C');
  await run(5);
  await call('closeBoard');
  await run(30);
  assert.strictEqual((await board()).opacity, '', 'the cancelled show never faded in');
  await call('showBoard', 'D');
  await run(400);
  assert.deepStrictEqual(await board(), { shown: true, opacity: '1', text: 'D' });

  // The end of the run hides it at once, and nothing pending brings it back.
  await call('showBoard', 'E');
  await call('end');
  assert.strictEqual((await board()).shown, false);
  await run(500);
  assert.deepStrictEqual(await board(), { shown: false, opacity: '', text: 'E' });
  assert.deepStrictEqual(errors, []);
});

test('GUI text panels: a free panel is handed out again; each is an element holding one pre', async (t) => {
  const { page, errors } = await open(t);
  const got = await page.evaluate(() => {
    const ids = [$R.e.guP(), $R.e.guP()];
    const box = $R.sf.panels;
    return {
      ids,
      inGui: box.parentElement.id,
      panels: [...box.children].map((p) => [p.tagName, ...[...p.children].map((c) => c.tagName)]),
    };
  });
  assert.deepStrictEqual(got, { ids: [0, 0], inGui: 'GUI', panels: [['DIV', 'PRE']] });
  assert.deepStrictEqual(errors, []);
});

test('while the menu or a message box is open, held game keys are released', async (t) => {
  const { page, errors } = await open(t);
  const state = () => page.evaluate(() => ({ blocked: _C.kS.blocked, held: (_C.kS.flags(_C.kS.keyOf('L')) & 4) !== 0 }));
  const steps = () => page.waitForTimeout(100);
  await page.keyboard.down('ArrowLeft');
  await steps();
  assert.deepStrictEqual(await state(), { blocked: false, held: true }, 'held while nothing is open');
  await page.keyboard.press('Escape');
  await steps();
  assert.deepStrictEqual(await state(), { blocked: true, held: false }, 'the menu releases it');
  await page.keyboard.press('Escape');
  assert.strictEqual((await state()).blocked, false);
  await page.keyboard.up('ArrowLeft');

  await page.keyboard.down('ArrowLeft');
  await page.evaluate(() => { self.box = new UI.M().t('x'); });
  await steps();
  assert.deepStrictEqual(await state(), { blocked: true, held: false }, 'a message box releases it');
  await page.evaluate(() => self.box.close());
  assert.strictEqual((await state()).blocked, false);
  await page.keyboard.up('ArrowLeft');
  // With nothing open a key is held again through the steps.
  await page.keyboard.down('ArrowLeft');
  await steps();
  assert.deepStrictEqual(await state(), { blocked: false, held: true });
  await page.keyboard.up('ArrowLeft');
  assert.deepStrictEqual(errors, []);
});
