'use strict';
// What the window suites share: their own Xvfb screen, polling waits, and WebKitWebDriver.
const path = require('node:path');
const { spawn } = require('node:child_process');

// Starts an Xvfb screen of its own; resolves with its display name and `kill()`.
// -noreset: by default the server resets when its last client leaves and drops a client that
// connects meanwhile. A runner starting just as the one before it (or an xclose poll) left
// then found no display.
async function startXvfb() {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp',
    '-noreset'], { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  const display = await new Promise((resolve, reject) => {
    let text = '';
    xvfb.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) resolve(':' + text.trim());
    });
    xvfb.on('exit', () => reject(new Error('Xvfb did not start')));
  });
  return { display, kill: () => xvfb.kill() };
}

// Starts an Xvfb screen before the file's tests and stops it after them; `screen.display` is
// its name once started.
function useXvfb(test) {
  const screen = { display: null };
  let xvfb;
  test.before(async () => {
    xvfb = await startXvfb();
    screen.display = xvfb.display;
  });
  test.after(() => xvfb.kill());
  return screen;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
async function waitFor(what, fn, ms = 20000) {
  for (const end = Date.now() + ms; Date.now() < end; await sleep(100)) {
    const v = await fn();
    if (v) return v;
  }
  throw new Error('timed out waiting for ' + what);
}

// Starts WebKitWebDriver with `env`; returns its process and `wd(method, url, body)`, which
// answers the reply's value. The driver takes a fixed port, so a few are tried until one is free.
async function startDriver(env) {
  for (let i = 0; i < 5; i++) {
    const port = 20000 + Math.floor(Math.random() * 30000);
    const p = spawn('WebKitWebDriver', [`--port=${port}`], { env, stdio: 'ignore' });
    const up = await waitFor('the driver', async () => {
      if (p.exitCode !== null) return 'gone';
      try { await fetch(`http://127.0.0.1:${port}/status`); return 'up'; } catch { return false; }
    }, 5000).catch(() => 'gone');
    if (up !== 'up') { p.kill(); continue; }
    const wd = async (method, url, body) => {
      const r = await fetch(`http://127.0.0.1:${port}${url}`, { method, body: body && JSON.stringify(body) });
      return (await r.json()).value;
    };
    return { proc: p, wd };
  }
  throw new Error('WebKitWebDriver did not start');
}

// Opens a session that starts the runner copied into `app` in automation mode; returns the
// session's path, or throws with the driver's answer.
async function openSession(wd, app) {
  const session = await wd('POST', '/session', { capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': {
    binary: path.join(app, 'runner'), args: ['--automation'] } } } });
  if (!session?.sessionId) throw new Error('no WebKitWebDriver session: ' + JSON.stringify(session));
  return `/session/${session.sessionId}`;
}

module.exports = { startXvfb, useXvfb, sleep, waitFor, startDriver, openSession };
