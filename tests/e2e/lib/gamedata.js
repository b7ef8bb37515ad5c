'use strict';
// Plain game folders for browser tests: the three staged files and what lies beside them.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');

// A w x h RGBA PNG of one colour.
function png(w, h, rgba = [255, 0, 0, 255]) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => {
    let c = 0xffffffff;
    for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const len = Buffer.alloc(4);
    len.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const sum = Buffer.alloc(4);
    sum.writeUInt32BE(crc(body));
    return Buffer.concat([len, body, sum]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(w, 0);
  ihdr.writeUInt32BE(h, 4);
  ihdr.set([8, 6, 0, 0, 0], 8);
  const row = Buffer.concat([Buffer.from([0]), Buffer.from(Array.from({ length: w }, () => rgba).flat())]);
  const raw = Buffer.concat(Array.from({ length: h }, () => row));
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', ihdr),
    chunk('IDAT', zlib.deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}

// The smallest document the engine prepares: no rooms, no objects, no sprites, no sounds.
const GAME = {
  id: 'g-test', N: 'Test Game', i: 'A game for tests.', v: 10, R: [], _o: [], _s: {}, _t: {}, _f: [], _b: [], _m: {},
};

// files: { name: Buffer | string | object (written as JSON) }, names may hold folders.
function gameFolder(files) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'ztr-data-'));
  for (const [name, content] of Object.entries(files)) {
    const file = path.join(dir, name);
    fs.mkdirSync(path.dirname(file), { recursive: true });
    const body = Buffer.isBuffer(content) || typeof content === 'string' ? content : JSON.stringify(content);
    fs.writeFileSync(file, body);
  }
  return dir;
}

// A complete small game: document, a 4 x 2 atlas and a UvTable of three entries.
const goodGame = () => ({ game: GAME, texture: png(4, 2), uv: Buffer.from(new Uint16Array([1, 2, 65535]).buffer) });

module.exports = { png, gameFolder, goodGame, GAME };
