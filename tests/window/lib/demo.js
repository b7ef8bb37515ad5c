'use strict';
// The packed and sealed demo game beside a copy of the real page's test host, and a
// WebKitWebDriver session that starts it.
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync, execFileSync } = require('node:child_process');
const { waitFor, startDriver, openSession } = require('./screen');

const ROOT = path.resolve(__dirname, '..', '..', '..');
const BUILD = path.join(ROOT, 'build');
const HOST = path.join(BUILD, 'tests', 'window', 'ztr-runner-page-test');
const LOGS = path.join(BUILD, 'test-logs');

// The demo packed from its sources, with `gone` removed, sealed beside a copy of the host, shown
// on `screen`. `running()` lists the processes of its runs; `remove()` waits for them to end (or
// ends them), then removes the folder.
function demoApp(screen, gone) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'ztr-window-demo-'));
  const app = path.join(dir, 'app');
  fs.mkdirSync(app);
  fs.copyFileSync(HOST, path.join(app, 'runner'));
  fs.chmodSync(path.join(app, 'runner'), 0o755);
  execFileSync(path.join(BUILD, 'ztr'), ['pack', path.join(ROOT, 'demo'), path.join(app, 'data')]);
  if (gone) fs.rmSync(path.join(app, 'data', gone));
  // No shader cache: nothing writes into the folder once the runner has ended.
  const env = { ...process.env, DISPLAY: screen.display, XDG_CACHE_HOME: path.join(dir, 'cache'),
    XDG_DATA_HOME: path.join(dir, 'share'), ZTR_TEST_EVENT_LOG: path.join(dir, 'log'), MESA_SHADER_CACHE_DISABLE: 'true' };
  const exe = path.join(fs.realpathSync(app), 'runner');
  const r = spawnSync(exe, ['--build'], { env });
  assert.strictEqual(r.status, 0, String(r.stderr));
  // The driver starts the runner, and the runner its web view processes: all of them are found
  // by the event log setting they inherit, which names this folder.
  const mark = Buffer.from(`ZTR_TEST_EVENT_LOG=${env.ZTR_TEST_EVENT_LOG}\0`);
  const running = () => fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p) && Number(p) !== process.pid).filter((p) => {
    try { return fs.readFileSync(`/proc/${p}/environ`).includes(mark); } catch { return false; }
  }).map(Number);
  // Ends every one of them at once, as a crash or a power cut would; answers how many there
  // were. A process that is gone (a zombie too) no longer shows its environment.
  const kill = async () => {
    let n = 0;
    // one of them may start another while they are being ended
    for (let left = running(); left.length; left = running()) {
      for (const pid of left) {
        try { process.kill(pid, 'SIGKILL'); n++; } catch { /* gone meanwhile */ }
      }
      await waitFor('the killed processes to go', () => !running().some((pid) => left.includes(pid)), 10000);
    }
    return n;
  };
  // Once the window is gone: they end (or are ended), then the folder goes.
  const remove = async () => {
    await waitFor('the runner to end', () => running().length === 0, 30000)
      .catch(() => running().forEach((pid) => process.kill(pid, 'SIGKILL')));
    fs.rmSync(dir, { recursive: true, force: true, maxRetries: 20, retryDelay: 250 });
  };
  return { dir, app, env, log: env.ZTR_TEST_EVENT_LOG, running, kill, remove };
}

// Starts the app of `g` through WebKitWebDriver; returns `run(script)` (an async script whose
// last argument is its callback, after `args`), `shot(name)` (a screenshot of `screen` in the
// logs folder), `key(type, value)` and `stop()`, which closes the session and stops the driver
// (also done after the test, followed by `g.remove()` unless `keep`).
async function drive(t, g, screen, { keep = false } = {}) {
  let driver;
  let s = null;
  // The session closes the window first; a driver killed before that would leave it open.
  const stop = async () => {
    if (s) await driver.wd('DELETE', s).catch(() => {});
    s = null;
    driver?.proc.kill();
  };
  t.after(async () => {
    await stop();
    if (!keep) await g.remove();
  });
  driver = await startDriver(g.env);
  const { wd } = driver;
  s = await openSession(wd, g.app);
  // A loaded machine takes its time: scripts wait up to two minutes.
  await wd('POST', `${s}/timeouts`, { script: 120000 });
  const run = (script, ...args) => wd('POST', `${s}/execute/async`, { script, args });
  // Presses (down) or lets go of (up) one key, as the keyboard would.
  const key = (type, value) => wd('POST', `${s}/actions`, { actions: [{ type: 'key', id: 'keys', actions: [{ type, value }] }] });
  const shot = (name) => {
    fs.mkdirSync(LOGS, { recursive: true });
    const file = path.join(LOGS, name);
    execFileSync('import', ['-display', screen.display, '-window', 'root', file]);
    return file;
  };
  return { run, shot, key, stop, driver };
}

module.exports = { ROOT, BUILD, LOGS, demoApp, drive };
