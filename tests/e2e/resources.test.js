'use strict';
// Resources and audio in Chromium against the stand-in host: the gain graph, effects and their
// de-duplication and stop margins, music fades, fonts, and the loading count from the engine's
// preparation up to the full bar. Audio timing is read from the audio context's own clock.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { launch, servePage, ROOT, BUILD } = require('./lib/harness');
const { gameFolder, goodGame, GAME, png } = require('./lib/gamedata');

let browser;
test.before(async () => { browser = await launch(); });
test.after(async () => { await browser?.close(); });

// A mono 16-bit WAV of a quiet tone, `seconds` long.
function wav(seconds, rate = 8000) {
  const n = Math.round(seconds * rate);
  const b = Buffer.alloc(44 + 2 * n);
  b.write('RIFF', 0); b.writeUInt32LE(36 + 2 * n, 4); b.write('WAVEfmt ', 8);
  b.writeUInt32LE(16, 16); b.writeUInt16LE(1, 20); b.writeUInt16LE(1, 22);
  b.writeUInt32LE(rate, 24); b.writeUInt32LE(2 * rate, 28); b.writeUInt16LE(2, 32); b.writeUInt16LE(16, 34);
  b.write('data', 36); b.writeUInt32LE(2 * n, 40);
  for (let k = 0; k < n; k++) b.writeInt16LE(Math.round(2000 * Math.sin(k / 10)), 44 + 2 * k);
  return b;
}

// Boots the page on a game folder (its files, or the path of a folder to take over); `requests`
// lists every URL the page asked for.
async function boot(t, files, init) {
  const dataDir = typeof files === 'string' ? files : gameFolder(files);
  const host = await servePage({ dataDir });
  const page = await browser.context.newPage();
  await page.setViewportSize({ width: 800, height: 608 });
  if (init) await page.addInitScript(init);
  const errors = [];
  const requests = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('request', (r) => requests.push(decodeURIComponent(r.url())));
  let open = true;
  const close = async () => {
    if (!open) return;
    open = false;
    await page.close();
    host.close();
    fs.rmSync(dataDir, { recursive: true, force: true });
  };
  t.after(close);
  await page.goto(host.url);
  await page.waitForFunction(() => typeof Au !== 'undefined' && !!Au.ctx && !!Play.loaded, null, { timeout: 15000, polling: 50 })
    .catch(async (e) => {
      const state = await page.evaluate(() => [typeof Au, !!Au.ctx, Au.ctx?.state, !!Play.loaded, !!Play.core, typeof GID, $c('msg').length]);
      throw new Error(`${e.message} ${JSON.stringify(state)} ${errors.join('; ')}`);
    });
  return { host, page, errors, requests, close };
}

// In the page: waits until the audio clock has reached `t` seconds.
const CLOCK = `window.clock = (t) => new Promise((r) => { const w = () => (Au.ctx.currentTime >= t ? r() : setTimeout(w, 4)); w(); });`;

const game = (over, more = {}) => ({ ...goodGame(), game: { ...GAME, ...over }, ...more });

test('gain graph: global volume and balance', async (t) => {
  const { page, errors } = await boot(t, goodGame());
  const got = await page.evaluate(() => {
    const g = () => [Au.gain.gain.value, Au.bG.gain.value, Au.sG.gain.value];
    const out = { start: g(), state: Au.ctx.state !== 'closed' };
    Au.setVol(50); Au.setBgmVol(150); out.a = g();
    Au.setBgmVol(100); out.b = g();
    Au.setVol(0); Au.setBgmVol(50); out.c = g();
    Au.setVol(100); Au.setBgmVol(200); out.d = g();
    Au.setBgmVol(0); out.e = g();
    return out;
  });
  const f = Math.fround;
  const h = f(2 ** 0.5 - 1);
  // the stored defaults: volume 50, balance 100
  assert.deepStrictEqual(got.start, [h, 1, 1]);
  assert.deepStrictEqual(got.a, [h, 1, h]);
  assert.deepStrictEqual(got.b, [h, 1, 1]);
  assert.deepStrictEqual(got.c, [0, h, 1]);
  assert.deepStrictEqual(got.d, [1, 1, 0]);
  assert.deepStrictEqual(got.e, [1, 0, 1]);
  assert.deepStrictEqual(errors, []);
});

// A game that loads starts 200 ms later (its start stops every effect and hides the loading
// screen); tests that look at effects or the bar afterwards wait for it first.
const started = (page) => page.waitForFunction(() => self.$R?.run > 0, null, { timeout: 5000 }).catch(() => {});

test('effects: one start per rate within 30 ms; stop and clear margins', async (t) => {
  const { page, errors } = await boot(t, game({ _m: { jp: 'long.wav', st: 'short.wav' } },
    { 'sound/long.wav': wav(2), 'sound/short.wav': wav(0.2) }));
  await page.waitForFunction(() => Res.snd.jp && Res.snd.st, null, { timeout: 10000 });
  await started(page);
  await page.evaluate(CLOCK);
  const got = await page.evaluate(async () => {
    // counts stop() on a source
    const spy = (s) => { if (s) { s.stops = 0; const f = s.stop.bind(s); s.stop = (...a) => { s.stops++; f(...a); }; } return s; };
    const out = {};
    const a = spy(Au.play('jp', 1));
    const b = Au.play('jp', 1);
    const c = spy(Au.play('jp', 2));
    const d = Au.play('jp'); // no rate is rate 1
    out.dedup = [!!a, !!b, !!c, !!d, Au.play('nothing') === undefined];
    // right after the start, clear stops the long sound at both rates
    Au.clear();
    out.clearAtStart = [a.stops, c.stops];
    await clock(a.context.currentTime + 0.04);
    const e = spy(Au.play('jp', 1));
    out.after30ms = !!e;
    // 0.3 s left: clear (0.5 s margin) keeps it, stop (0.2 s margin) ends it
    await clock(Res.snd.jp.rec[1].t + 1.7);
    Au.clear();
    out.clearNearEnd = e.stops;
    Au.stop('jp');
    out.stopNearEnd = e.stops;
    // a sound that has ended is left alone; an unknown id does nothing
    const s = spy(Au.play('st', 1.5, 40));
    await clock(Res.snd.st.rec[1.5].t + 0.2 / 1.5 + 0.05);
    Au.stop('st');
    Au.stop('nothing');
    out.ended = s.stops;
    Au.enable = false;
    out.disabled = Au.play('st', 3) === undefined;
    Au.enable = true;
    return out;
  });
  assert.deepStrictEqual(got, {
    dedup: [true, false, true, false, true], clearAtStart: [1, 1], after30ms: true,
    clearNearEnd: 0, stopNearEnd: 1, ended: 0, disabled: true,
  });
  assert.deepStrictEqual(errors, []);
});

test('music: fO(1) holds 1 s, fades for 0.5 s and pauses; fI before the pause cancels it', async (t) => {
  const { page, errors } = await boot(t, game({}, { 'music/tune.wav': wav(4) }));
  await page.evaluate(CLOCK);
  const got = await page.evaluate(async () => {
    const m = new Au.Bgm();
    m.url = CDN + 'music%5Ctune.wav';
    m.loop = true;
    m.vol = 80;
    await m.play();
    const v = () => Math.round(m.gain.gain.value * 100) / 100;
    const out = { vol: [m.vol, v(), m.state, m.loop] };
    let t0 = Au.ctx.currentTime;
    m.fO(1);
    await clock(t0 + 0.9);
    out.held = [v(), m.state, m.fD];
    await clock(t0 + 1.25);
    out.mid = v() > 0.2 && v() < 0.6;
    await clock(t0 + 1.7);
    out.paused = [v(), m.state];
    // fade out again and fade in before the pause is due
    m.fI();
    await clock(Au.ctx.currentTime + 0.6);
    out.back = [v(), m.state, m.fD];
    t0 = Au.ctx.currentTime;
    m.fO(1);
    await clock(t0 + 0.5);
    m.fI();
    await clock(t0 + 2);
    out.cancelled = [v(), m.state, m.fD];
    out.len = Math.round(m.len);
    m.destroy();
    out.destroyed = [m.state, m.time];
    return out;
  });
  assert.deepStrictEqual(got, {
    vol: [80, 0.8, 1, true], held: [0.8, 1, true], mid: true, paused: [0, 2], back: [0.8, 1, false],
    cancelled: [0.8, 1, false], len: 4, destroyed: [0, 0],
  });
  assert.deepStrictEqual(errors, []);
});

test('fonts: files name + k, bold and italic by bit, counted once; a missing file rejects', async (t) => {
  const ttf = (n) => fs.readFileSync(`/usr/share/fonts/truetype/dejavu/${n}.ttf`);
  const { page, errors, requests } = await boot(t, game({}, {
    'font/Tf0': ttf('DejaVuSans'), 'font/Tf1': ttf('DejaVuSans-Bold'), 'font/Tf2': ttf('DejaVuSans-Oblique'),
    'font/Tf3': ttf('DejaVuSans-BoldOblique'), 'font/Half0': ttf('DejaVuSans'),
  }));
  await page.evaluate(() => Play.loaded);
  // the game names no fonts: none was requested while loading
  assert.deepStrictEqual(requests.filter((u) => u.includes('font\\')), []);
  const got = await page.evaluate(async () => {
    Res.setFonts(['0-Tf-4', '1-Half-2']);
    const before = Res.loadNow;
    const name = await Res.loadFont('Tf');
    const faces = [...document.fonts].filter((f) => f.family.replace(/"/g, '') === 'Tf')
      .map((f) => `${f.weight} ${f.style} ${f.status}`).sort();
    const again = await Res.loadFont('Tf');
    const half = await Res.loadFont('Half').then(() => 'loaded', (e) => e.message);
    return { name, again, faces, counted: Res.loadNow - before, known: Res.font.Tf, half,
      halfKnown: 'Half' in Res.font, usable: document.fonts.check("bold 16px 'Tf'") };
  });
  assert.strictEqual(got.name, 'Tf');
  assert.strictEqual(got.again, 'Tf');
  assert.deepStrictEqual(got.faces, ['bold italic loaded', 'bold normal loaded', 'normal italic loaded', 'normal normal loaded']);
  assert.strictEqual(got.counted, 2);
  assert.strictEqual(got.known, 'Tf');
  assert.match(got.half, /font "Half"/);
  assert.strictEqual(got.halfKnown, false);
  assert.strictEqual(got.usable, true);
  assert.deepStrictEqual(requests.filter((u) => u.includes('font\\')).map((u) => u.split('font\\')[1]).sort(),
    ['Half0', 'Half1', 'Tf0', 'Tf1', 'Tf2', 'Tf3']);
  assert.deepStrictEqual(errors, []);
});

// A game with a picture and a gradient background, two music files and two sounds.
const fullGame = () => game({
  _s: { blk: { _: 0 }, hills: { _: 1, w: 4, h: 2 } },
  _o: [{ ind: 4, spr: 'blk' }],
  R: [
    { id: 0, type: 0, w: 800, h: 608, obj: '', bgm: {}, bg: { m: 4, g: '90:ff0000 1,0000ff 0' } },
    { id: 1, type: 0, w: 800, h: 608, obj: '', bgm: {}, bg: { m: 0, id: 'hills' } },
  ],
  _b: [{ i: 1, d: 'a.wav' }, { i: 2, d: 'b.wav' }],
  _m: { jp: 'jump.wav', dth: 'death.wav' },
}, { 'sound/jump.wav': wav(0.1), 'sound/death.wav': wav(0.1), 'music/a.wav': wav(0.5), 'music/b.wav': wav(0.5) });

test('loading: the bar reaches 100 % exactly at the last resource and the count completes once', async (t) => {
  // every width the fill takes, from the page's first script on
  const watch = () => document.addEventListener('DOMContentLoaded', () => {
    window.widths = [];
    const p = document.getElementById('loadp');
    new MutationObserver(() => window.widths.push(p.style.width)).observe(p, { attributes: true });
  });
  const { page, errors } = await boot(t, fullGame(), watch);
  const got = await page.evaluate(async () => {
    await Play.loaded;
    await new Promise((r) => setTimeout(r, 100));
    return { now: Res.loadNow, total: Res.lM, width: $('loadp').style.width, widths: window.widths,
      sounds: Object.keys(Res.snd).sort(), boxes: $c('msg').length, loading: getComputedStyle($('loading')).display };
  });
  // hills, the gradient, two music files, two sounds, the atlas and the coordinate table
  assert.strictEqual(got.now, 8);
  assert.strictEqual(got.total, Infinity);
  assert.strictEqual(got.width, '100%');
  // the fill only grows, and is full only once the last resource is in
  const pct = got.widths.filter((w) => w !== '').map(parseFloat);
  assert.ok(pct.length >= 3, got.widths.join());
  assert.deepStrictEqual([...pct].sort((a, b) => a - b), pct);
  assert.strictEqual(pct.indexOf(100), pct.length - 1, got.widths.join());
  assert.deepStrictEqual(got.sounds, ['dth', 'jp']);
  assert.deepStrictEqual([got.boxes, got.loading], [0, 'block']);
  assert.deepStrictEqual(errors, []);
});

test('the demo game loads its sounds, music, font and pictures up to a full bar', async (t) => {
  const dir = fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'ztr-demo-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  execFileSync(path.join(BUILD, 'ztr'), ['pack', path.join(ROOT, 'demo'), path.join(dir, 'data')]);
  const { page, errors, requests, close } = await boot(t, path.join(dir, 'data'));
  const got = await page.evaluate(async () => {
    await Play.loaded;
    const faces = [...document.fonts].filter((f) => f.family.replace(/"/g, '') === 'ZtrPixel')
      .map((f) => `${f.weight} ${f.status}`).sort();
    return { width: $('loadp').style.width, sounds: Object.keys(Res.snd).sort(), boxes: $c('msg').length, now: Res.loadNow,
      font: Res.font.ZtrPixel, faces, usable: document.fonts.check("16px 'ZtrPixel'") };
  });
  assert.deepStrictEqual([got.width, got.sounds, got.boxes], ['100%', ['dth', 'jp', 'st', 'wj'], 0]);
  // the demo's own pixel font, regular and bold, installed by the page before the bar filled
  assert.deepStrictEqual([got.font, got.faces, got.usable], ['ZtrPixel', ['bold loaded', 'normal loaded'], true]);
  assert.deepStrictEqual(requests.filter((u) => u.includes('font\\')).map((u) => u.split('font\\')[1]).sort(),
    ['ZtrPixel0', 'ZtrPixel1']);
  // sprites, two music files, four sounds, the atlas and the coordinate table at least
  assert.ok(got.now >= 8, String(got.now));
  // music is addressed, not fetched, while loading
  assert.deepStrictEqual(requests.filter((u) => u.includes('music\\')), []);
  assert.deepStrictEqual(errors, []);
  await close();

  // without one of its sound files, or its bold font file: message 74 once, and the game never starts
  for (const gone of ['sound/jump.wav', 'font/ZtrPixel1']) {
    execFileSync(path.join(BUILD, 'ztr'), ['pack', path.join(ROOT, 'demo'), path.join(dir, 'data')]);
    fs.rmSync(path.join(dir, 'data', gone));
    const broken = await boot(t, path.join(dir, 'data'));
    const shown = await broken.page.evaluate(async () => {
      let done = false;
      Play.loaded.then(() => { done = true; });
      await new Promise((r) => setTimeout(r, 1500));
      return { done, texts: $c('msg').map((m) => m.textContent), width: $('loadp').style.width };
    });
    assert.strictEqual(shown.done, false, gone);
    assert.deepStrictEqual(shown.texts, ['Failed to load resources.OK'], gone);
    assert.notStrictEqual(shown.width, '100%', gone);
    await broken.close();
  }
});

test('loading failures: a missing sound, sprite record or undecodable sound shows message 74 once, never completes', async (t) => {
  const cases = [
    // name, game fields, more files
    ['two missing sounds', { _m: { jp: 'gone.wav', dth: 'gone2.wav' } }, {}],
    ['sound that does not decode', { _m: { jp: 'bad.wav' } }, { 'sound/bad.wav': 'not audio' }],
    ['missing sprite record', { R: [{ id: 0, type: 0, w: 800, h: 608, obj: '', bgm: {}, bg: { m: 0, id: 'nothing' } }] }, {}],
  ];
  for (const [name, over, files] of cases) {
    const { page, errors, close } = await boot(t, game(over, files));
    const got = await page.evaluate(async () => {
      let done = false;
      Play.loaded.then(() => { done = true; });
      await new Promise((r) => setTimeout(r, 1500));
      return { done, texts: $c('msg').map((m) => m.textContent), loading: getComputedStyle($('loading')).display };
    });
    assert.deepStrictEqual(got, { done: false, texts: ['Failed to load resources.OK'], loading: 'block' }, name);
    assert.deepStrictEqual(errors, [], name);
    await close();
  }
});

test('loading bar looks right', async (t) => {
  const { page } = await boot(t, fullGame());
  await started(page);
  await page.evaluate(async () => {
    await Play.loaded;
    Res.reset();
    // the screen was hidden by the game's start: let it show before the fill can animate
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    Res.lM = 8;
    for (let k = 0; k < 5; k++) Res.push();
    await new Promise((r) => $('loadp').addEventListener('transitionend', r, { once: true }));
  });
  const shot = await page.locator('#screen').screenshot();
  if (process.env.ZTR_SHOTS) fs.writeFileSync(`${process.env.ZTR_SHOTS}/loading.png`, shot);
  const box = await page.evaluate(() => {
    const r = (id) => { const b = $(id).getBoundingClientRect(); return [Math.round(b.width), Math.round(b.height)]; };
    return { bar: r('loadbar'), fill: r('loadp'), text: $('lding').textContent };
  });
  assert.deepStrictEqual(box.bar, [320, 32]);
  assert.strictEqual(box.fill[0], Math.round(312 * 5 / 8));
  assert.strictEqual(box.text, 'LOADING.');
});
