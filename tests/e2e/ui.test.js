'use strict';
// The menu, the settings pages, the toolkit's widgets, the hot keys and the keyboard handlers
// in Chromium against the stand-in host.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { launch, servePage, BUILD } = require('./lib/harness');
const { gameFolder, goodGame } = require('./lib/gamedata');

let browser;
test.before(async () => { browser = await launch(); });
test.after(async () => { await browser?.close(); });

// A ready page (menu built, engine in) on its own origin; `storage` is set before the scripts run.
async function open(t, { storage = { lang: 'en-us' }, size = [800, 608], init } = {}) {
  const dataDir = gameFolder(goodGame());
  const host = await servePage({ dataDir });
  const page = await browser.context.newPage();
  await page.setViewportSize({ width: size[0], height: size[1] });
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.addInitScript((s) => { for (const k in s) localStorage.setItem(k, s[k]); }, storage);
  t.after(async () => {
    await page.close();
    host.close();
    fs.rmSync(dataDir, { recursive: true, force: true });
  });
  await page.goto(host.url);
  await page.evaluate(async () => {
    await $RD;
    await Play.core;
    await new Promise((r) => setTimeout(r, 100));
  });
  if (init) {
    // The test game starts; the stand-in takes the running game's place once it has.
    await page.waitForFunction(() => self.$R?.run > 0, null, { timeout: 10000 });
    await page.evaluate(() => $R.end());
    await page.evaluate(init);
  }
  return { host, page, errors };
}

const menuTile = (page, i) => page.locator('#menu > .menu').nth(i);

// The page's calls reach the stand-in host over HTTP: a state it records may lag the event
// that sent it, most on a busy machine. Waits until `f` holds (at most five seconds).
async function until(f) {
  for (const end = Date.now() + 5000; Date.now() < end && !f();) await new Promise((r) => setTimeout(r, 20));
}

async function openTab(page, i) {
  if (!(await page.evaluate(() => UI.menu.on))) await page.keyboard.press('Escape');
  if (!(await page.locator('#setting').isVisible())) {
    await menuTile(page, 0).click();
    await page.waitForTimeout(300);
  }
  await page.locator('.setcat .tab').nth(i).click();
}

test('Escape with a box open on the menu: the menu hides, the box goes back, open and active', async (t) => {
  const { page, errors } = await open(t);
  await page.keyboard.press('Escape');
  const state = () => page.evaluate(() => {
    const boxes = $c('msg').filter((b) => !b.hC('out'));
    return {
      on: UI.menu.on,
      n: UI.bg.n,
      where: boxes.map((b) => (b.pN === UI.menu ? 'menu' : 'bg')),
      active: boxes.map((b) => b.style.pointerEvents !== 'none'),
      tilesBlocked: $c('menu').map((x) => x.style.pointerEvents === 'none'),
    };
  });
  await page.evaluate(() => { self.first = UI.$q('one?', 1); self.second = UI.$a('two', 1); self.hits = []; second.ok(() => hits.push('two')); });
  let s = await state();
  assert.deepStrictEqual([s.on, s.n, s.where, s.active], [true, 2, ['menu', 'menu'], [false, true]]);
  assert.ok(s.tilesBlocked.every(Boolean), 'tiles blocked under a box');

  await page.keyboard.press('Escape');
  s = await state();
  assert.deepStrictEqual([s.on, s.n, s.where, s.active], [false, 2, ['bg', 'bg'], [false, true]]);
  // Enter still reaches the active box
  await page.keyboard.press('Enter');
  await page.waitForTimeout(50);
  assert.deepStrictEqual(await page.evaluate(() => hits), ['two']);
  s = await state();
  assert.deepStrictEqual([s.n, s.where, s.active], [1, ['bg'], [true]]);

  // back on the menu with it; closing the last box there frees the tiles
  await page.keyboard.press('Escape');
  s = await state();
  assert.deepStrictEqual([s.on, s.where], [true, ['menu']]);
  await page.evaluate(() => first.close());
  s = await state();
  assert.deepStrictEqual([s.n, s.tilesBlocked.some(Boolean)], [0, false]);
  // a box not opened on the menu stays under it
  await page.evaluate(() => { UI.$a('under'); });
  s = await state();
  assert.deepStrictEqual(s.where, ['bg']);
  assert.deepStrictEqual(errors, []);
});

test('message box: validation, hold and actv, close cross, AC', async (t) => {
  const { page } = await open(t);
  const r = await page.evaluate(async () => {
    const log = [];
    const m = new UI.M().t('name?').ip('  ').c$().b('OK', 'Cancel').kC()
      .then((x) => log.push(['then', x.i, x.v])).ok((x) => log.push(['ok', x.v])).AC(() => log.push('closed'));
    m.hold = true;
    const btn = m.btns[0];
    const grayEmpty = btn.hC('gray');
    btn.click(); // disabled: nothing
    const input = m.e.querySelector('input');
    input.value = ' Ann ';
    input.dispatchEvent(new Event('input'));
    const grayFilled = btn.hC('gray');
    btn.click();
    const heldOpen = m.e.isConnected && !m.e.hC('out') && m.e.style.pointerEvents === 'none';
    btn.click(); // held: no second finish
    m.actv();
    const afterActv = [btn.hC('gray'), m.e.style.pointerEvents];
    m.close();
    const n = UI.bg.n;
    await new Promise((res) => setTimeout(res, 450));
    const crossBox = new UI.M().t('x').cb().then(() => log.push('no result'));
    crossBox.e.querySelector('.x').click();
    return { log, grayEmpty, grayFilled, heldOpen, afterActv, n, gone: !m.e.isConnected, bgN: UI.bg.n };
  });
  assert.deepStrictEqual(r, {
    log: [['then', 0, 'Ann'], ['ok', 'Ann'], 'closed'], grayEmpty: true, grayFilled: false, heldOpen: true,
    afterActv: [false, ''], n: 0, gone: true, bgN: 0,
  });
});

test('select: the option list opens below and stays inside its panel; choosing notifies', async (t) => {
  const { page, host } = await open(t);
  await openTab(page, 1);
  await page.waitForTimeout(100);
  // the window-size select is low on the page: its list must open above, inside the panel
  const sel = page.locator('#set-ui .sl').nth(1);
  await sel.click();
  const boxes = await page.evaluate(() => {
    const r = (e) => e.getBoundingClientRect();
    const l = r($c('sll')[0]);
    const p = r($('set-ui'));
    const s = r($c('sl', $('set-ui'))[1]);
    return { l: [l.left, l.top, l.right, l.bottom], p: [p.left, p.top, p.right, p.bottom], s: [s.top, s.bottom] };
  });
  const [ll, lt, lr, lb] = boxes.l;
  const [pl, pt, pr, pb] = boxes.p;
  assert.ok(ll >= pl - 0.5 && lr <= pr + 0.5 && lt >= pt - 0.5 && lb <= pb + 0.5, JSON.stringify(boxes));
  await page.locator('.sli', { hasText: '1200x912' }).click();
  await until(() => String(host.state.size) === '1200,912');
  assert.deepStrictEqual(host.state.size, [1200, 912]);
  assert.strictEqual(await page.evaluate(() => [$c('sll').length, App._sc, $S.get('zoom')].join()), '0,1.5,1.5');
  // the language select sits high: its list opens below it
  await page.locator('#set-ui .sl').nth(0).click();
  const below = await page.evaluate(() => $c('sll')[0].getBoundingClientRect().top >= $c('sl', $('set-ui'))[0].getBoundingClientRect().bottom - 1);
  assert.ok(below);
  // choosing the language already active asks nothing
  await page.locator('.sli', { hasText: 'English' }).click();
  assert.strictEqual(await page.evaluate(() => UI.bg.n), 0);
  await page.locator('#set-ui .sl').nth(0).click();
  await page.locator('.sli', { hasText: '中文' }).click();
  assert.strictEqual(await page.evaluate(() => [UI.bg.n, $c('msg', UI.menu).length, localStorage.lang].join()), '1,1,zh-cn');
  await page.keyboard.press('Enter');
  await page.waitForTimeout(100);
  assert.ok(host.calls.some((c) => c.op === 'restartApp'));
});

test('slider: the value follows the pointer under page zoom and the panel scale', async (t) => {
  // 1200 x 912: the page is zoomed 1.5; the settings panel is shown at 1.25
  const { page } = await open(t, { size: [1200, 912] });
  await openTab(page, 0);
  await page.waitForTimeout(300);
  const knob = page.locator('#set-game .rgb').first();
  const b = await knob.boundingBox();
  const x = b.x + b.width / 2;
  const y = b.y + b.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  // 0.5 -> 0.9: 0.4 of 150 px, times 1.5 and 1.25 on screen
  await page.mouse.move(x + 0.4 * 150 * 1.5 * 1.25, y, { steps: 5 });
  await page.mouse.up();
  const got = await page.evaluate(() => [$c('rg', $('set-game'))[0].v, App.gC('run', 'vol'), JSON.parse(localStorage.runConf).vol]);
  assert.ok(Math.abs(got[0] - 0.9) < 0.01, String(got));
  assert.deepStrictEqual(got.slice(1), [90, 90]);
  // values outside 0..1 are clamped
  assert.deepStrictEqual(await page.evaluate(() => [UI.Bar(100).set(1.7).v, UI.Bar(100).set(-2).v]), [1, 0]);
});

test('F5 cycles 1 -> 1.5 -> 2 -> 1 once per press; F3 persists dark mode, the switch does not', async (t) => {
  const { page, host } = await open(t, { storage: { lang: 'en-us', zoom: '1' } });
  const sizes = [];
  const want = [[1200, 912], [1600, 1216], [800, 608]];
  for (let i = 0; i < 3; i++) {
    await page.keyboard.down('F5');
    await page.keyboard.down('F5'); // auto-repeat
    await page.keyboard.up('F5');
    await until(() => String(host.state.size) === String(want[i]));
    await page.waitForTimeout(100);  // a second step from the auto-repeat would show by now
    sizes.push(host.state.size);
  }
  assert.deepStrictEqual(sizes, want);
  // Alt + F5 does nothing
  await page.keyboard.down('Alt');
  await page.keyboard.press('F5');
  await page.keyboard.up('Alt');
  await page.waitForTimeout(100);
  assert.deepStrictEqual(host.state.size, [800, 608]);

  await openTab(page, 1);
  await page.locator('#set-ui .sw', { hasText: 'Dark Mode' }).click();
  assert.deepStrictEqual(await page.evaluate(() => [doc.body.className, localStorage.theme ?? null]), ['dark', null]);
  await page.keyboard.press('F3');
  assert.deepStrictEqual(await page.evaluate(() => [doc.body.className, localStorage.theme]), ['', '']);
  await page.keyboard.press('F3');
  assert.deepStrictEqual(await page.evaluate(() => [doc.body.className, localStorage.theme, $c('sw', $('set-ui'))[1].v]), ['dark', 'dark', 1]);
  // F4 toggles fullscreen through the host
  await page.keyboard.press('F4');
  await until(() => host.state.fullscreen === true);
  assert.strictEqual(host.state.fullscreen, true);
});

test('key-binding field: names, ignored keys, stored and bound in the engine', async (t) => {
  const { page } = await open(t);
  await openTab(page, 2);
  const field = page.locator('.kb input').first(); // Left
  await field.click();
  const cases = [
    // key pressed, name shown afterwards (ignored keys leave the last one)
    ['KeyQ', 'Q'], ['Tab', 'Q'], ['Control', 'Q'], ['F3', 'Q'], ['F4', 'Q'], ['F5', 'Q'],
    ['ShiftRight', 'Shift'], ['Digit7', '7'], ['ArrowUp', 'ArrowUp'], ['Space', 'Space'], ['AltLeft', 'Alt'],
  ];
  for (const [key, name] of cases) {
    await page.keyboard.press(key);
    assert.strictEqual(await field.inputValue(), name, key);
  }
  await page.keyboard.press('KeyQ');
  const got = await page.evaluate(() => [JSON.parse(localStorage.keyConf).L, _C.kS.keyOf('L'), doc.activeElement.tagName, UI.menu.on]);
  assert.deepStrictEqual(got, [[81, 'Q'], 81, 'INPUT', true]);
  // Escape is not taken by the field: it closes the menu
  await page.keyboard.press('Escape');
  assert.strictEqual(await page.evaluate(() => [UI.menu.on, JSON.parse(localStorage.keyConf).L[1]].join()), 'false,Q');
});

test('keyboard handlers: presses, Ctrl, typing, focus loss, P with the menu open, wheel limits', async (t) => {
  const { page } = await open(t, {
    init: () => {
      // a stand-in for the game's Runner: pause counts, the step period
      self.$R = { run: 1, spd: 20, paused: 0, pause() { this.paused++; } };
    },
  });
  const flags = (code) => page.evaluate((c) => _C.kS.flags(c), code);
  await page.evaluate(() => { _C.kS.running = true; });
  await page.keyboard.down('Shift');
  assert.strictEqual(await page.evaluate(() => [$C.P('J'), $C.C('J')].join()), 'true,true');
  await page.evaluate(() => $C.kCA());
  await page.keyboard.down('Shift'); // auto-repeat
  assert.strictEqual(await flags(16), 4);
  await page.keyboard.up('Shift');
  assert.strictEqual(await flags(16), 2);
  // Ctrl + R: no press, the chord for the co-op shortcut, Ctrl held
  await page.keyboard.down('Control');
  await page.keyboard.press('KeyR');
  assert.strictEqual(await page.evaluate(() => [$C.P('r'), $C.CP('r'), $C.ctrl()].join()), 'false,true,true');
  await page.keyboard.up('Control');
  assert.strictEqual(await page.evaluate(() => $C.ctrl()), false);
  // focus loss releases held keys
  await page.keyboard.down('ArrowLeft');
  await page.evaluate(() => { $C.kCA(); dispatchEvent(new Event('blur')); });
  assert.strictEqual(await flags(37), 2);
  await page.keyboard.up('ArrowLeft');
  // typing in a field presses nothing, releasing there still counts
  await page.evaluate(() => { $C.kRA(); doc.body.ap(El('input', '', { id: 'tmp' })).focus(); });
  await page.keyboard.down('KeyZ');
  assert.strictEqual(await flags(90), 0);
  await page.keyboard.up('KeyZ');
  assert.strictEqual(await flags(90), 2);
  await page.evaluate(() => $('tmp').remove());
  // P toggles pause even with the menu open; Tab never moves the focus
  await page.keyboard.press('Escape');
  await page.keyboard.press('KeyP');
  await page.keyboard.press('Escape');
  await page.keyboard.press('KeyP');
  const tabStays = await page.evaluate(() => {
    const ev = new KeyboardEvent('keydown', { keyCode: 9, key: 'Tab', bubbles: true, cancelable: true });
    doc.body.dispatchEvent(ev);
    return ev.defaultPrevented;
  });
  assert.strictEqual(await page.evaluate(() => $R.paused), 2);
  assert.ok(tabStays);
  // Ctrl + wheel: toward the player slower, away faster, clamped at both ends
  const periods = [];
  await page.evaluate(() => { $R.spd = 40; });
  await page.mouse.move(400, 300);
  await page.keyboard.down('Control');
  for (const dy of [100, 100, -100, -100, -100, -100, -100]) {
    await page.mouse.wheel(0, dy);
    await page.waitForTimeout(30);
    periods.push(await page.evaluate(() => $R.spd));
  }
  await page.keyboard.up('Control');
  assert.deepStrictEqual(periods, [100, 100, 40, 20, 10, 5, 5]);
});

test('Ctrl + left click hands the point in game pixels to the Runner, also under page zoom', async (t) => {
  const { page } = await open(t, {
    size: [1200, 912],
    init: () => { self.$R = { run: 1, spd: 20, drags: [], dragPly(x, y) { this.drags.push([x, y]); } }; },
  });
  await page.keyboard.down('Control');
  await page.mouse.click(600 + 1.5 * 10, 456 - 1.5 * 4);
  await page.keyboard.up('Control');
  await page.mouse.click(600, 456); // without Ctrl: nothing
  await page.keyboard.press('Escape');
  await page.keyboard.down('Control');
  await page.mouse.click(600, 456); // the menu is in the way: nothing
  await page.keyboard.up('Control');
  assert.deepStrictEqual(await page.evaluate(() => $R.drags), [[410, 300]]);
});

test('screens: menu and every settings page, light and dark, both languages', async (t) => {
  const out = path.join(BUILD, 'screens');
  fs.mkdirSync(out, { recursive: true });
  for (const lang of ['en-us', 'zh-cn']) {
    for (const theme of ['', 'dark']) {
      const { page, errors } = await open(t, { storage: { lang, theme, username: 'Ann' } });
      const tag = `${lang}-${theme || 'light'}`;
      await page.keyboard.press('Escape');
      await page.waitForTimeout(300);
      await page.screenshot({ path: path.join(out, `menu-${tag}.png`) });
      for (let i = 0; i < 5; i++) {
        await openTab(page, i);
        await page.waitForTimeout(250);
        await page.screenshot({ path: path.join(out, `page${i}-${tag}.png`) });
        // nothing of a page sticks out sideways
        const over = await page.evaluate((k) => {
          const p = $c('setpage')[k];
          return p.scrollWidth - p.clientWidth;
        }, i);
        assert.ok(over <= 0, `${tag} page ${i} overflows by ${over}px`);
      }
      assert.deepStrictEqual(errors, [], tag);
    }
  }
});
