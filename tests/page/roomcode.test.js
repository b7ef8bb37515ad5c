'use strict';
// `ztr room` against a second, deliberately plain RoomCode decoder written here in JavaScript:
// both read the same random rooms (well-formed, cut short, or salted with stray units) and
// must give the same instances, or the same error text.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');

const ZTR = path.join(__dirname, '..', '..', 'build', 'ztr');
const DEFAULT_FLAG = '\u0080-|\u007f(~';

// ---- the plain decoder ----

function decode(code, flag, library) {
  const f = (flag || '') .slice(0, 6) + DEFAULT_FLAG.slice(0, Math.max(0, 6 - (flag || '').length));
  const bias = f.charCodeAt(0);
  const [OBJ, LAYER, STR, LIST, PRO] = [1, 2, 3, 4, 5].map((i) => f.charCodeAt(i));
  let pos = 0;
  const at = () => pos < code.length;
  const unit = () => {
    if (!at()) throw new Error('decode end at pos ' + pos);
    return code.charCodeAt(pos++);
  };
  const small = () => unit() - bias;
  const num = () => {
    const c = small();
    if (c > 60000) {
      const len = c - 60001;
      if (pos + len > code.length) { pos = code.length; throw new Error('decode end at pos ' + pos); }
      const v = Number(code.slice(pos, pos + len));
      pos += len;
      return v;
    }
    if (c < 0) return c;
    const q = Math.trunc(c / 10000);
    const m = c - q * 10000;
    return [m, m / 10, m / 100, -m, -m / 10, -m / 100, -m][q];
  };
  const key = () => {
    let c = small();
    if (c < 0) throw new Error('decode key ' + c);
    let k = '';
    while (c !== 0) { k += String.fromCharCode(96 + (c % 32)); c >>= 5; }
    return k;
  };
  const value = () => {
    if (!at()) throw new Error('decode end at pos ' + pos);
    const u = code.charCodeAt(pos);
    if (u === STR) {
      pos++;
      let s = '';
      while (at() && code.charCodeAt(pos) !== STR) {
        const v = code.charCodeAt(pos++);
        s += v === 0x7f ? String.fromCharCode(STR) : String.fromCharCode(v);
      }
      if (!at()) throw new Error('decode str at pos ' + pos);
      pos++;
      return s;
    }
    if (u === LIST) {
      pos++;
      const n = small();
      const list = [];
      for (let i = 0; i < n; i++) {
        list.push(value());
        if (!at()) throw new Error('decode arr at pos ' + pos);
      }
      return list;
    }
    return num();
  };
  const out = [];
  let h = 0;
  while (at()) {
    const u = code.charCodeAt(pos);
    if (u === OBJ) {
      pos++;
      const cid = small();
      const entry = library[cid];
      while (at() && code.charCodeAt(pos) !== OBJ && code.charCodeAt(pos) !== LAYER) {
        const x = num();
        const y = num();
        const add = entry ? { ...entry.add } : {};
        if (at() && code.charCodeAt(pos) === PRO) {
          pos++;
          for (;;) {
            if (!at()) throw new Error('decode pro at pos ' + pos);
            if (code.charCodeAt(pos) === PRO) break;
            const k = key();
            if (!at()) throw new Error('decode pro at pos ' + pos);
            if (code.charCodeAt(pos) === 0xffff) { delete add[k]; pos++; } else add[k] = value();
          }
          pos++;
        }
        add.dep = h;
        out.push({ layer: h, x, y, cid, add });
      }
    } else if (u === LAYER) {
      pos++;
      h++;
    } else {
      pos++;
    }
  }
  return out;
}

// ---- random rooms ----

function rng(seed) {
  return () => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed / 2147483648;
  };
}

function randomRoom(rand) {
  const pick = (a) => a[Math.floor(rand() * a.length)];
  const int = (n) => Math.floor(rand() * n);
  const flag = pick(['', '', '#!', DEFAULT_FLAG, '\u0400\u0300\u0301\u0302\u0303\u0304', 'AB']);
  const f = flag + DEFAULT_FLAG.slice(0, Math.max(0, 6 - flag.length));
  const bias = f.charCodeAt(0);
  const ch = (c) => String.fromCharCode(Math.max(0, Math.min(65535, c + bias)));
  const number = () => {
    switch (int(5)) {
      case 0: return ch(int(60001) - int(200));
      case 1: { const t = pick(['12', '-3.5', '1e3', ' 7 ', '', 'x', '0x1f', 'Infinity', '.5']); return ch(60001 + t.length) + t; }
      case 2: return String.fromCharCode(int(65536));
      default: return ch(int(10000));
    }
  };
  const val = (d) => {
    const r = int(6);
    if (r === 0 && d < 2) { let s = f[4] + ch(int(3)); for (let i = s.charCodeAt(1) - bias; i > 0; i--) s += val(d + 1); return s; }
    if (r === 1) { let s = f[3]; for (let i = int(4); i > 0; i--) s += String.fromCharCode(pick([0x7f, 0xd800, 0xdc00, 97, 0x4e2d, int(65536)])); return s.replace(new RegExp('\\' + 'u' + f.charCodeAt(3).toString(16).padStart(4, '0'), 'g'), '') + f[3]; }
    return number();
  };
  let code = '';
  for (let layer = 0; layer < 12; layer++) {
    for (let g = int(3); g > 0; g--) {
      code += f[1] + ch(int(5));
      for (let i = int(3); i > 0; i--) {
        code += number() + number();
        if (rand() < 0.5) {
          code += f[5];
          for (let k = int(4); k > 0; k--) code += ch(1 + int(1000)) + (rand() < 0.2 ? '\uffff' : val(0));
          code += f[5];
        }
      }
    }
    if (rand() < 0.05) code += String.fromCharCode(int(65536));
    if (layer < 11) code += f[2];
  }
  if (rand() < 0.3) code = code.slice(0, int(code.length + 1));
  return { flag, code };
}

test('ztr room matches the plain decoder on random rooms', () => {
  assert.ok(fs.existsSync(ZTR), 'build/ztr is missing: run scripts/build');
  const rand = rng(20260101);
  const library = [
    { ind: 3, add: { a: 1, b: 'x' } },
    { ind: 4, add: {} },
    { ind: 5, add: { zz: [1, 2], ab: 'q' } },
  ];
  const rooms = [];
  for (let i = 0; i < 120; i++) rooms.push(randomRoom(rand));
  const doc = {
    id: 1, N: 't', v: 10, _o: library, _s: {}, _f: [], _b: [], _m: {},
    R: rooms.map((r, i) => ({ id: i + 2, type: 0, w: 800, h: 608, obj: r.code, flag: r.flag, bg: { m: 3, g: '000' }, bgm: { i: -2 } })),
  };
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'ztr-room-'));
  const file = path.join(dir, 'game');
  fs.writeFileSync(file, JSON.stringify(doc));
  // ztr writes NaN and the infinities as null; -0 stays -0.
  const json = (v) => (typeof v === 'number' && !Number.isFinite(v) ? null
    : Array.isArray(v) ? v.map(json)
      : v && typeof v === 'object' ? Object.fromEntries(Object.entries(v).map(([k, e]) => [k, json(e)])) : v);
  let errors = 0;
  try {
    rooms.forEach((room, i) => {
      let want;
      let wantError = null;
      try { want = json(decode(room.code, room.flag, library)); } catch (e) { wantError = e.message; }
      let got;
      let status = 0;
      try {
        got = execFileSync(ZTR, ['room', file, String(i)], { encoding: 'utf8' });
      } catch (e) {
        status = e.status;
        got = e.stdout;
      }
      if (wantError !== null) {
        errors++;
        assert.strictEqual(status, 1, `room ${i}: exit status`);
        assert.strictEqual(got.trim(), wantError, `room ${i}`);
      } else {
        assert.strictEqual(status, 0, `room ${i}: ${got}`);
        assert.deepStrictEqual(JSON.parse(got), want, `room ${i}`);
      }
    });
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
  // Both outcomes must really occur for the comparison to mean something.
  assert.ok(errors > 10 && errors < rooms.length - 20, `${errors} of ${rooms.length} rooms failed to decode`);
});
