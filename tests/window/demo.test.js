'use strict';
// The packed and sealed demo game in the real window with the real page (a test build of the
// host, driven by WebKitWebDriver): it loads its sprites, sounds, music and its own font up to a
// full bar and starts; Shift on the title starts a new game, which the meadow's input script plays
// to its warp; without one of its sound files it shows message 74 once and never starts.
// Screenshots go to build/test-logs/.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync, execFileSync } = require('node:child_process');
const { useXvfb, waitFor } = require('./lib/screen');
const { ROOT, LOGS, demoApp, drive } = require('./lib/demo');

const screen = useXvfb(test);

// An area of the room (w by h at x, y in room pixels) in a screenshot, as ImageMagick reads
// it: the window is centred on the screen.
const area = (file, w, h, x, y) => {
  const [W, H] = execFileSync('identify', ['-format', '%w %h', file]).toString().split(' ').map(Number);
  return `${file}[${w}x${h}+${x + (W - 800) / 2}+${y + (H - 608) / 2}]`;
};

// Number of pixels that differ by more than a few percent between the same area of two screenshots.
const changed = (first, second, w, h, x, y) => Number(spawnSync('compare', ['-metric', 'AE', '-fuzz', '6%',
  area(first, w, h, x, y), area(second, w, h, x, y), 'null:']).stderr.toString().split(' ')[0]);

// Number of the screenshot's (or area's) pixels within a few percent of `colour`.
const count = (file, colour) => Math.round(Number(execFileSync('convert', [file, '-fuzz', '6%', '-fill', 'black', '+opaque', colour,
  '-fill', 'white', '-opaque', colour, '-colorspace', 'gray', '-format', '%[fx:mean*w*h]', 'info:']).toString()));

// Number of the screenshot's (or area's) pixels whose red is above 88 %.
const red = (file) => Math.round(Number(execFileSync('convert', [file, '-channel', 'R', '-separate', '+channel', '-threshold', '88%',
  '-format', '%[fx:mean*w*h]', 'info:']).toString()));

// Mean of one channel ('R', 'G' or 'B', 0 to 1) over the screenshot (or area).
const mean = (file, channel) => Number(execFileSync('convert', [file, '-channel', channel, '-separate', '+channel',
  '-format', '%[fx:mean]', 'info:']).toString());

// Share of the screenshot's pixels within a few percent of `colour`.
const share = (file, colour) => Number(execFileSync('convert', [file, '-fuzz', '6%', '-fill', 'black', '+opaque', colour,
  '-fill', 'white', '-opaque', colour, '-colorspace', 'gray', '-format', '%[fx:mean]', 'info:']).toString());

test('the sealed demo loads every resource, its own font included, to a full bar and starts', async (t) => {
  const { run, shot, key } = await drive(t, demoApp(screen), screen);
  const got = await run(`const done = arguments[arguments.length - 1];
    const wait = () => (typeof Play !== 'undefined' && Play.loaded ? Play.loaded.then(() => setTimeout(() => done({
      now: Res.loadNow, width: $('loadp').style.width, boxes: $c('msg').length,
      sounds: Object.keys(Res.snd).sort(), font: Res.font.ZtrPixel,
      faces: [...document.fonts].filter((f) => f.family.replace(/"/g, '') === 'ZtrPixel').map((f) => f.weight + ' ' + f.status).sort(),
    }), 500)) : setTimeout(wait, 50));
    wait();`);
  assert.strictEqual(got.width, '100%');
  assert.strictEqual(got.boxes, 0);
  assert.deepStrictEqual(got.sounds, ['dth', 'jp', 'st', 'wj']);
  assert.deepStrictEqual([got.font, got.faces], ['ZtrPixel', ['bold loaded', 'normal loaded']]);
  // sprites, texts, the title's gradient, two music files, four sounds, the font, atlas and uv
  assert.ok(got.now >= 10, String(got.now));
  // the title room is on screen: its yellow title, drawn by the packer in the demo's font
  await waitFor('the title on screen', () => share(shot('demo-title.png'), '#ffe14a') > 0.01, 60000);
  // Its lantern glides along the grass on a timeline and lights each flower it touches (the
  // lit frame's petals are #9fe8ff, 16 pixels a flower): few or none are lit at first, then all
  // four, about 13 seconds into the room.
  const before = count(shot('demo-lantern-before.png'), '#9fe8ff');
  let after = 0;
  await waitFor('the four flowers lit', () => (after = count(shot('demo-lantern-after.png'), '#9fe8ff')) >= 64, 60000);
  assert.ok(before < after, `lit petal pixels: ${before} at first, ${after} later`);

  // The built-in kinds of the title room (areas in room pixels). The ring of eight flowers at
  // the top left (16 pink petal pixels a flower) turns: the area changes between two shots.
  const ringShot = shot('demo-title-kinds.png');
  assert.ok(count(area(ringShot, 160, 160, 16, 4), '#ff7ab8') >= 100, 'the ring of flowers');
  await waitFor('the ring to turn', () => changed(ringShot, shot('demo-ring.png'), 160, 160, 16, 4) > 100, 60000);
  // The laser's beam (a light core in a red glow) runs from the emitter down to the block
  // below it (y 46 to 128) while it is on, and is gone while it is off; the sky behind it is
  // darker in red than the beam there.
  const beam = () => red(area(shot('demo-laser.png'), 12, 80, 746, 46));
  await waitFor('the laser on', () => beam() >= 240, 60000);
  await waitFor('the laser off', () => beam() === 0, 60000);
  // The clock's white digits (minutes and seconds) tick on; the bar below has a white border.
  const clockShot = shot('demo-clock.png');
  assert.ok(count(area(clockShot, 160, 40, 320, 24), '#ffffff') >= 100, 'the clock\'s digits');
  assert.ok(count(area(clockShot, 176, 24, 312, 72), '#ffffff') >= 300, 'the bar\'s border');
  await waitFor('the clock to tick', () => changed(clockShot, shot('demo-clock-2.png'), 160, 40, 320, 24) > 20, 60000);
  await waitFor('the bar to fill', () => changed(clockShot, shot('demo-bar.png'), 156, 8, 322, 80) > 200, 60000);
  // The text box types its page: its panel shows the page's start, then the whole page.
  const page = () => run(`const done = arguments[arguments.length - 1];
    const p = $R.sf.gp.find((e) => e && e.style.display !== 'none' && e.textContent);
    done(p ? p.textContent : '');`);
  const pages = ['Welcome to the ZTR demo!', 'Hold Z to light up the block.', 'Press Shift to begin.'];
  await waitFor('part of a page typed', async () => { const t = await page(); return t && pages.some((p) => p.startsWith(t) && p !== t); }, 60000);
  await waitFor('a whole page typed', async () => pages.includes(await page()), 60000);
  // Holding Z grows the block below the text (32 pixels wide, 45 held) and turns it gold: the
  // blue of its middle falls by far; letting go brings it back.
  const blockUp = shot('demo-block-up.png');
  await key('keyDown', 'z');
  const held = await waitFor('the block held', () => {
    const f = shot('demo-block-held.png');
    return changed(blockUp, f, 64, 48, 340, 448) > 800 && f;
  }, 60000);
  const blue = (f) => mean(area(f, 24, 24, 360, 460), 'B');
  assert.ok(blue(held) < 0.6 * blue(blockUp), `the block's blue: ${blue(blockUp)} let go, ${blue(held)} held`);
  await key('keyUp', 'z');
  await waitFor('the block let go', () => changed(blockUp, shot('demo-block-after.png'), 64, 48, 340, 448) < 20, 60000);

  // The motion room (room 4): its gliders, path platform, chaser and spinner move on their own,
  // so two screenshots a second apart differ where they are, and only a little elsewhere.
  await run(`const done = arguments[arguments.length - 1]; $R.roomTo(4, 0, 0); setTimeout(done, 1500);`);
  const first = shot('demo-motion-1.png');
  await new Promise((resolve) => setTimeout(resolve, 1000));
  const second = shot('demo-motion-2.png');
  // The gliders' lane (x 200 to 520, the eight rows), the area of the platform, chaser and the
  // bobbing, jittering, spinning and pulsing blocks, and the sky at the top right, which stays.
  const gliders = changed(first, second, 320, 272, 200, 40);
  const lower = changed(first, second, 500, 160, 60, 340);
  const still = changed(first, second, 200, 120, 560, 40);
  assert.ok(gliders > 500, `gliders' lane: ${gliders} pixels changed`);
  assert.ok(lower > 200, `platform, chaser and blocks: ${lower} pixels changed`);
  assert.ok(still < 200, `a still corner: ${still} pixels changed`);
});

// Where the player stands in a screenshot, in window pixels: the middle of its shirt (#3a6fd8,
// a colour nothing else in the demo's rooms wears), or null when fewer than 20 of its pixels show.
const player = (file) => {
  const [n, box] = execFileSync('convert', [file, '-fuzz', '4%', '-fill', 'black', '+opaque', '#3a6fd8',
    '-fill', 'white', '-opaque', '#3a6fd8', '-format', '%[fx:mean*w*h] %@', 'info:'], { stdio: ['ignore', 'pipe', 'ignore'] })
    .toString().split(' ');
  if (Number(n) < 20) return null;
  const [W, H] = execFileSync('identify', ['-format', '%w %h', file]).toString().split(' ').map(Number);
  const [, w, h, x, y] = box.match(/(\d+)x(\d+)\+(\d+)\+(\d+)/).map(Number);
  return { x: x + w / 2 - (W - 800) / 2, y: y + h / 2 - (H - 608) / 2 };
};

test('the sealed demo plays: Shift on the title starts the meadow, whose input walks the player to its warp', async (t) => {
  const { run, shot, key } = await drive(t, demoApp(screen), screen);
  // The room index and the transition's countdown (-1 without one), as the page's facade reads them.
  const state = async () => {
    const s = await run(`const done = arguments[arguments.length - 1];
      done(typeof $R === 'undefined' ? {} : { room: $R.room, countdown: $R.e.countdown });`);
    if (s.error) throw new Error(`${s.error}: ${s.message}`);
    return s;
  };
  const near = (at, x, y) => at && Math.abs(at.x - x) <= 8 && Math.abs(at.y - y) <= 8;
  await waitFor('the title on screen', () => share(shot('demo-play-title.png'), '#ffe14a') > 0.01, 120000);
  assert.strictEqual((await state()).room, 0);
  // Shift (the jump key), a real key press, starts a new game: the meadow (room 1) fades in with
  // the player at the room's start (84, 535) and the view at the room's left edge.
  await key('keyDown', '\uE008');
  await key('keyUp', '\uE008');
  await waitFor('the meadow', async () => (await state()).room === 1, 60000);
  let at = null;
  const start = await waitFor('the player at the meadow\'s start', () => {
    const file = shot('demo-play-meadow.png');
    return near((at = player(file)), 81, 534) && file;
  }, 60000).catch((e) => { throw new Error(`${e.message}; last seen at ${JSON.stringify(at)}`); });

  // The meadow's input script, fed from the next step, plays the room to its warp into the lake.
  // Screenshots on the way, outside the warp's fade, all show the player: the room is 1280 pixels
  // wide and the warp at its right end, so without the view following it would leave the screen.
  const input = fs.readFileSync(path.join(ROOT, 'demo', 'inputs', '01-meadow.txt'), 'utf8');
  const fed = await run(`const done = arguments[arguments.length - 1];
    try { $R.feed(arguments[0]); done(''); } catch (e) { done(String(e)); }`, input);
  assert.strictEqual(fed, '');
  const seen = [];
  let shots = 0;
  await waitFor('the lake', async () => {
    const before = await state();
    const file = shot(`demo-play-meadow-${String(shots++).padStart(2, '0')}.png`);
    const after = await state();
    if (before.room === 1 && after.room === 1 && before.countdown < 0 && after.countdown < 0) seen.push({ file, at: player(file) });
    return after.room === 2;
  }, 120000);
  assert.ok(seen.length >= 3, `${seen.length} screenshots of the meadow`);
  const lost = seen.filter((s) => !s.at).map((s) => path.basename(s.file));
  assert.deepStrictEqual(lost, [], 'screenshots without the player');
  // Mid-room the view keeps the player near its middle, with the room's left wall (x 0 to 32,
  // on screen at the start) scrolled away.
  const wall = (s) => changed(start, s.file, 32, 480, 0, 0);
  const mid = seen.find((s) => Math.abs(s.at.x - 400) <= 100 && wall(s) > 10000);
  assert.ok(mid, `no screenshot with the view scrolled and the player mid-screen: ${JSON.stringify(seen.map((s) => [s.at, wall(s)]))}`);
  fs.copyFileSync(mid.file, path.join(LOGS, 'demo-play-meadow-mid.png'));

  // The lake (room 2) fades in with the player at its start (84, 375).
  await waitFor('the player at the lake\'s start', () => {
    at = player(shot('demo-play-lake.png'));
    return near(at, 81, 374);
  }, 60000).catch((e) => { throw new Error(`${e.message}; last seen at ${JSON.stringify(at)}`); });
  assert.strictEqual((await state()).room, 2);
});

test('the sealed demo without a sound file shows message 74 once and never starts', async (t) => {
  const { run, shot } = await drive(t, demoApp(screen, 'sound/jump.wav'), screen);
  const got = await run(`const done = arguments[arguments.length - 1];
    const wait = () => (typeof Play !== 'undefined' && Play.loaded && $c('msg').length ? after() : setTimeout(wait, 50));
    const after = () => {
      let started = false;
      Play.loaded.then(() => { started = true; });
      setTimeout(() => done({ started, texts: $c('msg').map((m) => m.textContent), width: $('loadp').style.width }), 1500);
    };
    wait();`);
  assert.deepStrictEqual(got.texts, ['Failed to load resources.OK']);
  assert.strictEqual(got.started, false);
  assert.notStrictEqual(got.width, '100%');
  // the message box is on screen: its blue OK button
  await waitFor('the message on screen', () => share(shot('demo-missing-sound.png'), '#3399ff') > 0.0005, 60000);
});
