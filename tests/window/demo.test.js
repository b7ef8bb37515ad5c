'use strict';
// The packed and sealed demo game in the real window with the real page (a test build of the
// host, driven by WebKitWebDriver): it loads its sprites, sounds, music and its own font up to a
// full bar and starts; without one of its sound files it shows message 74 once and never starts.
// Screenshots go to build/test-logs/.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn, spawnSync, execFileSync } = require('node:child_process');

const ROOT = path.resolve(__dirname, '..', '..');
const BUILD = path.join(ROOT, 'build');
const HOST = path.join(BUILD, 'tests', 'window', 'ztr-runner-page-test');
const LOGS = path.join(BUILD, 'test-logs');

let display;
let xvfb;

test.before(async () => {
  xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  display = await new Promise((resolve, reject) => {
    let text = '';
    xvfb.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) resolve(':' + text.trim());
    });
    xvfb.on('exit', () => reject(new Error('Xvfb did not start')));
  });
});
test.after(() => xvfb.kill());

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
async function waitFor(what, fn, ms = 30000) {
  for (const end = Date.now() + ms; Date.now() < end; await sleep(100)) {
    const v = await fn();
    if (v) return v;
  }
  throw new Error('timed out waiting for ' + what);
}

// The demo packed from its sources, with `gone` removed, sealed beside a copy of the host.
function demoApp(gone) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'ztr-window-demo-'));
  const app = path.join(dir, 'app');
  fs.mkdirSync(app);
  fs.copyFileSync(HOST, path.join(app, 'runner'));
  fs.chmodSync(path.join(app, 'runner'), 0o755);
  execFileSync(path.join(BUILD, 'ztr'), ['pack', path.join(ROOT, 'demo'), path.join(app, 'data')]);
  if (gone) fs.rmSync(path.join(app, 'data', gone));
  // No shader cache: nothing writes into the folder once the runner has ended.
  const env = { ...process.env, DISPLAY: display, XDG_CACHE_HOME: path.join(dir, 'cache'),
    ZTR_TEST_EVENT_LOG: path.join(dir, 'log'), MESA_SHADER_CACHE_DISABLE: 'true' };
  const exe = path.join(fs.realpathSync(app), 'runner');
  const r = spawnSync(exe, ['--build'], { env });
  assert.strictEqual(r.status, 0, String(r.stderr));
  // The driver starts the runner, and the runner its web view processes: all of them are found
  // by the event log setting they inherit, which names this folder.
  const mark = Buffer.from(`ZTR_TEST_EVENT_LOG=${env.ZTR_TEST_EVENT_LOG}\0`);
  const running = () => fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p) && Number(p) !== process.pid).filter((p) => {
    try { return fs.readFileSync(`/proc/${p}/environ`).includes(mark); } catch { return false; }
  }).map(Number);
  // Once the window is gone: they end (or are ended), then the folder goes.
  const remove = async () => {
    await waitFor('the runner to end', () => running().length === 0, 30000)
      .catch(() => running().forEach((pid) => process.kill(pid, 'SIGKILL')));
    fs.rmSync(dir, { recursive: true, force: true, maxRetries: 20, retryDelay: 250 });
  };
  return { app, env, remove };
}

// Starts the app through WebKitWebDriver; returns `run(script)` (an async script whose last
// argument is its callback) and `shot(name)`.
async function drive(t, g) {
  let driver;
  let port;
  let s = null;
  // The session closes the window first; a driver killed before that would leave it open.
  t.after(async () => {
    if (s) await wd('DELETE', s).catch(() => {});
    driver?.kill();
    await g.remove();
  });
  // The driver takes a fixed port; try a few until one is free.
  for (let i = 0; i < 5 && !driver; i++) {
    port = 20000 + Math.floor(Math.random() * 30000);
    const p = spawn('WebKitWebDriver', [`--port=${port}`], { env: g.env, stdio: 'ignore' });
    const up = await waitFor('the driver', async () => {
      if (p.exitCode !== null) return 'gone';
      try { await fetch(`http://127.0.0.1:${port}/status`); return 'up'; } catch { return false; }
    }, 5000).catch(() => 'gone');
    if (up === 'up') driver = p; else p.kill();
  }
  assert.ok(driver, 'WebKitWebDriver did not start');
  const wd = async (method, url, body) => {
    const r = await fetch(`http://127.0.0.1:${port}${url}`, { method, body: body && JSON.stringify(body) });
    return (await r.json()).value;
  };
  const session = await wd('POST', '/session', { capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': {
    binary: path.join(g.app, 'runner'), args: ['--automation'] } } } });
  assert.ok(session.sessionId, JSON.stringify(session));
  s = `/session/${session.sessionId}`;
  // A loaded machine takes its time: scripts wait up to two minutes.
  await wd('POST', `${s}/timeouts`, { script: 120000 });
  const run = (script) => wd('POST', `${s}/execute/async`, { script, args: [] });
  const shot = (name) => {
    fs.mkdirSync(LOGS, { recursive: true });
    const file = path.join(LOGS, name);
    execFileSync('import', ['-display', display, '-window', 'root', file]);
    return file;
  };
  return { run, shot };
}

// Share of the screenshot's pixels within a few percent of `colour`.
const share = (file, colour) => Number(execFileSync('convert', [file, '-fuzz', '6%', '-fill', 'black', '+opaque', colour,
  '-fill', 'white', '-opaque', colour, '-colorspace', 'gray', '-format', '%[fx:mean]', 'info:']).toString());

test('the sealed demo loads every resource, its own font included, to a full bar and starts', async (t) => {
  const { run, shot } = await drive(t, demoApp());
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
});

test('the sealed demo without a sound file shows message 74 once and never starts', async (t) => {
  const { run, shot } = await drive(t, demoApp('sound/jump.wav'));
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
