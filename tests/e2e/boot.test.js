'use strict';
// The page's start in Chromium against the stand-in host: the capability probe, the window
// set-up, loading the staged game files and their clean-up, and the page utilities' edge cases.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const { launch, servePage } = require('./lib/harness');
const { gameFolder, goodGame, GAME } = require('./lib/gamedata');

let browser;
test.before(async () => { browser = await launch(); });
test.after(async () => { await browser?.close(); });

async function until(cond, what, ms = 15000) {
  const end = Date.now() + ms;
  while (!(await cond())) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 25));
  }
}

// Boots the page on a game folder; each call has its own origin, so its own local storage.
async function boot(t, files, { scale, storage, init } = {}) {
  const dataDir = gameFolder(files);
  const host = await servePage({ dataDir, scale });
  const page = await browser.context.newPage();
  await page.setViewportSize({ width: 800, height: 608 });
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  if (storage) await page.addInitScript((s) => { for (const k in s) localStorage.setItem(k, s[k]); }, storage);
  if (init) await page.addInitScript(init);
  t.after(async () => {
    await page.close();
    host.close();
    fs.rmSync(dataDir, { recursive: true, force: true });
  });
  await page.goto(host.url);
  const ops = () => host.calls.map((c) => (c.op === 'hostInvoke' ? `hostInvoke ${c.args[0]}` : c.op));
  return { host, page, errors, ops };
}

// Everything the loading can still do has happened: the page is ready, the engine and audio
// are in (the game starts only then), and the atlas decode has had time to answer.
const settled = (page) => page.evaluate(async () => {
  await $RD;
  await Play.core;
  await new Promise((r) => Au.r$(r));
  await new Promise((r) => setTimeout(r, 300));
  // A game that loads starts running; give a slow machine a moment for it.
  for (let i = 0; i < 60 && Play.loaded && !(self.$R?.run > 0); i++) await new Promise((r) => setTimeout(r, 50));
});

test('a failed capability probe deletes the staged files, shows the error, closes, never shows', async (t) => {
  for (const name of ['WebGL2RenderingContext', 'indexedDB', 'AudioContext']) {
    const { host, ops, errors } = await boot(t, goodGame(), {
      init: `Object.defineProperty(window, ${JSON.stringify(name)}, { value: undefined, configurable: true })`,
    });
    await until(() => host.state.closed, `close without ${name}`);
    const seq = ops().filter((o) => ['hostInvoke f', 'hostInvoke e', 'windowClose', 'windowShow', 'windowSetInnerSize'].includes(o));
    assert.deepStrictEqual(seq, ['hostInvoke f', 'hostInvoke e', 'windowClose'], name);
    assert.strictEqual(host.state.visible, false, name);
    assert.deepStrictEqual(host.staged(), [], name);
    assert.strictEqual(host.state.title, '', name);
    // the probe's own throw is the only script error
    assert.deepStrictEqual(errors, ['0'], name);
  }
});

test('a good game: sized, centred, then shown; title; files staged, read and deleted once', async (t) => {
  const { host, page, ops, errors } = await boot(t, { ...goodGame(), icon: 'x', 'sound/jump.txt': 'hop' });
  await settled(page);
  const o = ops();
  assert.ok(o.indexOf('windowSetInnerSize') < o.indexOf('windowCenter') && o.indexOf('windowCenter') < o.indexOf('windowShow'), o.join());
  assert.deepStrictEqual(host.state.size, [800, 608]);
  assert.strictEqual(host.state.visible, true);
  assert.strictEqual(host.state.icon, `${host.dataDir}/icon`);
  assert.strictEqual(host.state.title, GAME.N);
  assert.strictEqual(o.filter((x) => x === 'hostInvoke f').length, 1);
  assert.deepStrictEqual(host.staged(), []);
  const got = await page.evaluate(async () => ({
    title: document.title, gid: GID, atlas: [Play.atlas.width, Play.atlas.height], uv: [...Play.uv],
    // a file beside the game, addressed the way sounds and fonts are
    sound: await (await fetch(CDN + 'sound%5Cjump.txt')).text(),
    boxes: $c('msg').length, loading: getComputedStyle($('loading')).display,
    about: $t('pre', $('set-about')).map((e) => e.className + ':' + e.textContent),
  }));
  assert.deepStrictEqual(got, {
    // the game runs: the loading screen is gone; the About block sits on the last settings page
    title: GAME.N, gid: GAME.id, atlas: [4, 2], uv: [1, 2, 65535], sound: 'hop', boxes: 0, loading: 'none',
    about: ['about:' + GAME.i],
  });
  // The engine loaded the bytes; the page holds only the members it reads.
  assert.deepStrictEqual(await page.evaluate(() => [Play.about.textContent, Play.doc]),
    [GAME.i, { N: GAME.N, id: GAME.id, i: GAME.i, _f: GAME._f }]);
  assert.deepStrictEqual(errors, []);
});

test('the members the page reads come as the document has them', async (t) => {
  const cases = [
    // members over GAME; then title, GID, about text, font table, message boxes
    // a lone surrogate (escaped in the text: the engine reads it from a second copy), a number id
    [{ N: 'a\ud800b', id: 7, i: '\ud83d\ude00 é\n', _f: ['0-Ztr Pixel-2', '3-x-y-1'] },
      'a\ud800b', 7, '\ud83d\ude00 é\n', [['Ztr Pixel', 'x-y'], { 'Ztr Pixel': 2, 'x-y': 1 }], []],
    // a document the engine's model refuses: the title is set all the same, then message 74
    [{ N: 12.5, id: 'g', i: null }, '12.5', 'g', '', [[], {}], ['Failed to load resources.OK']],
  ];
  for (const [members, title, gid, about, fonts, boxes] of cases) {
    const game = JSON.stringify({ ...GAME, ...members });
    const { host, page, errors } = await boot(t, { ...goodGame(), game });
    await settled(page);
    const got = await page.evaluate(() => ({
      gid: GID, about: Play.about.textContent, fonts: [Res.fT.filter((x) => x !== undefined), Res.fN],
      boxes: $c('msg').map((m) => m.textContent),
    }));
    const name = game.slice(0, 80);
    assert.deepStrictEqual([host.state.title, got.gid, got.about, got.fonts, got.boxes], [title, gid, about, fonts, boxes], name);
    assert.deepStrictEqual(errors, [], name);
  }
});

test('load failures: message 74 at most once, staged files deleted anyway', async (t) => {
  const { game, texture, uv } = goodGame();
  const cases = [
    // name, files, message boxes, title set
    ['texture missing', { game, uv }, 1, true],
    ['atlas undecodable and UvTable of odd length', { game, texture: 'not an image', uv: Buffer.from([1, 2, 3]) }, 1, true],
    ['all three missing', {}, 1, false],
    ['game not JSON', { game: '{"id": "g", ', texture, uv }, 0, false],
    ['game JSON but not a document', { game: 'null', texture, uv }, 0, false],
  ];
  for (const [name, files, boxes, titled] of cases) {
    const { host, page, ops, errors } = await boot(t, files);
    await until(() => ops().includes('hostInvoke f'), `f in ${name}`);
    await settled(page);
    const shown = await page.evaluate(() => ({
      texts: $c('msg').map((m) => m.textContent), loading: getComputedStyle($('loading')).display,
    }));
    assert.deepStrictEqual(shown.texts, Array(boxes).fill('Failed to load resources.OK'), name);
    assert.strictEqual(shown.loading, 'block', name);
    assert.strictEqual(ops().filter((x) => x === 'hostInvoke f').length, 1, name);
    assert.deepStrictEqual(host.staged(), [], name);
    assert.strictEqual(host.state.title, titled ? GAME.N : '', name);
    assert.deepStrictEqual(errors, [], name);
  }
});

test('first sizing by display scale and stored zoom', async (t) => {
  const cases = [
    // display scale, stored zoom, inner size, smooth, stored zoom after
    [1.5, null, [800, 608], 1, '1'],
    [1.75, null, [1600, 1216], 0, '2'],
    [1, null, [800, 608], 1, '1'],
    [2, '1.5', [1200, 912], 1, '1.5'],
    [2, 'junk', [1600, 1216], 0, '2'],
  ];
  for (const [scale, zoom, size, smooth, after] of cases) {
    const { host, page } = await boot(t, goodGame(), { scale, storage: zoom ? { zoom } : undefined });
    await until(() => host.state.visible, 'windowShow');
    const name = `scale ${scale}, zoom ${zoom}`;
    assert.deepStrictEqual(host.state.size, size, name);
    const got = await page.evaluate(() => [App.gC('run', 'smooth'), localStorage.getItem('zoom'), App._sc]);
    assert.deepStrictEqual(got, [smooth, after, Number(after)], name);
    if (!smooth) assert.strictEqual(await page.evaluate(() => JSON.parse(localStorage.runConf).smooth), 0);
  }
});

test('page utilities in the browser, the seeded draw through the engine', async (t) => {
  const { page, errors } = await boot(t, goodGame());
  await settled(page);
  const cases = [
    ['(_C.rS.seed = 7, [Math.rand(3, 3), _C.rS.seed])', [3, 7]],
    ['(_C.rS.seed = 0, [Math.rand(0, 1), _C.rS.seed])', [49297 / 2 ** 32, 49297]],
    ['(_C.rS.seed = 0, Math.rand(0, 1), [Math.rand(10, 20), _C.rS.seed])', [10 + (((49297 * 9301 + 49297) % 2 ** 32) / 2 ** 32) * 10, (49297 * 9301 + 49297) % 2 ** 32]],
    ['[Math.dir(-1, 0), Math.dir(0, -1), Math.dir(1, 0), Math.dir(0, 0)]', [180, 90, 0, 0]],
    ['[Date.cT(90061), Date.cM(3600)]', ['25:01:01', '60:00']],
    ['($S.set("t", true), $S.get("t"))', 1],
    ['[App.cV("0.2.0", "0.1.9"), App.cV("0.1.0", "0.1.0"), App.cV("0.1.0", "0.2.0"), App.cV("1.0", "0.9.9"), App.cV("0.1.1", "0.1")]', [2, 0, 0, 3, 1]],
    ['(localStorage.setItem("version", "0.3.0"), [App.cV("0.3.1"), App.cV("0.2.9")])', [1, 0]],
    ['[_lang, i18n(98), i18n(99), i18n(117), i18n(0, 1)]', ['en-us', '动作组', '创建物体', '，请检查是否存在死循环', 'Yes']],
    ['Array.from({ length: 200 }, () => $M.lid()).every((s) => /^_[0-9a-zA-Z()]{9}$/.test(s))', true],
    ['Object.isFrozen(Math) && Math.rA * 1 === 9301 && Math.rB === 49297 && Math.rC === 2 ** 32', true],
    // "#" in the markup would end the data URL unless escaped
    ['$M.html2img(\'<p style="color:#f00;background:#0f0">x</p>\', 8, 6).then((i) => [i.width, i.height, i.complete])', [8, 6, true]],
    ['[0, 1, 2].map(() => Math.randS()).every((s) => Number.isInteger(s) && s >= 0 && s < 2 ** 32)', true],
  ];
  for (const [expr, want] of cases) assert.deepStrictEqual(await page.evaluate(expr), want, expr);
  assert.deepStrictEqual(errors, []);
});

test('window scale and close hooks', async (t) => {
  const { host, page } = await boot(t, goodGame());
  await until(() => host.state.visible, 'windowShow');
  await page.evaluate(() => HostBridge.windowSetFullscreen(true));
  await page.evaluate(() => App.setWinSc(1.5));
  await until(() => host.state.size[0] === 1200, 'resize');
  assert.deepStrictEqual(host.state.size, [1200, 912]);
  assert.strictEqual(host.state.fullscreen, false);
  assert.deepStrictEqual(await page.evaluate(() => [App._sc, localStorage.getItem('zoom')]), [1.5, '1.5']);

  const closed = (hooks) => page.evaluate(async (h) => {
    Ipc.bC.length = 0;
    for (const ok of h) Ipc.bC.push(() => (ok ? Promise.resolve() : Promise.reject(new Error('refused'))));
    return HostBridge.requestClose();
  }, hooks);
  assert.strictEqual(await closed([true, false]), false);
  assert.strictEqual(host.state.closed, false);
  assert.strictEqual(await closed([true, true]), true);
  assert.strictEqual(host.state.closed, true);
});

test('the name dialog stores the trimmed name and refuses an empty one', async (t) => {
  const { page } = await boot(t, goodGame(), { storage: { lang: 'zh-cn' } });
  await settled(page);
  await page.evaluate(() => U$.setUsername(() => { window.named = U$.getUsername(); }));
  const box = page.locator('.msg');
  assert.strictEqual(await box.locator('p').textContent(), '请设置您的玩家名称：');
  assert.strictEqual(await box.locator('input').inputValue(), 'Anonymous');
  await box.locator('input').fill('   ');
  await box.locator('button').click({ force: true });
  assert.strictEqual(await box.count(), 1);
  await box.locator('input').fill('  Ann  ');
  await box.locator('input').press('Enter');
  // the box leaves after its 400 ms closing animation (later on a busy machine with a game running)
  await box.waitFor({ state: 'detached', timeout: 5000 });
  assert.strictEqual(await box.count(), 0);
  assert.deepStrictEqual(await page.evaluate(() => [window.named, localStorage.getItem('username')]), ['Ann', 'Ann']);
});
