#!/usr/bin/env node
// Generates the demo game's pictures, sound effects and music: every pixel and sample comes
// from this script, so the demo's art is ours. Writes demo/sprites/*.png, demo/backgrounds/*.png,
// demo/sound/*.wav, demo/music/*.wav and demo/font/ZtrPixel0, 1; the output is the same on every
// run.
'use strict';
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');

// Output folder: the demo folder itself, or the first argument (the tests compare the two).
const root = process.argv[2] ? path.resolve(process.argv[2]) : path.join(__dirname, '..');

// ---- PNG ------------------------------------------------------------------------------
const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const len = Buffer.alloc(4);
  len.writeUInt32BE(data.length);
  const td = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(td));
  return Buffer.concat([len, td, crc]);
}
function encodePng(img) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(img.w, 0);
  ihdr.writeUInt32BE(img.h, 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = 6; // RGBA
  const raw = Buffer.alloc((img.w * 4 + 1) * img.h);
  for (let y = 0; y < img.h; y++) {
    raw[y * (img.w * 4 + 1)] = 0;
    img.data.copy(raw, y * (img.w * 4 + 1) + 1, y * img.w * 4, (y + 1) * img.w * 4);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', zlib.deflateSync(raw, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

// ---- drawing ----------------------------------------------------------------------------
function image(w, h) {
  return { w, h, data: Buffer.alloc(w * h * 4) };
}
function hex(c) {
  if (Array.isArray(c)) return c;
  const v = parseInt(c.slice(1), 16);
  return c.length === 9 ? [v >>> 24, (v >> 16) & 255, (v >> 8) & 255, v & 255] : [v >> 16, (v >> 8) & 255, v & 255, 255];
}
function px(img, x, y, c) {
  if (x < 0 || y < 0 || x >= img.w || y >= img.h) return;
  const [r, g, b, a] = hex(c);
  img.data.set([r, g, b, a], (y * img.w + x) * 4);
}
function rect(img, x, y, w, h, c) {
  for (let j = y; j < y + h; j++) for (let i = x; i < x + w; i++) px(img, i, j, c);
}
// Deterministic noise so that the art is the same on every run.
function rng(seed) {
  let s = seed >>> 0;
  return () => ((s = (Math.imul(s, 1664525) + 1013904223) >>> 0) / 4294967296);
}
function shade(c, f) {
  const [r, g, b, a] = hex(c);
  const k = (v) => Math.max(0, Math.min(255, Math.round(v * f)));
  return [k(r), k(g), k(b), a];
}
// Draws rows of text art: each character is a palette key, '.' is transparent.
function art(img, ox, oy, rows, pal) {
  rows.forEach((row, y) => [...row].forEach((ch, x) => ch !== '.' && px(img, ox + x, oy + y, pal[ch])));
}

function save(dir, name, img, meta) {
  fs.mkdirSync(path.join(root, dir), { recursive: true });
  fs.writeFileSync(path.join(root, dir, name + '.png'), encodePng(img));
  if (meta) fs.writeFileSync(path.join(root, dir, name + '.json'), JSON.stringify(meta, null, 2) + '\n');
}

// ---- the player sheet: 16 frames of 32x32 ----------------------------------------------
// Poses: idle 0-3, run 4-7, jump 8-9, fall 10-11, wall slide 12-13, climb 14-15. The figure
// stands in columns 12..22 with its feet on row 31, so the origin (17, 23) is its centre.
function hero(img, ox, p) {
  const C = { cap: '#d83a3a', capD: '#9e2424', skin: '#f2c29b', eye: '#1b1b2a', shirt: '#3a6fd8', shirtD: '#284e9e',
    pants: '#2b2b3a', shoe: '#6b4226', hand: '#f2c29b' };
  const b = p.bob || 0;
  const x0 = ox + 12, top = 11 + b;
  // legs
  const leg = (dx, lift, len) => {
    rect(img, x0 + dx, 26 + b - lift, 3, len, C.pants);
    rect(img, x0 + dx - (p.back ? 0 : 0), 26 + b - lift + len, 4, 1, C.shoe);
  };
  leg(2 + (p.legA || 0), p.liftA || 0, 5 - (p.liftA ? 0 : b));
  leg(6 + (p.legB || 0), p.liftB || 0, 5 - (p.liftB ? 0 : b));
  // body
  rect(img, x0 + 1, top + 8, 9, 8, C.shirt);
  rect(img, x0 + 1, top + 14, 9, 2, C.shirtD);
  // head
  rect(img, x0 + 1, top + 1, 9, 7, C.skin);
  rect(img, x0 + 2, top + 8, 7, 1, shade(C.skin, 0.85));
  if (p.back) {
    rect(img, x0 + 1, top + 1, 9, 4, C.capD);
  } else {
    px(img, x0 + 7, top + 4, C.eye);
    px(img, x0 + 7, top + 5, C.eye);
    px(img, x0 + 9, top + 6, shade(C.skin, 0.8));
  }
  // cap with its peak facing right
  rect(img, x0 + 1, top - 1, 9, 3, C.cap);
  rect(img, x0 + 2, top - 2, 7, 1, C.cap);
  if (!p.back) rect(img, x0 + 8, top + 1, 3, 1, C.capD);
  // arms
  const arm = (dx, up, c) => {
    if (up) {
      rect(img, x0 + dx, top + 3 - up, 2, 6, c);
      rect(img, x0 + dx, top + 2 - up, 2, 1, C.hand);
    } else {
      rect(img, x0 + dx, top + 9, 2, 5, c);
      rect(img, x0 + dx, top + 14, 2, 1, C.hand);
    }
  };
  arm(-1 + (p.armA || 0), p.upA || 0, C.shirtD);
  arm(10 + (p.armB || 0), p.upB || 0, C.shirtD);
}

function playerSheet() {
  const poses = [
    {}, { bob: 1 }, { bob: 1 }, {},                                   // idle: breathing
    { legA: -2, legB: 2, armA: 1 }, { liftA: 2, legB: 1 }, { legA: 2, legB: -2, armB: -1 }, { liftB: 2, legA: 1 }, // run
    { liftA: 3, liftB: 1, upA: 2, upB: 3 }, { liftA: 2, liftB: 2, upA: 3, upB: 2 },      // jump
    { legA: -1, legB: 1, upA: 4, upB: 4 }, { legA: -2, legB: 2, upA: 3, upB: 4 },         // fall
    { upB: 3, liftA: 1, armA: 1 }, { upB: 2, liftB: 1, armA: 1 },                        // wall slide
    { back: 1, upA: 3, liftB: 2 }, { back: 1, upB: 3, liftA: 2 },                        // climb
  ];
  const img = image(32 * 16, 32);
  poses.forEach((p, k) => hero(img, k * 32, p));
  save('sprites', 'ply', img, { i: 0, w: 32, h: 32, x: 17, y: 23, L: 12, T: 11, W: 11, H: 21 });
}

// ---- tiles and objects --------------------------------------------------------------------
function stoneBlock(img, ox, oy, seed, base) {
  const r = rng(seed);
  rect(img, ox, oy, 32, 32, base);
  for (let y = 0; y < 32; y++)
    for (let x = 0; x < 32; x++) if (r() < 0.18) px(img, ox + x, oy + y, shade(base, 0.85 + r() * 0.3));
  // bricks: mortar lines, offset every other course
  for (let c = 0; c < 4; c++) {
    rect(img, ox, oy + c * 8 + 7, 32, 1, shade(base, 0.6));
    const off = c % 2 ? 8 : 0;
    for (let x = off; x < 32; x += 16) rect(img, ox + x, oy + c * 8, 1, 7, shade(base, 0.6));
  }
  rect(img, ox, oy, 32, 1, shade(base, 1.25));
  rect(img, ox, oy, 1, 32, shade(base, 1.15));
  rect(img, ox + 31, oy, 1, 32, shade(base, 0.55));
  rect(img, ox, oy + 31, 32, 1, shade(base, 0.55));
}

function blocks() {
  const blk = image(32, 32);
  stoneBlock(blk, 0, 0, 7, '#7a6a58');
  save('sprites', 'block', blk);
  // grass-topped earth
  const g = image(32, 32);
  const r = rng(11);
  rect(g, 0, 0, 32, 32, '#7b5330');
  for (let y = 0; y < 32; y++) for (let x = 0; x < 32; x++) if (r() < 0.2) px(g, x, y, shade('#7b5330', 0.8 + r() * 0.35));
  rect(g, 0, 0, 32, 7, '#4caf3c');
  for (let x = 0; x < 32; x++) {
    const d = 7 + Math.floor(r() * 3);
    rect(g, x, 6, 1, d - 6, '#3d8f30');
    if (r() < 0.3) px(g, x, 0, '#7fd66a');
  }
  rect(g, 0, 31, 32, 1, shade('#7b5330', 0.6));
  save('sprites', 'grass', g);
}

function platform() {
  const img = image(32, 16);
  rect(img, 0, 0, 32, 6, '#b07a3c');
  rect(img, 0, 0, 32, 1, '#e0a860');
  rect(img, 0, 5, 32, 1, '#6e4a22');
  for (let x = 3; x < 32; x += 8) rect(img, x, 2, 2, 2, '#6e4a22');
  save('sprites', 'platform', img, { mask: false, H: 6 });
}

// Spikes: frames up, down, left, right, with pixel masks for fair contact.
function spikes() {
  const img = image(128, 32);
  const fill = (k, inside) => {
    for (let y = 0; y < 32; y++)
      for (let x = 0; x < 32; x++) {
        const t = inside(x + 0.5, y + 0.5);
        if (t === 0) continue;
        px(img, k * 32 + x, y, t === 2 ? '#f2f2f8' : t === 3 ? '#7c7c90' : '#b8b8c8');
      }
  };
  // a triangle with base on the floor; the light side faces left, the dark side right
  const up = (x, y) => {
    const half = (y / 32) * 16;
    if (x < 16 - half || x > 16 + half) return 0;
    if (x > 16 + half - 2 && x >= 16) return 3;
    if (x < 16 - half + 2) return 2;
    return 1;
  };
  fill(0, (x, y) => up(x, y));
  fill(1, (x, y) => up(x, 32 - y));
  fill(2, (x, y) => up(y, x));
  fill(3, (x, y) => up(y, 32 - x));
  save('sprites', 'spike', img, { w: 32, h: 32, mask: true });
}

function water() {
  const img = image(64, 32);
  for (let k = 0; k < 2; k++)
    for (let y = 0; y < 32; y++)
      for (let x = 0; x < 32; x++) {
        const wave = Math.round(1.5 + 1.5 * Math.sin(((x + k * 16) / 32) * 2 * Math.PI));
        if (y < wave) continue;
        const a = y <= wave + 1 ? 230 : 150;
        px(img, k * 32 + x, y, y <= wave + 1 ? [170, 220, 255, a] : [40, 110, 220, a]);
      }
  save('sprites', 'water', img, { w: 32, h: 32, s: 25 });
}

// The save point: a floppy disk; frame 1 glows after saving.
function savePoint() {
  const img = image(64, 32);
  for (let k = 0; k < 2; k++) {
    const o = k * 32;
    const body = k ? '#3fbf5a' : '#c03a3a';
    rect(img, o + 4, 4, 24, 24, shade(body, 0.6));
    rect(img, o + 5, 5, 22, 22, body);
    rect(img, o + 9, 5, 14, 8, '#d8d8e0');
    rect(img, o + 18, 6, 3, 6, '#50505a');
    rect(img, o + 8, 17, 16, 10, '#f4f4f4');
    rect(img, o + 10, 19, 12, 1, '#b0b0b8');
    rect(img, o + 10, 22, 12, 1, '#b0b0b8');
    art(img, o + 12, 18, k ? ['..o....', '.o.o...', 'o...o.o', '.....o.'] : ['sss.sss', 's...s.s', 'sss.sss', '..s.s..', 'sss.s..'], { o: '#2f8f3f', s: '#202028' });
  }
  save('sprites', 'save', img, { w: 32, h: 32 });
}

// The warp: a swirling portal of four frames.
function warp() {
  const img = image(128, 32);
  for (let k = 0; k < 4; k++)
    for (let y = 0; y < 32; y++)
      for (let x = 0; x < 32; x++) {
        const dx = x - 15.5, dy = y - 15.5, d = Math.sqrt(dx * dx + dy * dy);
        if (d > 15) continue;
        const a = Math.atan2(dy, dx) + d / 4 - (k * Math.PI) / 2;
        const band = (Math.sin(a * 3) + 1) / 2;
        const edge = d > 13 ? 1 : 0;
        const c = edge ? [250, 240, 255, 255] : [Math.round(120 + 100 * band), Math.round(40 + 60 * band), 230, Math.round(160 + 90 * band)];
        px(img, k * 32 + x, y, c);
      }
  save('sprites', 'warp', img, { w: 32, h: 32, s: 6 });
}

function sign() {
  const img = image(32, 32);
  rect(img, 14, 18, 4, 14, '#6e4a22');
  rect(img, 3, 4, 26, 16, '#5a3a18');
  rect(img, 4, 5, 24, 14, '#c8944e');
  for (let y = 8; y < 17; y += 3) rect(img, 7, y, 18 - (y % 2) * 4, 1, '#6e4a22');
  save('sprites', 'sign', img);
}

// The ladder: two wooden rails and five rungs; its box lies between the rails, so the player
// climbs only when over it.
function ladder() {
  const img = image(32, 32);
  for (let y = 2; y < 32; y += 7) {
    rect(img, 8, y, 16, 3, '#c8944e');
    rect(img, 8, y + 2, 16, 1, '#6e4a22');
  }
  for (const x of [5, 24]) {
    rect(img, x, 0, 3, 32, '#c8944e');
    rect(img, x, 0, 1, 32, '#e0a860');
    rect(img, x + 2, 0, 1, 32, '#5a3a18');
  }
  save('sprites', 'ladder', img, { L: 6, W: 20 });
}

// The vine: a leafy stem on a wall's left face, drawn over the wall's own cell. Its box is the
// cell's first four columns, so a player standing against the wall touches it one pixel further
// on. The origin is the centre, so a vine turned by 180 degrees covers the right face of the
// same cell (and a player against that face).
function vine() {
  const img = image(32, 32);
  const stem = (y) => Math.round(5 + 2 * Math.sin((y / 32) * 4 * Math.PI));
  for (let y = 0; y < 32; y++) {
    rect(img, stem(y) - 2, y, 3, 1, '#2f7a26');
    px(img, stem(y) + 1, y, '#3d8f30');
  }
  // leaves down the stem, on alternate sides, with a light vein
  for (let k = 0; k < 5; k++) {
    const y = 1 + k * 6, x = stem(y + 2);
    if (k % 2) art(img, x - 6, y, ['..LLL.', '.LLLLl', 'LLLLll', '.llll.'], { L: '#5cc04a', l: '#3d8f30' });
    else art(img, x + 1, y, ['.LLL...', 'lLLLLL.', 'llLLLLL', '.llll..'], { L: '#5cc04a', l: '#3d8f30' });
    px(img, k % 2 ? x - 3 : x + 4, y + 1, '#7fd66a');
    px(img, k % 2 ? x - 2 : x + 3, y + 2, '#7fd66a');
  }
  save('sprites', 'vine', img, { x: 16, y: 16, L: 0, W: 4 });
}

function smallSprites() {
  const blt = image(8, 8);
  art(blt, 0, 0, ['..yy....', '.yYYy...', 'yYWWYy..', 'yYWWYy..', '.yYYy...', '..yy....'], { y: '#d8a018', Y: '#ffd84a', W: '#ffffff' });
  save('sprites', 'blt', blt, { x: 3, y: 3 });
  const bld = image(12, 4);
  for (let k = 0; k < 3; k++) rect(bld, k * 4 + (k === 2 ? 1 : 0), k === 2 ? 1 : 0, 4 - (k === 2 ? 2 : 0), 4 - (k === 2 ? 2 : 0), k === 1 ? '#a01010' : '#d82020');
  save('sprites', 'bld', bld, { w: 4, h: 4, x: 2, y: 2 });
  const dm = image(8, 8);
  art(dm, 0, 0, ['..ww....', '.wWWw...', 'wWWWWw..', 'wWWWWw..', '.wWWw...', '..ww....'], { w: '#b0c8ff', W: '#ffffff' });
  save('sprites', 'dm', dm, { x: 3, y: 3 });
  // a flower standing on the bottom of its 32x32 cell, and beside it the same flower lit up
  // by the title's lantern (frame 1)
  const fl = image(64, 32);
  const flowerRows = [
    '.....ppp......',
    '....pPPPp.....',
    '...pPPYPPp....',
    '...pPYYYPp....',
    '...pPPYPPp....',
    '....pPPPp.....',
    '.....ppp......',
    '......g.......',
    '......g..ll...',
    '..ll..g.lLl...',
    '.lLLl.gl......',
    '..lll.g.......',
    '......g.......',
    '...t..g...t...',
    '..t.t.g..t.t..',
    '.t...tgt.t..t.',
    't....tgt.....t',
    '.....ttt......',
  ];
  const leaves = { g: '#3d8f30', l: '#3d8f30', L: '#5cc04a', t: '#4caf3c' };
  art(fl, 9, 14, flowerRows, { p: '#d8508e', P: '#ff7ab8', Y: '#ffe14a', ...leaves });
  art(fl, 41, 14, flowerRows, { p: '#6fc8ff', P: '#9fe8ff', Y: '#ffffff', ...leaves });
  // the glow around the lit bloom: a faint halo on the transparent pixels next to the petals
  for (let y = 12; y < 23; y++) for (let x = 39; x < 55; x++) {
    const i = (y * fl.w + x) * 4;
    const d = Math.hypot(x - 47.5, y - 17.5);
    if (fl.data[i + 3] === 0 && d < 7.5) fl.data.set([159, 232, 255, Math.round(90 * (1 - d / 7.5))], i);
  }
  // the lantern gliding along the title's grass: a brass frame round a warm light
  const lantern = image(16, 16);
  art(lantern, 0, 0, [
    '......bb........',
    '.....b..b.......',
    '....bbbbbb......',
    '....bLLLLb......',
    '...bLWWWWLb.....',
    '...bLWWWWLb.....',
    '...bLWWWWLb.....',
    '...bLLWWLLb.....',
    '....bLLLLb......',
    '....bbbbbb......',
    '.....bbbb.......',
  ], { b: '#6a4a1a', L: '#ffb347', W: '#fff3b0' });
  save('sprites', 'lantern', lantern, { x: 7, y: 5, L: 3, T: 2, W: 8, H: 9 });
  save('sprites', 'flower', fl, { w: 32, h: 32, L: 9, T: 14, W: 14, H: 18 });
  // the title's laser: frame 0 the emitter (a steel housing with a red lens at its lower end),
  // frame 1 one stretch of the beam, which the runner stretches down to the beam's length
  const laser = image(32, 16);
  art(laser, 0, 0, [
    'dddddddddddddddd',
    'dSSSSSSSSSSSSSSd',
    'dssssssssssssssd',
    '.dSsssssssssssd.',
    '..dSsssssssssd..',
    '..dSsssssssssd..',
    '...dSsssssssd...',
    '...dSsssssssd...',
    '....dSsssssd....',
    '.....dSsssd.....',
    '......drrd......',
    '......rRRr......',
    '......rWWr......',
    '.......rr.......',
  ], { d: '#2a2f3a', s: '#7d8796', S: '#b8c2d0', r: '#b01818', R: '#ff4040', W: '#ffd0d0' });
  for (let y = 0; y < 16; y++) {
    rect(laser, 16 + 5, y, 6, 1, '#ff404060');
    rect(laser, 16 + 6, y, 4, 1, '#ff4040c0');
    rect(laser, 16 + 7, y, 2, 1, '#ffe0e0');
  }
  save('sprites', 'laser', laser, { w: 16, h: 16, x: 8, y: 0 });
}

// The backdrop: sky gradient, distant hills and a few clouds; drawn at half size and
// stretched over the room.
function backdrop() {
  const W = 400, H = 304;
  const img = image(W, H);
  for (let y = 0; y < H; y++) {
    const t = y / H;
    const c = [Math.round(90 + 80 * t), Math.round(150 + 70 * t), Math.round(230 - 10 * t), 255];
    rect(img, 0, y, W, 1, c);
  }
  const hill = (base, amp, freq, phase, col) => {
    for (let x = 0; x < W; x++) {
      const top = Math.round(base - amp * (0.6 * Math.sin(x * freq + phase) + 0.4 * Math.sin(x * freq * 2.3 + phase * 1.7)));
      rect(img, x, top, 1, H - top, col);
    }
  };
  hill(210, 30, 0.012, 1, '#8fc3a8');
  hill(240, 24, 0.02, 4, '#6aa886');
  hill(272, 14, 0.035, 2, '#4f8f6a');
  const r = rng(5);
  for (let k = 0; k < 6; k++) {
    const cx = Math.floor(r() * W), cy = 20 + Math.floor(r() * 90), n = 3 + Math.floor(r() * 3);
    for (let i = 0; i < n; i++) {
      const bx = cx + i * 9, br = 7 + Math.floor(r() * 5);
      for (let y = -br; y <= br; y++)
        for (let x = -br; x <= br; x++) if (x * x + y * y <= br * br && y < br / 2) px(img, (bx + x) % W, cy + y, '#f4f8ff');
    }
  }
  save('backgrounds', 'hills', img);
}

// ---- sound ------------------------------------------------------------------------------
const RATE = 22050;
// 8-bit mono PCM keeps the committed files small; the effects are chiptune anyway.
function wav(samples) {
  const data = Buffer.alloc(samples.length);
  samples.forEach((s, i) => (data[i] = Math.max(0, Math.min(255, Math.round(128 + 127 * Math.max(-1, Math.min(1, s)))))));
  const h = Buffer.alloc(44);
  h.write('RIFF', 0);
  h.writeUInt32LE(36 + data.length, 4);
  h.write('WAVEfmt ', 8);
  h.writeUInt32LE(16, 16);
  h.writeUInt16LE(1, 20); // PCM
  h.writeUInt16LE(1, 22); // mono
  h.writeUInt32LE(RATE, 24);
  h.writeUInt32LE(RATE, 28);
  h.writeUInt16LE(1, 32);
  h.writeUInt16LE(8, 34);
  h.write('data', 36);
  h.writeUInt32LE(data.length, 40);
  return Buffer.concat([h, data]);
}
function tone(seconds, fn) {
  const out = [];
  const n = Math.round(seconds * RATE);
  let phase = 0;
  const noise = rng(99);
  for (let i = 0; i < n; i++) {
    const t = i / n;
    const { f, v, wave } = fn(t);
    phase += f / RATE;
    const s = wave === 'noise' ? noise() * 2 - 1 : wave === 'tri' ? 4 * Math.abs((phase % 1) - 0.5) - 1 : (phase % 1) < 0.5 ? 1 : -1;
    out.push(s * v);
  }
  return out;
}
function saveSound(dir, name, samples) {
  fs.mkdirSync(path.join(root, dir), { recursive: true });
  fs.writeFileSync(path.join(root, dir, name + '.wav'), wav(samples));
}
function sounds() {
  saveSound('sound', 'jump', tone(0.14, (t) => ({ f: 320 + 520 * t, v: 0.35 * (1 - t) })));
  saveSound('sound', 'shoot', tone(0.07, (t) => ({ f: 1400 - 700 * t, v: 0.25 * (1 - t) })));
  saveSound('sound', 'death', [
    ...tone(0.25, (t) => ({ f: 400 - 300 * t, v: 0.4 * (1 - t * 0.5) })),
    ...tone(0.35, (t) => ({ f: 0, v: 0.35 * (1 - t), wave: 'noise' })),
  ]);
  saveSound('sound', 'walljump', tone(0.1, (t) => ({ f: t < 0.5 ? 660 : 990, v: 0.3 * (1 - t) })));
}

// ---- music: two short chiptune loops (melody square + triangle bass) ------------------------
const NOTE = (n) => 440 * Math.pow(2, (n - 69) / 12);
function song(bpm, melody, bass) {
  const step = 60 / bpm / 2; // eighth notes
  const total = melody.length * step;
  const n = Math.round(total * RATE);
  const out = new Array(n).fill(0);
  const voice = (notes, wave, vol, noteLen) => {
    let ph = 0;
    for (let i = 0; i < n; i++) {
      const pos = i / RATE / step;
      const k = Math.floor(pos);
      const note = notes[k % notes.length];
      if (note == null) continue;
      const within = pos - k;
      const env = within < noteLen ? 1 - within / noteLen * 0.6 : 0;
      ph += NOTE(note) / RATE;
      const s = wave === 'tri' ? 4 * Math.abs((ph % 1) - 0.5) - 1 : (ph % 1) < 0.25 ? 1 : -1;
      out[i] += s * vol * env;
    }
  };
  voice(melody, 'sq', 0.18, 0.9);
  voice(bass, 'tri', 0.3, 1);
  return out;
}
function music() {
  const _ = null;
  // C major, bright: the game rooms' theme
  const mel = [72, 76, 79, 76, 77, 74, 72, _, 72, 76, 79, 84, 83, 79, 76, _, 77, 81, 84, 81, 79, 76, 72, _, 74, 77, 76, 74, 72, _, 72, _,
    72, 76, 79, 76, 77, 74, 72, _, 76, 79, 84, 83, 81, 79, 77, _, 76, 74, 72, 74, 76, 79, 76, _, 74, 72, 71, 74, 72, _, _, _];
  const bass = [48, 48, 55, 55, 53, 53, 48, 48, 48, 48, 55, 55, 55, 55, 52, 52, 53, 53, 57, 57, 48, 48, 45, 45, 50, 50, 55, 55, 48, 48, 48, 48];
  saveSound('music', 'theme', song(150, mel, bass));
  // A minor, calm: the title
  const tm = [69, _, 72, _, 76, _, 74, 72, 71, _, 72, _, 69, _, _, _, 65, _, 69, _, 72, _, 71, 69, 68, _, 71, _, 76, _, _, _];
  const tb = [45, 45, 45, 45, 52, 52, 52, 52, 41, 41, 41, 41, 40, 40, 40, 40];
  saveSound('music', 'title', song(110, tm, tb));
}

// ---- font: a pixel font drawn here, written as a TrueType file -------------------------------
// Each glyph is a grid of pixels, '#' on: rows 0-6 stand on the baseline (the capital height),
// rows 7-8 hang below it. Every pixel is 128 font units, so at 8 px per em (and whole multiples,
// like the title's 88 px) each pixel lands on whole screen pixels.
const GLYPHS = {
  A: ['.###.', '#...#', '#...#', '#####', '#...#', '#...#', '#...#'],
  B: ['####.', '#...#', '#...#', '####.', '#...#', '#...#', '####.'],
  C: ['.###.', '#...#', '#....', '#....', '#....', '#...#', '.###.'],
  D: ['####.', '#...#', '#...#', '#...#', '#...#', '#...#', '####.'],
  E: ['#####', '#....', '#....', '####.', '#....', '#....', '#####'],
  F: ['#####', '#....', '#....', '####.', '#....', '#....', '#....'],
  G: ['.###.', '#...#', '#....', '#.###', '#...#', '#...#', '.####'],
  H: ['#...#', '#...#', '#...#', '#####', '#...#', '#...#', '#...#'],
  I: ['.###.', '..#..', '..#..', '..#..', '..#..', '..#..', '.###.'],
  J: ['..###', '...#.', '...#.', '...#.', '...#.', '#..#.', '.##..'],
  K: ['#...#', '#..#.', '#.#..', '##...', '#.#..', '#..#.', '#...#'],
  L: ['#....', '#....', '#....', '#....', '#....', '#....', '#####'],
  M: ['#...#', '##.##', '#.#.#', '#.#.#', '#...#', '#...#', '#...#'],
  N: ['#...#', '#...#', '##..#', '#.#.#', '#..##', '#...#', '#...#'],
  O: ['.###.', '#...#', '#...#', '#...#', '#...#', '#...#', '.###.'],
  P: ['####.', '#...#', '#...#', '####.', '#....', '#....', '#....'],
  Q: ['.###.', '#...#', '#...#', '#...#', '#.#.#', '#..#.', '.##.#'],
  R: ['####.', '#...#', '#...#', '####.', '#.#..', '#..#.', '#...#'],
  S: ['.####', '#....', '#....', '.###.', '....#', '....#', '####.'],
  T: ['#####', '..#..', '..#..', '..#..', '..#..', '..#..', '..#..'],
  U: ['#...#', '#...#', '#...#', '#...#', '#...#', '#...#', '.###.'],
  V: ['#...#', '#...#', '#...#', '#...#', '#...#', '.#.#.', '..#..'],
  W: ['#...#', '#...#', '#...#', '#.#.#', '#.#.#', '#.#.#', '.#.#.'],
  X: ['#...#', '#...#', '.#.#.', '..#..', '.#.#.', '#...#', '#...#'],
  Y: ['#...#', '#...#', '.#.#.', '..#..', '..#..', '..#..', '..#..'],
  Z: ['#####', '....#', '...#.', '..#..', '.#...', '#....', '#####'],
  a: ['.....', '.....', '.###.', '....#', '.####', '#...#', '.####'],
  b: ['#....', '#....', '####.', '#...#', '#...#', '#...#', '####.'],
  c: ['.....', '.....', '.###.', '#....', '#....', '#....', '.###.'],
  d: ['....#', '....#', '.####', '#...#', '#...#', '#...#', '.####'],
  e: ['.....', '.....', '.###.', '#...#', '#####', '#....', '.###.'],
  f: ['..##.', '.#...', '####.', '.#...', '.#...', '.#...', '.#...'],
  g: ['.....', '.....', '.####', '#...#', '#...#', '#...#', '.####', '....#', '.###.'],
  h: ['#....', '#....', '####.', '#...#', '#...#', '#...#', '#...#'],
  i: ['.#.', '...', '##.', '.#.', '.#.', '.#.', '###'],
  j: ['...#', '....', '..##', '...#', '...#', '...#', '...#', '#..#', '.##.'],
  k: ['#...', '#...', '#..#', '#.#.', '##..', '#.#.', '#..#'],
  l: ['##.', '.#.', '.#.', '.#.', '.#.', '.#.', '###'],
  m: ['.....', '.....', '##.#.', '#.#.#', '#.#.#', '#.#.#', '#...#'],
  n: ['.....', '.....', '####.', '#...#', '#...#', '#...#', '#...#'],
  o: ['.....', '.....', '.###.', '#...#', '#...#', '#...#', '.###.'],
  p: ['.....', '.....', '####.', '#...#', '#...#', '#...#', '####.', '#....', '#....'],
  q: ['.....', '.....', '.####', '#...#', '#...#', '#...#', '.####', '....#', '....#'],
  r: ['.....', '.....', '#.##.', '##..#', '#....', '#....', '#....'],
  s: ['.....', '.....', '.####', '#....', '.###.', '....#', '####.'],
  t: ['.#..', '.#..', '####', '.#..', '.#..', '.#..', '..##'],
  u: ['.....', '.....', '#...#', '#...#', '#...#', '#..##', '.##.#'],
  v: ['.....', '.....', '#...#', '#...#', '#...#', '.#.#.', '..#..'],
  w: ['.....', '.....', '#...#', '#...#', '#.#.#', '#.#.#', '.#.#.'],
  x: ['.....', '.....', '#...#', '.#.#.', '..#..', '.#.#.', '#...#'],
  y: ['.....', '.....', '#...#', '#...#', '#...#', '#...#', '.####', '....#', '.###.'],
  z: ['.....', '.....', '#####', '...#.', '..#..', '.#...', '#####'],
  0: ['.###.', '#...#', '#..##', '#.#.#', '##..#', '#...#', '.###.'],
  1: ['..#..', '.##..', '..#..', '..#..', '..#..', '..#..', '.###.'],
  2: ['.###.', '#...#', '....#', '...#.', '..#..', '.#...', '#####'],
  3: ['####.', '....#', '....#', '.###.', '....#', '....#', '####.'],
  4: ['...#.', '..##.', '.#.#.', '#..#.', '#####', '...#.', '...#.'],
  5: ['#####', '#....', '####.', '....#', '....#', '#...#', '.###.'],
  6: ['..##.', '.#...', '#....', '####.', '#...#', '#...#', '.###.'],
  7: ['#####', '....#', '...#.', '..#..', '.#...', '.#...', '.#...'],
  8: ['.###.', '#...#', '#...#', '.###.', '#...#', '#...#', '.###.'],
  9: ['.###.', '#...#', '#...#', '.####', '....#', '...#.', '.##..'],
  ' ': ['...'],
  '!': ['#', '#', '#', '#', '#', '.', '#'],
  '"': ['#.#', '#.#'],
  "'": ['#', '#'],
  '#': ['.#.#.', '.#.#.', '#####', '.#.#.', '#####', '.#.#.', '.#.#.'],
  '%': ['##..#', '##..#', '...#.', '..#..', '.#...', '#..##', '#..##'],
  '(': ['..#', '.#.', '#..', '#..', '#..', '.#.', '..#'],
  ')': ['#..', '.#.', '..#', '..#', '..#', '.#.', '#..'],
  '*': ['.....', '#.#.#', '.###.', '#####', '.###.', '#.#.#'],
  '+': ['.....', '..#..', '..#..', '#####', '..#..', '..#..'],
  ',': ['.', '.', '.', '.', '.', '.', '#', '#'],
  '-': ['....', '....', '....', '####'],
  '.': ['.', '.', '.', '.', '.', '.', '#'],
  '/': ['....#', '....#', '...#.', '..#..', '.#...', '#....', '#....'],
  ':': ['.', '.', '#', '.', '.', '.', '#'],
  ';': ['.', '.', '#', '.', '.', '.', '#', '#'],
  '<': ['...#', '..#.', '.#..', '#...', '.#..', '..#.', '...#'],
  '=': ['.....', '.....', '#####', '.....', '#####'],
  '>': ['#...', '.#..', '..#.', '...#', '..#.', '.#..', '#...'],
  '?': ['.###.', '#...#', '....#', '...#.', '..#..', '.....', '..#..'],
  '[': ['###', '#..', '#..', '#..', '#..', '#..', '###'],
  ']': ['###', '..#', '..#', '..#', '..#', '..#', '###'],
  _: ['.....', '.....', '.....', '.....', '.....', '.....', '.....', '.....', '#####'],
};
const UNIT = 128; // font units per pixel
const EM = 1024;
const ASCENT = 8 * UNIT;
const DESCENT = 2 * UNIT;

// The bold face widens every stroke by one pixel to the right.
function emboldened(rows) {
  return rows.map((r) => [...r + '.'].map((c, x) => (c === '#' || r[x - 1] === '#' ? '#' : '.')).join(''));
}

// One glyph: its contours (clockwise rectangles, one per horizontal run of pixels), its
// advance and its bounds, in font units.
function glyphOutline(rows) {
  const contours = [];
  rows.forEach((row, r) => {
    const y1 = (7 - r) * UNIT;
    const y0 = y1 - UNIT;
    for (let x = 0; x < row.length; x++) {
      if (row[x] !== '#') continue;
      let e = x;
      while (row[e + 1] === '#') e++;
      contours.push([[x * UNIT, y1], [(e + 1) * UNIT, y1], [(e + 1) * UNIT, y0], [x * UNIT, y0]]);
      x = e;
    }
  });
  const pts = contours.flat();
  const width = Math.max(...rows.map((r) => r.length));
  return {
    contours,
    advance: (width + 1) * UNIT,
    xMin: pts.length ? Math.min(...pts.map((p) => p[0])) : 0,
    yMin: pts.length ? Math.min(...pts.map((p) => p[1])) : 0,
    xMax: pts.length ? Math.max(...pts.map((p) => p[0])) : 0,
    yMax: pts.length ? Math.max(...pts.map((p) => p[1])) : 0,
  };
}

// Big-endian byte writer.
function bytes() {
  const a = [];
  const w = {
    u8: (v) => (a.push(v & 255), w),
    u16: (v) => (a.push((v >> 8) & 255, v & 255), w),
    i16: (v) => w.u16(v & 0xffff),
    u32: (v) => (w.u16((v >>> 16) & 0xffff), w.u16(v & 0xffff)),
    tag: (s) => ([...s].forEach((c) => w.u8(c.charCodeAt(0))), w),
    buf: () => Buffer.from(a),
    get length() { return a.length; },
  };
  return w;
}
function tableSum(buf) {
  const p = Buffer.concat([buf, Buffer.alloc((4 - (buf.length % 4)) % 4)]);
  let s = 0;
  for (let i = 0; i < p.length; i += 4) s = (s + p.readUInt32BE(i)) >>> 0;
  return s;
}

// A TrueType file of the glyph table; `bold` selects the bold face.
function trueType(family, bold) {
  const chars = Object.keys(GLYPHS).sort((a, b) => a.charCodeAt(0) - b.charCodeAt(0));
  const notdef = { contours: [[[UNIT, 7 * UNIT], [5 * UNIT, 7 * UNIT], [5 * UNIT, 0], [UNIT, 0]],
                              [[2 * UNIT, 6 * UNIT], [2 * UNIT, UNIT], [4 * UNIT, UNIT], [4 * UNIT, 6 * UNIT]]],
                   advance: 6 * UNIT, xMin: UNIT, yMin: 0, xMax: 5 * UNIT, yMax: 7 * UNIT };
  const glyphs = [notdef, ...chars.map((c) => glyphOutline(bold ? emboldened(GLYPHS[c]) : GLYPHS[c]))];
  const style = bold ? 'Bold' : 'Regular';

  // glyf + loca
  const glyf = bytes();
  const loca = bytes();
  for (const g of glyphs) {
    loca.u32(glyf.length);
    if (!g.contours.length) continue;
    glyf.i16(g.contours.length).i16(g.xMin).i16(g.yMin).i16(g.xMax).i16(g.yMax);
    let end = -1;
    for (const c of g.contours) glyf.u16((end += c.length));
    glyf.u16(0); // no instructions
    const pts = g.contours.flat();
    pts.forEach(() => glyf.u8(1)); // on-curve, coordinates as 16-bit deltas
    let px = 0, py = 0;
    for (const [x] of pts) glyf.i16(x - px), (px = x);
    for (const [, y] of pts) glyf.i16(y - py), (py = y);
    while (glyf.length % 4) glyf.u8(0);
  }
  loca.u32(glyf.length);

  const drawn = glyphs.filter((g) => g.contours.length);
  const xMin = Math.min(...drawn.map((g) => g.xMin)), yMin = Math.min(...drawn.map((g) => g.yMin));
  const xMax = Math.max(...drawn.map((g) => g.xMax)), yMax = Math.max(...drawn.map((g) => g.yMax));
  const maxAdvance = Math.max(...glyphs.map((g) => g.advance));
  const maxPoints = Math.max(...glyphs.map((g) => g.contours.length * 4));
  const maxContours = Math.max(...glyphs.map((g) => g.contours.length));

  const head = bytes().u32(0x10000).u32(0x10000).u32(0).u32(0x5f0f3cf5).u16(0x000b).u16(EM)
    .u32(0).u32(0xe1a5e000).u32(0).u32(0xe1a5e000) // created, modified: a fixed date
    .i16(xMin).i16(yMin).i16(xMax).i16(yMax).u16(bold ? 1 : 0).u16(8).i16(2).i16(1).i16(0);
  const hhea = bytes().u32(0x10000).i16(ASCENT).i16(-DESCENT).i16(0).u16(maxAdvance)
    .i16(Math.min(...drawn.map((g) => g.xMin)))
    .i16(Math.min(...drawn.map((g) => g.advance - g.xMax)))
    .i16(xMax).i16(1).i16(0).i16(0).i16(0).i16(0).i16(0).i16(0).i16(0).u16(glyphs.length);
  const maxp = bytes().u32(0x10000).u16(glyphs.length).u16(maxPoints).u16(maxContours)
    .u16(0).u16(0).u16(2).u16(0).u16(0).u16(0).u16(0).u16(0).u16(0).u16(0).u16(0);
  const hmtx = bytes();
  for (const g of glyphs) hmtx.u16(g.advance).i16(g.xMin);

  // cmap: format 4, one segment per run of consecutive codes; lower and upper case are apart
  const segs = [];
  chars.forEach((c, k) => {
    const code = c.charCodeAt(0), gid = k + 1;
    const last = segs[segs.length - 1];
    if (last && last.end + 1 === code && last.gid + (code - last.start) === gid) last.end = code;
    else segs.push({ start: code, end: code, gid });
  });
  segs.push({ start: 0xffff, end: 0xffff, gid: 0 });
  const n = segs.length;
  const log2 = Math.floor(Math.log2(n));
  const sub = bytes().u16(4).u16(16 + 8 * n).u16(0).u16(2 * n).u16(2 << log2).u16(log2).u16(2 * n - (2 << log2));
  segs.forEach((s) => sub.u16(s.end));
  sub.u16(0);
  segs.forEach((s) => sub.u16(s.start));
  segs.forEach((s) => sub.i16(s.start === 0xffff ? 1 : s.gid - s.start));
  segs.forEach(() => sub.u16(0));
  const cmap = bytes().u16(0).u16(2).u16(0).u16(3).u32(20).u16(3).u16(1).u32(20);
  const cmapBuf = Buffer.concat([cmap.buf(), sub.buf()]);

  // name: Windows, US English
  const names = [[1, family], [2, style], [3, `${family}-${style};1.000`], [4, `${family} ${style}`],
                 [5, 'Version 1.000'], [6, `${family}-${style}`]];
  const strings = names.map(([, s]) => Buffer.from(s, 'utf16le').swap16());
  const name = bytes().u16(0).u16(names.length).u16(6 + 12 * names.length);
  let off = 0;
  names.forEach(([id], k) => { name.u16(3).u16(1).u16(0x409).u16(id).u16(strings[k].length).u16(off); off += strings[k].length; });
  const nameBuf = Buffer.concat([name.buf(), ...strings]);

  const codes = chars.map((c) => c.charCodeAt(0));
  const avg = Math.round(glyphs.slice(1).reduce((s, g) => s + g.advance, 0) / (glyphs.length - 1));
  const os2 = bytes().u16(4).i16(avg).u16(bold ? 700 : 400).u16(5).u16(0)
    .i16(5 * UNIT).i16(5 * UNIT).i16(0).i16(UNIT).i16(5 * UNIT).i16(5 * UNIT).i16(0).i16(4 * UNIT)
    .i16(UNIT).i16(3 * UNIT).i16(0);
  for (let k = 0; k < 10; k++) os2.u8(0); // panose
  os2.u32(1).u32(0).u32(0).u32(0).tag('ZTR ').u16(bold ? 0xa0 : 0xc0)
    .u16(Math.min(...codes)).u16(Math.max(...codes))
    .i16(ASCENT).i16(-DESCENT).i16(0).u16(ASCENT).u16(DESCENT).u32(1).u32(0)
    .i16(5 * UNIT).i16(7 * UNIT).u16(0).u16(32).u16(0);
  const post = bytes().u32(0x30000).u32(0).i16(-UNIT).i16(UNIT).u32(0).u32(0).u32(0).u32(0).u32(0);

  const tables = { 'OS/2': os2.buf(), cmap: cmapBuf, glyf: glyf.buf(), head: head.buf(), hhea: hhea.buf(),
                   hmtx: hmtx.buf(), loca: loca.buf(), maxp: maxp.buf(), name: nameBuf, post: post.buf() };
  const tags = Object.keys(tables).sort();
  const dir = bytes().u32(0x10000).u16(tags.length).u16(64).u16(3).u16(tags.length * 16 - 64);
  let at = 12 + 16 * tags.length;
  const body = [];
  for (const t of tags) {
    const b = tables[t];
    dir.tag(t).u32(tableSum(b)).u32(at).u32(b.length);
    const padded = Buffer.concat([b, Buffer.alloc((4 - (b.length % 4)) % 4)]);
    body.push(padded);
    at += padded.length;
  }
  const file = Buffer.concat([dir.buf(), ...body]);
  // head.checkSumAdjustment makes the whole file sum to the magic number
  const headAt = file.readUInt32BE(12 + 16 * tags.indexOf('head') + 8);
  file.writeUInt32BE((0xb1b0afba - tableSum(file)) >>> 0, headAt + 8);
  return file;
}
// Font files are named family + k: 0 regular, 1 bold (the game's `_f` says "0-ZtrPixel-2").
function fonts() {
  fs.mkdirSync(path.join(root, 'font'), { recursive: true });
  fs.writeFileSync(path.join(root, 'font', 'ZtrPixel0'), trueType('ZtrPixel', false));
  fs.writeFileSync(path.join(root, 'font', 'ZtrPixel1'), trueType('ZtrPixel', true));
}

playerSheet();
blocks();
platform();
spikes();
water();
savePoint();
warp();
sign();
ladder();
vine();
smallSprites();
backdrop();
sounds();
music();
fonts();
console.log('demo assets written');
