'use strict';
// Game folders for the window tests: a copy of a runner beside a `data` folder with a small
// sealed game, started with its own cache, data and event-log settings.
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn, spawnSync, execFileSync } = require('node:child_process');

const ROOT = path.resolve(__dirname, '..', '..', '..');
const BUILD = path.join(ROOT, 'build');
const TEST_HOST = path.join(BUILD, 'tests', 'window', 'ztr-runner-test');
const SHIPPED = path.join(BUILD, 'ztr-runner');

// The helpers of one test file. Its folders go when the whole file is done: a test's own
// clean-up steps run in the order they were registered, so removing the folder there would race
// the runner, its web process (still writing its shader cache) and the driver, which are stopped
// by later steps.
function gameFolders(test, screen) {
  const folders = [];
  test.after(() => {
    for (const dir of folders) {
      try {
        fs.rmSync(dir, { recursive: true, force: true, maxRetries: 40, retryDelay: 250 });
      } catch (e) {
        // A web process that outlived its killed runner may still be writing its shader cache:
        // a folder left in /tmp is not a failure of the tests.
        console.error(`could not remove ${dir}: ${e.message}`);
      }
    }
  });

  // A folder with a copy of `exe` and the plain game files; sealed with --build unless told not.
  function makeGame(exe, game, { seal = true } = {}) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'ztr-window-'));
    folders.push(dir);
    const app = path.join(dir, 'app');
    const data = path.join(app, 'data');
    fs.mkdirSync(path.join(data, 'sound'), { recursive: true });
    fs.copyFileSync(exe, path.join(app, 'runner'));
    fs.chmodSync(path.join(app, 'runner'), 0o755);
    fs.writeFileSync(path.join(data, 'game'), JSON.stringify(game));
    // A 4 x 3 PNG (solid red), made here rather than stored.
    execFileSync('convert', ['-size', '4x3', 'xc:red', 'png:' + path.join(data, 'texture')]);
    fs.copyFileSync(path.join(data, 'texture'), path.join(data, 'icon.png'));
    fs.writeFileSync(path.join(data, 'uv'), Buffer.from([1, 0, 2, 0, 3, 0]));
    fs.writeFileSync(path.join(data, 'sound', 'ok.txt'), 'ok\n');
    fs.symlinkSync('/etc/hostname', path.join(data, 'leak'));
    const env = { ...process.env, DISPLAY: screen.display, XDG_CACHE_HOME: path.join(dir, 'cache'),
      XDG_DATA_HOME: path.join(dir, 'share'), ZTR_TEST_EVENT_LOG: path.join(dir, 'log') };
    if (seal) {
      const r = spawnSync(path.join(app, 'runner'), ['--build'], { env });
      assert.strictEqual(r.status, 0, String(r.stderr));
    }
    return { dir, app, data, env, log: path.join(dir, 'log'), staging: path.join(dir, 'cache', 'ztr-runner') };
  }
  return { makeGame };
}

// Starts the runner of game folder `g` (or `exe` beside it); `exited` resolves to its code and
// standard error.
function start(g, args = [], extraEnv = {}, exe = path.join(g.app, 'runner')) {
  const proc = spawn(exe, args, { env: { ...g.env, ...extraEnv }, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  proc.stderr.on('data', (d) => { stderr += d; });
  const exited = new Promise((resolve) => proc.on('exit', (code) => resolve({ code, stderr })));
  return { proc, exited, stderr: () => stderr };
}

async function exitWithin(run, ms = 20000) {
  const timer = setTimeout(() => run.proc.kill('SIGKILL'), ms);
  const r = await run.exited;
  clearTimeout(timer);
  return r;
}

const readLog = (f) => (fs.existsSync(f) ? fs.readFileSync(f, 'utf8').split('\n').filter(Boolean) : []);

module.exports = { BUILD, TEST_HOST, SHIPPED, gameFolders, start, exitWithin, readLog };
