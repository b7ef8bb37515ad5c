'use strict';
// Serves the built page on 127.0.0.1 as the runner's shell would: index.html with its content
// security policy and a stand-in HostBridge (bridge.js) loaded before the page's scripts, local
// files through an asset route limited to the data folder and the staging folder, and every
// bridge call answered here and recorded. The staged game files are plain copies of the data
// folder's `game`, `texture` and `uv`, made afresh each time index.html is served; command "f"
// deletes them.
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { BUILD, MIME, serve } = require('./harness');

const STAGED = ['game', 'texture', 'uv'];
const BRIDGE = '/__host/bridge.js';

// Both inline scripts are allowed by hash only, and wasm compilation needs its own keyword.
function contentPolicy(html) {
  const hashes = [...html.matchAll(/<script>([\s\S]*?)<\/script>/g)]
    .map((m) => `'sha256-${crypto.createHash('sha256').update(m[1]).digest('base64')}'`);
  return `default-src 'self' data: blob: wss:; style-src 'self' 'unsafe-inline'; ` +
    `script-src 'self' 'wasm-unsafe-eval' ${hashes.join(' ')}`;
}

const inside = (file, dir) => file === dir || file.startsWith(dir + path.sep);

// opts: dataDir (plain data folder; a fresh empty one when not given), pageDir (built page),
// scale (the display scale factor reported to the page), port (0 picks a free one),
// mounts (more static folders, as for serve), onCall(entry) (sees each recorded call).
async function servePage(opts = {}) {
  const pageDir = path.resolve(opts.pageDir || path.join(BUILD, 'page'));
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'ztr-page-'));
  let dataDir = opts.dataDir;
  if (!dataDir) fs.mkdirSync((dataDir = path.join(tmp, 'data')));
  dataDir = fs.realpathSync(dataDir);
  const staging = path.join(fs.realpathSync(tmp), 'cache', 'ztr-runner');
  fs.mkdirSync(staging, { recursive: true });

  const calls = [];
  const state = { title: '', icon: null, size: null, fullscreen: false, visible: false, closed: false, centred: false };

  function stage() {
    for (const f of STAGED) {
      const from = path.join(dataDir, f);
      if (fs.existsSync(from)) fs.copyFileSync(from, path.join(staging, f));
    }
  }

  // The resource folder stands where the executable's folder would: its "data" is dataDir.
  const resource = (p) => {
    const rel = path.normalize(String(p));
    if (rel === 'data' || rel.startsWith('data' + path.sep)) return path.join(dataDir, rel.slice(4));
    return path.join(path.dirname(dataDir), rel);
  };

  const ops = {
    hostInvoke(cmd) {
      if (cmd === 'f') {
        for (const f of STAGED) fs.rmSync(path.join(staging, f), { force: true });
        return undefined;
      }
      if (cmd === 'e') return undefined; // the runtime error dialog, closed at once
      throw new Error(`unknown command ${cmd}`);
    },
    resourceFilePath: (p) => resource(p),
    cacheFolderPath: () => staging,
    restartApp() {},
    windowSetTitle(t) { state.title = String(t); },
    windowSetIcon(p) {
      fs.accessSync(p, fs.constants.R_OK);
      state.icon = p;
    },
    windowSetInnerSize(w, h) { state.size = [w, h]; },
    windowSetFullscreen(on) { state.fullscreen = !!on; },
    windowIsFullscreen: () => state.fullscreen,
    windowScaleFactor: () => opts.scale ?? 1,
    windowCenter() { state.centred = true; },
    windowShow() { state.visible = true; },
    windowOnCloseRequest() {},
    windowClose() { state.closed = true; },
    // the close request was refused by the page's handler: the window stays
    closeHeld() {},
  };

  function answer(res, body) {
    res.writeHead(200, { 'Content-Type': 'application/json' });
    res.end(JSON.stringify(body));
  }

  function call(req, res) {
    let text = '';
    req.on('data', (d) => { text += d; });
    req.on('end', () => {
      let op; let args;
      try {
        ({ op, args } = JSON.parse(text));
        if (!Array.isArray(args)) args = [];
      } catch {
        answer(res, { error: 'bad call' });
        return;
      }
      const entry = { op, args };
      calls.push(entry);
      opts.onCall?.(entry);
      if (!Object.hasOwn(ops, op)) {
        answer(res, { error: `${op} is not available` });
        return;
      }
      try {
        answer(res, { result: ops[op](...args) ?? null });
      } catch (e) {
        answer(res, { error: String(e.message || e) });
      }
    });
  }

  // Asset URLs carry the whole local path as one encoded component; "\" separates a file name
  // appended to a folder's URL. Only files below the data folder or the staging folder are served.
  function asset(res, encoded) {
    let file;
    try {
      file = fs.realpathSync(decodeURIComponent(encoded).replace(/\\/g, '/'));
    } catch {
      file = null;
    }
    if (!file || !(inside(file, dataDir) || inside(file, staging)) || !fs.statSync(file).isFile()) {
      res.writeHead(404);
      res.end();
      return;
    }
    // A staged file can go (command "f") between the check and the read: the request then fails.
    const stream = fs.createReadStream(file);
    stream.on('open', () => {
      res.writeHead(200, { 'Content-Type': MIME[path.extname(file)] || 'application/octet-stream' });
      stream.pipe(res);
    });
    stream.on('error', () => {
      if (!res.headersSent) res.writeHead(404);
      res.end();
    });
  }

  function index(res) {
    const html = fs.readFileSync(path.join(pageDir, 'index.html'), 'utf8');
    stage();
    const withBridge = html.replace('<meta charset="utf-8">', `<meta charset="utf-8">\n<script src="${BRIDGE}"></script>`);
    res.writeHead(200, { 'Content-Type': MIME['.html'], 'Content-Security-Policy': contentPolicy(html) });
    res.end(withBridge);
  }

  const handle = (req, res, url) => {
    const p = url.pathname;
    if (p === '/' || p === '/index.html') {
      index(res);
    } else if (p === BRIDGE) {
      res.writeHead(200, { 'Content-Type': MIME['.js'] });
      res.end(fs.readFileSync(path.join(__dirname, 'bridge.js')));
    } else if (p === '/__host/call' && req.method === 'POST') {
      call(req, res);
    } else if (p.startsWith('/__asset/')) {
      asset(res, p.slice('/__asset/'.length));
    } else {
      return false;
    }
    return true;
  };

  let server;
  try {
    server = await serve({ '/': pageDir, ...opts.mounts }, { handle, port: opts.port ?? 0 });
  } catch (e) {
    fs.rmSync(tmp, { recursive: true, force: true });
    throw e;
  }
  return {
    origin: server.origin,
    url: `${server.origin}/index.html`,
    calls,
    state,
    staging,
    dataDir,
    // names of the staged files still present
    staged: () => STAGED.filter((f) => fs.existsSync(path.join(staging, f))),
    close() {
      server.close();
      fs.rmSync(tmp, { recursive: true, force: true });
    },
  };
}

module.exports = { servePage, STAGED };
