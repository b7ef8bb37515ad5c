'use strict';
// The real window under Xvfb: the test build of the host (fixture page in page/) and the
// shipped executable for the runtime check.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { spawn, spawnSync, execFileSync } = require('node:child_process');
const { useXvfb, sleep, waitFor, startDriver, openSession } = require('./lib/screen');

const { BUILD, TEST_HOST, SHIPPED, gameFolders, start, exitWithin, readLog } = require('./lib/games');

const XCLOSE = path.join(BUILD, 'tests', 'window', 'xclose');
const LOGS = path.join(BUILD, 'test-logs');

const screen = useXvfb(test);
const { makeGame } = gameFolders(test, screen);
const x = (...args) => spawnSync(XCLOSE, args, { env: { ...process.env, DISPLAY: screen.display } }).status;

test('a sealed game starts, the page shows the window, the staged files go, close waits for the page', async (t) => {
  const g = makeGame(TEST_HOST, { id: 't1', N: 'Shell Test Game' });
  const run = start(g);
  t.after(() => run.proc.kill('SIGKILL'));
  const resultLine = await waitFor('the page result', () => readLog(g.log).find((l) => l.startsWith('title RESULT ')));
  const log = readLog(g.log);
  // Hidden until the page shows it; the game's title is set first.
  assert.strictEqual(log[0], 'title Shell Test Game');
  assert.ok(log.indexOf('show') > log.indexOf('size 800x608'), log.join('\n'));
  const title = resultLine.slice('title '.length);
  assert.strictEqual(x('viewable', title), 0, 'the window is shown');

  const r = JSON.parse(title.slice('RESULT '.length));
  assert.deepStrictEqual(r.f, { ok: true });
  assert.strictEqual(r.staged, true);
  assert.deepStrictEqual(r.bitmap, { ok: true, v: 4 });
  assert.deepStrictEqual(r.uv, [1, 2, 3]);
  assert.deepStrictEqual(r.sound, { ok: true, v: 3 });
  for (const k of ['outside', 'traversal', 'link']) assert.strictEqual(r[k].ok, false, k);
  assert.deepStrictEqual(r.unknownCommand, { ok: false, e: 'command F not found' });
  assert.deepStrictEqual(r.unknownOp, { ok: false, e: 'operation fsReadFile is not available' });
  assert.strictEqual(r.escape.ok, false);
  assert.strictEqual(r.directHandler, 'undefined');
  assert.strictEqual(r.name, 'ztr-runner');
  assert.strictEqual(r.version, '0.3.0');
  assert.strictEqual(r.scale, 1);
  assert.deepStrictEqual(r.wasm, { ok: true, v: 42 });
  assert.deepStrictEqual(r.icon, { ok: true });
  assert.strictEqual(r.iconOutside.ok, false);
  // The second inline script of tampered.html differs by one character: refused.
  assert.deepStrictEqual(r.csp, ['/index.html:1', '/index.html:2', '/tampered.html:1']);
  for (const f of ['game', 'texture', 'uv']) assert.ok(!fs.existsSync(path.join(g.staging, f)), f);

  // The screenshot is not blank: the page's colours are on screen.
  fs.mkdirSync(LOGS, { recursive: true });
  const shot = path.join(LOGS, 'window.png');
  const colours = () => {
    execFileSync('import', ['-display', screen.display, '-window', 'root', shot]);
    return Number(execFileSync('convert', [shot, '-format', '%k', 'info:']).toString());
  };
  // The first frame may still be on its way to the screen.
  await waitFor('the page on screen', () => colours() > 3, 10000);

  // The first close request is refused by the page's handler, the second accepted.
  assert.strictEqual(x('close', title), 0);
  await waitFor('the first close request', () => readLog(g.log).includes('title close request 1'));
  await sleep(300);
  assert.strictEqual(run.proc.exitCode, null, 'still running after a refused close');
  assert.strictEqual(x('viewable', 'close request 1'), 0);
  assert.strictEqual(x('close', 'close request 1'), 0);
  const { code } = await exitWithin(run);
  assert.strictEqual(code, 0);
  assert.deepStrictEqual(readLog(g.log).slice(-2), ['title close request 2', 'close']);
});

test('window.close() from the page ends the application without showing the window', async (t) => {
  const cases = [
    [{ closeAtOnce: true }, []],
    // "e" shows the runtime dialog (closed by the test build after 300 ms) and answers after it.
    [{ failurePath: true }, [/^dialog Runtime Error: No supported WebKitGTK 4\.1 runtime found\./, /^title after e, waited true$/]],
  ];
  for (const [flags, middle] of cases) {
    const g = makeGame(TEST_HOST, { id: 't2', N: 'Closing', ...flags });
    const { code } = await exitWithin(start(g));
    assert.strictEqual(code, 0);
    const log = readLog(g.log);
    assert.strictEqual(log.length, middle.length + 2, log.join('\n'));
    assert.strictEqual(log[0], 'title Closing');
    middle.forEach((re, i) => assert.match(log[i + 1], re));
    assert.strictEqual(log.at(-1), 'close');
  }
});

test('a damaged sealed file stops the start before the window is shown', async (t) => {
  const g = makeGame(TEST_HOST, { id: 't3', N: 'Damaged' });
  const uv = fs.readFileSync(path.join(g.data, 'uv'));
  // Every byte after the first is changed, so whatever the layout, the body cannot open.
  for (let i = 1; i < uv.length; i++) uv[i] ^= 0x5a;
  fs.writeFileSync(path.join(g.data, 'uv'), uv);
  const { code, stderr } = await exitWithin(start(g));
  assert.strictEqual(code, 1);
  assert.match(stderr, /ztr-runner: /);
  assert.deepStrictEqual(readLog(g.log), []);
});

for (const args of [[], ['--build']]) {
  test(`without the web view runtime (${args.join(' ') || 'normal start'}): only the runtime dialog, then failure`, async (t) => {
    const g = makeGame(TEST_HOST, { id: 't4', N: 'No runtime' }, { seal: false });
    const plain = fs.readFileSync(path.join(g.data, 'game'));
    const { code } = await exitWithin(start(g, args, { ZTR_TEST_WEBKIT_LIBRARY: 'libwebkit2gtk-none.so.0' }));
    assert.strictEqual(code, 1);
    const log = readLog(g.log);
    assert.strictEqual(log.length, 1, log.join('\n'));
    assert.match(log[0], /^dialog Runtime Error: No supported WebKitGTK 4\.1 runtime found\./);
    // Build mode never ran: the plain file is untouched.
    assert.deepStrictEqual(fs.readFileSync(path.join(g.data, 'game')), plain);
  });
}

test('without a display the runner says so on stderr; build mode needs none', async () => {
  // No X display, and no Wayland one to fall back on.
  const noDisplay = { DISPLAY: '', WAYLAND_DISPLAY: '', GDK_BACKEND: 'x11' };
  const cases = [
    [[], {}, 1, [/^ztr-runner: cannot open the display \(DISPLAY is not set\)$/]],
    [[], { ZTR_TEST_WEBKIT_LIBRARY: 'libwebkit2gtk-none.so.0' }, 1,
      [/^ztr-runner: cannot open the display \(DISPLAY is not set\): no runtime dialog$/,
        /^ztr-runner: no usable WebKitGTK 4\.1 runtime: /]],
    [['--build'], {}, 0, []],
  ];
  for (const [args, env, status, lines] of cases) {
    const what = `${args.join(' ') || 'normal start'} ${JSON.stringify(env)}`;
    const g = makeGame(TEST_HOST, { id: 't7', N: 'No display' }, { seal: false });
    const plain = fs.readFileSync(path.join(g.data, 'game'));
    const { code, stderr } = await exitWithin(start(g, args, { ...noDisplay, ...env }));
    assert.strictEqual(code, status, `${what}: ${stderr}`);
    const said = stderr.split('\n').filter(Boolean);
    assert.strictEqual(said.length, lines.length, `${what}: ${stderr}`);
    lines.forEach((re, i) => assert.match(said[i], re, what));
    assert.deepStrictEqual(readLog(g.log), [], what);
    // Only build mode touches the game: it seals it.
    assert.strictEqual(fs.readFileSync(path.join(g.data, 'game')).equals(plain), status !== 0, what);
  }
});

const webkitLib = (() => {
  const r = spawnSync('ldconfig', ['-p']);
  const m = /=> (\S*libwebkit2gtk-4\.1\.so\.0)\n/.exec(String(r.stdout));
  return m && m[1];
})();
// Root, and a mount namespace in which the library can really be covered.
const canHide = process.getuid?.() === 0 && webkitLib &&
  spawnSync('unshare', ['-m', 'sh', '-c', 'mount --bind /dev/null "$0"', webkitLib]).status === 0;

test('the shipped executable with the runtime hidden by a mount namespace shows the dialog and fails, also with --build',
  { skip: !canHide && 'needs root, unshare and the installed library' }, async (t) => {
    for (const args of [[], ['--build']]) {
      const g = makeGame(SHIPPED, { id: 't5', N: 'Hidden' }, { seal: false });
      const plain = fs.readFileSync(path.join(g.data, 'game'));
      const proc = spawn('unshare', ['-m', 'sh', '-c', 'mount --bind /dev/null "$0" && exec "$@"',
        webkitLib, path.join(g.app, 'runner'), ...args], { env: g.env, stdio: ['ignore', 'ignore', 'pipe'] });
      let stderr = '';
      proc.stderr.on('data', (d) => { stderr += d; });
      let exitCode = null;
      const exited = new Promise((resolve) => proc.on('exit', (code) => { exitCode = code; resolve(code); }));
      t.after(() => proc.kill('SIGKILL'));
      // A busy machine can take long to start GTK in the namespace. Ending without the dialog
      // fails at once, with what the runner said.
      await waitFor('the runtime dialog', () => {
        if (exitCode !== null) throw new Error(`the runner ended (${exitCode}) without the dialog`);
        return x('viewable', 'Runtime Error') === 0;
      }, 60000).catch((e) => { throw new Error(`${e.message} (${args.join(' ') || 'normal start'}; stderr: ${stderr})`); });
      assert.strictEqual(x('close', 'Runtime Error'), 0);
      assert.strictEqual(await exited, 1);
      assert.deepStrictEqual(fs.readFileSync(path.join(g.data, 'game')), plain);
    }
  });

test('WebKitWebDriver drives the test build: scripts run in the real page with the real bridge', async (t) => {
  const g = makeGame(TEST_HOST, { id: 't6', N: 'Driven' });
  const driver = await startDriver(g.env);
  t.after(() => driver.proc.kill());
  const { wd } = driver;
  const s = await openSession(wd, g.app);
  assert.strictEqual(await wd('GET', `${s}/url`), 'ztr://app/index.html');
  await waitFor('the page result', () => readLog(g.log).some((l) => l.startsWith('title RESULT ')));
  const version = await wd('POST', `${s}/execute/async`, { script:
    'const done = arguments[0]; HostBridge.appVersion().then(done, (e) => done("error " + e));', args: [] });
  assert.strictEqual(version, '0.3.0');
  assert.strictEqual(await wd('POST', `${s}/execute/sync`, { script: 'return document.getElementById("head").textContent', args: [] }), 'READY');
  await wd('DELETE', s);
  await waitFor('the window to close', () => readLog(g.log).includes('close'));
});
