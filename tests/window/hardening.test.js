'use strict';
// The attacks on the shell, the sealed files and the staging, repeated against the test build
// (its fixture page, driven by WebKitWebDriver where the attack runs in the page) and, where
// the attack comes from the game folder or the machine, against the shipped executable.
const test = require('node:test');
const assert = require('node:assert');
const crypto = require('node:crypto');
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');
const zlib = require('node:zlib');
const { spawn, spawnSync } = require('node:child_process');
const { useXvfb, waitFor, startDriver, openSession } = require('./lib/screen');
const { BUILD, TEST_HOST, SHIPPED, gameFolders, start, exitWithin, readLog } = require('./lib/games');

const screen = useXvfb(test);
const { makeGame } = gameFolders(test, screen);
const BOTH = [['test build', TEST_HOST], ['shipped build', SHIPPED]];

// The test build on game `g` under WebKitWebDriver, once its fixture page has reported;
// `run(body)` runs an async script body in the page (`done(value)` answers).
async function drive(t, g, extraEnv = {}) {
  const driver = await startDriver({ ...g.env, ...extraEnv });
  let s = null;
  t.after(async () => {
    if (s) await driver.wd('DELETE', s).catch(() => {});
    driver.proc.kill();
  });
  s = await openSession(driver.wd, g.app);
  await driver.wd('POST', `${s}/timeouts`, { script: 120000 });
  await waitFor('the page result', () => readLog(g.log).some((l) => l.startsWith('title RESULT ')), 60000);
  const run = (body) => driver.wd('POST', `${s}/execute/async`, {
    script: `const done = arguments[arguments.length - 1]; (async () => { ${body} })().then(done, (e) => done('THREW ' + e));`,
    args: [] });
  return { run, close: async () => { await driver.wd('DELETE', s); s = null; } };
}

// A loopback TCP listener that counts the connections it is offered.
async function listener(t) {
  const seen = { count: 0 };
  const server = net.createServer((c) => { seen.count += 1; c.destroy(); });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  t.after(() => server.close());
  seen.port = server.address().port;
  return seen;
}

// A copy of `exe` in the game's folder, beside its data.
function beside(g, exe, name) {
  const copy = path.join(g.app, name);
  fs.copyFileSync(exe, copy);
  fs.chmodSync(copy, 0o755);
  return copy;
}

const entries = (dir) => (fs.existsSync(dir) ? fs.readdirSync(dir).sort() : []);

test('deep, oversized and huge-text bridge calls are answered with errors and the runner stays', async (t) => {
  const g = makeGame(TEST_HOST, { id: 'h1', N: 'Bridge' });
  const { run } = await drive(t, g);
  const got = await run(`
    // A call written by hand, as any page script can; the relay answers it by its id.
    const ask = (detail) => new Promise((resolve) => {
      const on = (e) => {
        const a = JSON.parse(e.detail);
        if (a.id !== 900001) return;
        document.removeEventListener('ztr-bridge:answer', on);
        resolve(a.ok ? 'ok' : a.error);
      };
      document.addEventListener('ztr-bridge:answer', on);
      document.dispatchEvent(new CustomEvent('ztr-bridge:call', { detail }));
    });
    const head = '{"id":900001,"op":"appName","args":';
    const settle = (p) => p.then(() => 'ok', (e) => String(e));
    return {
      deepOpen: await ask(head + '['.repeat(1e6)),
      deepClosed: await ask(head + '['.repeat(4e5) + ']'.repeat(4e5) + '}'),
      large: await ask(head + '["' + 'a'.repeat(2e6) + '"]}'),
      title20MiB: await settle(HostBridge.windowSetTitle('\\u00e9'.repeat(10 << 20))),
      title: await settle(HostBridge.windowSetTitle('\\u00e9'.repeat(4e5))),
      box: await settle(HostBridge.messageBox('x'.repeat(5e5), 'T'.repeat(9000), 'info')),
      name: await HostBridge.appName(),
    };`);
  assert.match(got.deepOpen, /^call nested too deeply/);
  assert.match(got.deepClosed, /^call nested too deeply/);
  assert.match(got.large, /^call too large/);
  assert.match(got.title20MiB, /call too large/);
  assert.strictEqual(got.title, 'ok');
  assert.strictEqual(got.box, 'ok');
  assert.strictEqual(got.name, 'ztr-runner');
  // What reached the window: whole characters, within 4 KiB.
  const log = readLog(g.log);
  assert.ok(log.includes('title ' + '\u00e9'.repeat(2048)), 'the long title is cut to 4096 bytes');
  assert.ok(log.includes(`dialog ${'T'.repeat(4096)}: ${'x'.repeat(4096)}`), 'the message box texts are cut');
});

test('"f" deletes only while this runner holds the staging lock: a later runner\'s files stay', async (t) => {
  const g = makeGame(TEST_HOST, { id: 'h2', N: 'Delete' });
  const { run } = await drive(t, g);
  // The fixture page has sent its "f"; another runner has staged since.
  for (const f of ['game', 'texture', 'uv']) fs.writeFileSync(path.join(g.staging, f), 'B');
  const answers = await run(`
    const one = () => HostBridge.hostInvoke('f').then(() => 'ok', (e) => String(e));
    return [await one(), await one(), await HostBridge.appName()];`);
  assert.deepStrictEqual(answers, ['no staged files to delete: this runner\'s were deleted already',
    'no staged files to delete: this runner\'s were deleted already', 'ztr-runner']);
  for (const f of ['game', 'texture', 'uv']) assert.strictEqual(fs.readFileSync(path.join(g.staging, f), 'utf8'), 'B', f);
});

test('the policy lets the page reach the game server and no other https or wss host', async (t) => {
  const other = await listener(t);
  const server = await listener(t);
  const g = makeGame(TEST_HOST, { id: 'h3', N: 'Policy' });
  const { run } = await drive(t, g, { ZTR_TEST_GAME_SERVER: `https://127.0.0.1:${server.port}` });
  const refused = await run(`
    const url = 'https://127.0.0.1:${other.port}/';
    const tries = [];
    tries.push(fetch(url).then(() => 'fetched', () => 'refused'));
    tries.push(new Promise((resolve) => { const i = new Image(); i.onload = () => resolve('loaded'); i.onerror = () => resolve('refused'); i.src = url + 'i.png'; }));
    tries.push(new Promise((resolve) => { try { const s = new EventSource(url + 'events'); s.onerror = () => { s.close(); resolve('refused'); }; } catch { resolve('refused'); } }));
    // A beacon is queued whatever the policy says; only the listener shows where it went.
    try { navigator.sendBeacon(url + 'beacon', 'x'); } catch {}
    tries.push(new Promise((resolve) => { try { const w = new WebSocket('wss://127.0.0.1:${other.port}/'); w.onerror = () => resolve('refused'); } catch { resolve('refused'); } }));
    return Promise.all(tries);`);
  assert.deepStrictEqual(refused, ['refused', 'refused', 'refused', 'refused']);
  // The game server's address is let through: its socket reaches the listener (the TLS
  // handshake then fails, which is not the policy's matter).
  await run(`new WebSocket('wss://127.0.0.1:${server.port}/'); return true;`);
  await waitFor('the game server connection', () => server.count > 0);
  // Everything refused above was asked for before it: none of it reached the other listener.
  assert.strictEqual(other.count, 0);
});

test('every answer of the page scheme carries the policy; asset answers are sandboxed', async (t) => {
  const g = makeGame(TEST_HOST, { id: 'h4', N: 'Headers' });
  const { run } = await drive(t, g);
  const got = await run(`
    const head = async (url) => {
      const r = await fetch(url);
      return [r.status, r.headers.get('content-security-policy'), r.headers.get('x-content-type-options')];
    };
    const data = await HostBridge.resourceFilePath('data');
    const asset = HostBridge.fileAssetUrl(data) + '%5C';
    // The attack: a 404 of our origin in a frame, with eval, Function and a written script.
    const frame = document.createElement('iframe');
    await new Promise((resolve) => { frame.onload = resolve; frame.src = 'no-such'; document.body.append(frame); });
    const w = frame.contentWindow;
    const tryIt = (f) => { try { f(); return 'ran'; } catch (e) { return 'refused'; } };
    window.wrote = false;
    frame.contentDocument.write('<script>top.wrote = true<\\/script>');
    return {
      missing: await head('ztr://app/no-such'),
      script: await head('check.js'),
      wasm: await head('tiny.wasm'),
      asset: await head(asset + 'sound%5Cok.txt'),
      assetMissing: await head(asset + 'no-such'),
      evalInFrame: tryIt(() => w.eval('1')),
      functionInFrame: tryIt(() => new w.Function('return 1')()),
      wrote: window.wrote,
    };`);
  for (const k of ['missing', 'script', 'wasm']) {
    assert.match(String(got[k][1]), /^default-src 'self' data: blob: ztr-asset:\/\/localhost https:\/\/\*\.ztr\.invalid:\* wss:\/\/\*\.ztr\.invalid:\*;.* script-src 'self' 'wasm-unsafe-eval' 'sha256-/, k);
    assert.strictEqual(got[k][2], 'nosniff', k);
  }
  assert.strictEqual(got.missing[0], 404);
  assert.deepStrictEqual(got.asset, [200, "default-src 'none'; sandbox", 'nosniff']);
  assert.deepStrictEqual(got.assetMissing, [404, "default-src 'none'; sandbox", 'nosniff']);
  assert.strictEqual(got.evalInFrame, 'refused');
  assert.strictEqual(got.functionInFrame, 'refused');
  assert.strictEqual(got.wrote, false);
});

test('a folder swapped for a link during requests, or data replaced by a link to /, leaks nothing', async (t) => {
  const g = makeGame(TEST_HOST, { id: 'h5', N: 'Race' });
  const outside = path.join(g.dir, 'outside');
  fs.mkdirSync(outside);
  fs.writeFileSync(path.join(outside, 'ok.txt'), 'LEAK');
  fs.symlinkSync(outside, path.join(g.data, 'swap'));
  const { run } = await drive(t, g);
  // A separate process swaps data/sound and the link to the outside folder, back and forth.
  const swapper = spawn(process.execPath, ['-e', `
    const fs = require('fs');
    const [sound, keep, link] = ['sound', 'sound.real', 'swap'].map((n) => ${JSON.stringify(g.data)} + '/' + n);
    for (;;) { fs.renameSync(sound, keep); fs.renameSync(link, sound); fs.renameSync(sound, link); fs.renameSync(keep, sound); }`],
  { stdio: 'ignore' });
  const swapperGone = new Promise((resolve) => swapper.on('exit', resolve));
  t.after(() => swapper.kill('SIGKILL'));
  const race = await run(`
    const url = HostBridge.fileAssetUrl(await HostBridge.resourceFilePath('data')) + '%5Csound%5Cok.txt';
    const counts = { served: 0, leaked: 0, refused: 0 };
    for (let i = 0; i < 3000; i++) {
      const r = await fetch(url + '?' + i);
      if (!r.ok) { counts.refused += 1; continue; }
      const text = await r.text();
      counts.served += 1;
      if (text === 'LEAK') counts.leaked += 1;
    }
    return counts;`);
  swapper.kill('SIGKILL');
  assert.strictEqual(race.leaked, 0, JSON.stringify(race));
  assert.ok(race.served > 0, 'the race ran: ' + JSON.stringify(race));
  // data itself replaced by a link to / after start.
  await swapperGone;
  fs.renameSync(g.data, g.data + '.old');
  fs.symlinkSync('/', g.data);
  const after = await run(`
    const data = HostBridge.fileAssetUrl(await HostBridge.resourceFilePath('data')) + '%5C';
    const get = (rel) => fetch(data + rel).then((r) => (r.ok ? r.text() : r.status));
    return [await get('etc%5Chostname'), await get('game')];`);
  assert.strictEqual(after[0], 404);
  // Still the folder opened at start: its sealed game, not a file of /.
  assert.strictEqual(typeof after[1], 'string');
});

// A big sealed game for the staging tests: its texture takes a while to decrypt.
function bigGame(exe, id) {
  const g = makeGame(exe, { id, N: 'Big' }, { seal: false });
  fs.writeFileSync(path.join(g.data, 'texture'), crypto.randomBytes(48 << 20));
  const r = spawnSync(path.join(g.app, 'runner'), ['--build'], { env: g.env });
  assert.strictEqual(r.status, 0, String(r.stderr));
  beside(g, SHIPPED, 'shipped');
  return g;
}

test('kill -9 at any point of staging, then a start: no plain text of the earlier run remains', async (t) => {
  const g = bigGame(TEST_HOST, 'h6');
  // Killed at spread-out moments from the start, the shipped build and the test build in turn.
  for (let i = 0; i < 6; i++) {
    const exe = path.join(g.app, i % 2 ? 'runner' : 'shipped');
    const run = start(g, [], {}, exe);
    await new Promise((resolve) => setTimeout(resolve, 40 + 90 * i));
    run.proc.kill('SIGKILL');
    await run.exited;
  }
  // What a killed run of an earlier build could leave: a named temporary.
  fs.mkdirSync(g.staging, { recursive: true });
  fs.writeFileSync(path.join(g.staging, '.texture.Xy12ab'), 'plain');
  const run = start(g);
  t.after(() => run.proc.kill('SIGKILL'));
  await waitFor('the page result', () => readLog(g.log).some((l) => l.startsWith('title RESULT ')), 60000);
  assert.deepStrictEqual(entries(g.staging), ['staging.lock']);
  // A stopping signal ends the runner as a closed window does.
  run.proc.kill('SIGTERM');
  assert.strictEqual((await exitWithin(run)).code, 0);

  // A fatal stop after game was staged (a damaged uv) leaves nothing either.
  for (const [build, exe] of BOTH) {
    const uv = fs.readFileSync(path.join(g.data, 'uv'));
    // Byte 0 is cipher text wherever the runs lie.
    uv[0] ^= 1;
    fs.writeFileSync(path.join(g.data, 'uv'), uv);
    const { code, stderr } = await exitWithin(start(g, [], {}, beside(g, exe, 'copy')));
    assert.strictEqual(code, 1, build);
    assert.match(stderr, /sealed uv is damaged/, build);
    assert.deepStrictEqual(entries(g.staging), ['staging.lock'], build);
    uv[0] ^= 1;
    fs.writeFileSync(path.join(g.data, 'uv'), uv);
  }
});

test('a staging folder that is a link, another user\'s or writable by others is refused', async (t) => {
  const cases = [
    ['writable by all', (dir) => { fs.mkdirSync(dir); fs.chmodSync(dir, 0o777); }, /other users can write to it \(mode 777\)/],
    ['a link', (dir) => { fs.mkdirSync(dir + '.elsewhere'); fs.symlinkSync(dir + '.elsewhere', dir); }, /it is a symbolic link/],
  ];
  if (process.getuid?.() === 0)
    cases.push(['another user\'s', (dir) => { fs.mkdirSync(dir, { mode: 0o700 }); fs.chownSync(dir, 65534, 65534); }, /belongs to another user \(uid 65534\)/]);
  for (const [name, make, message] of cases) {
    for (const [build, exe] of BOTH) {
      const g = makeGame(exe, { id: 'h7', N: 'INJECTED' });
      fs.mkdirSync(path.dirname(g.staging), { recursive: true });
      make(g.staging);
      const { code, stderr } = await exitWithin(start(g));
      assert.strictEqual(code, 1, `${name}, ${build}`);
      assert.match(stderr, new RegExp('cannot use the staging folder ' + g.staging.replace(/[/.]/g, '\\$&') + ': '), `${name}, ${build}`);
      assert.match(stderr, message, `${name}, ${build}`);
      assert.deepStrictEqual(readLog(g.log), [], 'the window never showed');
      for (const dir of [g.staging, g.staging + '.elsewhere'])
        assert.ok(!entries(dir).some((f) => ['game', 'texture', 'uv'].includes(f)), `${name}, ${build}: nothing staged`);
    }
  }
});

// The development key of this build, as a build folder holds it.
const buildKey = () => Buffer.from(/ZTR_DATA_KEY:STRING=([0-9A-Fa-f]{64})/.exec(fs.readFileSync(path.join(BUILD, 'CMakeCache.txt'), 'utf8'))[1], 'hex');

// Three files sealed as builds before per-file IVs did: every body under the nonce itself.
function oneIvSet(plain, key) {
  const nonce = crypto.randomBytes(12);
  const bodies = plain.map((p) => {
    const c = crypto.createCipheriv('aes-256-gcm', key, nonce);
    return Buffer.concat([c.update(p), c.final(), c.getAuthTag()]);
  });
  const selector = bodies[0][0] % 3;
  const prefixes = [Buffer.from('504b0304', 'hex'), Buffer.from('89504e470d0a1a0a', 'hex'), Buffer.alloc(0)];
  return bodies.map((b, k) => {
    const q = Math.min(b[1] + 2, b.length);
    return Buffer.concat([prefixes[k], b.subarray(0, q), k === selector ? nonce : crypto.randomBytes(12), b.subarray(q)]);
  });
}

test('each sealed file has its own IV: identical plain files give unrelated bodies; a set of one IV asks to be sealed again', async (t) => {
  const g = makeGame(SHIPPED, { id: 'h8' }, { seal: false });
  // The attack XORed the sealed game and texture with the known texture.
  const plain = crypto.randomBytes(4096);
  for (const f of ['game', 'texture', 'uv']) fs.writeFileSync(path.join(g.data, f), plain);
  assert.strictEqual(spawnSync(path.join(g.app, 'runner'), ['--build'], { env: g.env }).status, 0);
  // The last 1000 bytes before each tag encrypt the same plain bytes at the same places.
  const tails = ['game', 'texture', 'uv'].map((f) => fs.readFileSync(path.join(g.data, f)).subarray(-1016, -16));
  for (const [a, b] of [[0, 1], [0, 2], [1, 2]]) {
    const same = tails[a].reduce((n, v, i) => n + (v === tails[b][i]), 0);
    assert.ok(same < 100, `bodies ${a} and ${b} share ${same} of 1000 bytes`);
  }
  const key = buildKey();
  const old = oneIvSet([Buffer.from(JSON.stringify({ id: 'h8', N: 'Old' })), fs.readFileSync(path.join(g.data, 'icon.png')), Buffer.from([1, 0])], key);
  ['game', 'texture', 'uv'].forEach((f, k) => fs.writeFileSync(path.join(g.data, f), old[k]));
  for (const [build, exe] of BOTH) {
    const { code, stderr } = await exitWithin(start(g, [], {}, beside(g, exe, 'copy')));
    assert.strictEqual(code, 1, build);
    assert.match(stderr, /sealed by an earlier build of ztr-runner.*seal the game again with this build \(ztr-runner --build\)/, build);
    assert.deepStrictEqual(entries(g.staging), ['staging.lock'], build);
  }
});

// A valid grayscale PNG of w x h, every row blank.
function png(w, h) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => { let c = 0xffffffff; for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8); return (c ^ 0xffffffff) >>> 0; };
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type), data]);
    const out = Buffer.alloc(body.length + 8);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc(body), body.length + 4);
    return out;
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(w, 0);
  ihdr.writeUInt32BE(h, 4);
  ihdr[8] = 8;  // 8-bit grayscale
  return Buffer.concat([Buffer.from('89504e470d0a1a0a', 'hex'), chunk('IHDR', ihdr),
    chunk('IDAT', zlib.deflateSync(Buffer.alloc((w + 1) * h))), chunk('IEND', Buffer.alloc(0))]);
}

test('the icon must be a PNG or ICO within 1 MiB and 1024 x 1024: the rest is refused with a console line', async (t) => {
  const g = makeGame(TEST_HOST, { id: 'h9', N: 'Icons' });
  const icons = {
    'icon.svg': '<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64"><rect width="64" height="64"/></svg>',
    'icon.tga': Buffer.concat([Buffer.from([0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0, 16, 0, 32, 0]), Buffer.alloc(16 * 16 * 4, 255)]),
    'huge.png': png(6000, 6000),
    'heavy.png': Buffer.concat([png(16, 16).subarray(0, -12), Buffer.alloc(1 << 20), png(16, 16).subarray(-12)]),
    'small.png': png(64, 64),
  };
  for (const [name, bytes] of Object.entries(icons)) fs.writeFileSync(path.join(g.data, name), bytes);
  const { run: page } = await drive(t, g);
  const got = await page(`
    const data = await HostBridge.resourceFilePath('data');
    const out = {};
    for (const name of ${JSON.stringify(Object.keys(icons))})
      out[name] = await HostBridge.windowSetIcon(data + '/' + name).then(() => 'ok', (e) => String(e));
    return out;`);
  assert.match(got['icon.svg'], /^the icon is not a PNG or ICO image/);
  assert.match(got['icon.tga'], /^the icon is not a PNG or ICO image/);
  assert.match(got['huge.png'], /^the icon is larger than 1024 x 1024 pixels/);
  assert.match(got['heavy.png'], /^the icon file is larger than 1048576 bytes/);
  assert.strictEqual(got['small.png'], 'ok');
  // The shipped build's page sets data/icon at once: an SVG there is refused on its console.
  const s = makeGame(SHIPPED, { id: 'h9s', N: 'Icons' });
  fs.writeFileSync(path.join(s.data, 'icon'), icons['icon.svg']);
  const shipped = start(s);
  t.after(() => shipped.proc.kill('SIGKILL'));
  await waitFor('the refusal on the console', () => shipped.stderr().includes('ztr-runner: window icon refused: the icon is not a PNG or ICO image: ' + path.join(s.data, 'icon')), 30000);
});

test('a sealed file above the size limit is refused at once, before it is read', async (t) => {
  for (const [build, exe] of BOTH) {
    const g = makeGame(exe, { id: 'h10', N: 'Big' });
    // A sparse 600 MiB game: the attack's 1 GiB file took 2.2 GB before failing.
    fs.truncateSync(path.join(g.data, 'game'), 600 << 20);
    const { code, stderr } = await exitWithin(start(g));
    assert.strictEqual(code, 1, build);
    assert.match(stderr, /sealed game is too large \(629145600 bytes; this build opens at most 536870912\)/, build);
    assert.deepStrictEqual(entries(g.staging), ['staging.lock'], build);
  }
});

test('games in different folders keep their own local storage', async (t) => {
  const a = makeGame(TEST_HOST, { id: 'h11', N: 'A' });
  const b = makeGame(TEST_HOST, { id: 'h11', N: 'B' });
  // One data home for both, as on a player's machine.
  b.env.XDG_DATA_HOME = a.env.XDG_DATA_HOME;
  const session = async (g, body) => {
    const { run, close } = await drive(t, g);
    const v = await run(body);
    await close();
    await waitFor('the window to close', () => readLog(g.log).includes('close'));
    fs.rmSync(g.log);
    return v;
  };
  assert.strictEqual(await session(a, `localStorage.setItem('secret', 'of A'); return localStorage.getItem('secret');`), 'of A');
  assert.strictEqual(await session(b, `return localStorage.getItem('secret');`), null);
  assert.strictEqual(await session(a, `return localStorage.getItem('secret');`), 'of A');
  const homes = entries(path.join(a.env.XDG_DATA_HOME, 'ztr-runner'));
  assert.strictEqual(homes.length, 2, homes.join(' '));
  for (const h of homes) {
    assert.match(h, /^[0-9a-f]{32}$/);
    assert.strictEqual(fs.statSync(path.join(a.env.XDG_DATA_HOME, 'ztr-runner', h)).mode & 0o777, 0o700);
  }
  // Nothing of the web view's own is left in the staging folder the page can read.
  assert.deepStrictEqual(entries(a.staging), ['staging.lock']);
});
