'use strict';
// Browser-test harness: a static server on 127.0.0.1 and Debian's Chromium driven by
// playwright-core. The server maps URL prefixes to folders of the tree.
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { chromium } = require('playwright-core');

const ROOT = path.join(__dirname, '..', '..', '..');
const BUILD = process.env.ZTR_BUILD || path.join(ROOT, 'build');
// The browser tests' module (test.js + test.wasm, `createTestCore()`): the page's engine exports
// and those only tests call.
const TEST_MODULE = path.join(BUILD, 'web', 'test');

const MIME = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8', '.json': 'application/json', '.wasm': 'application/wasm',
  '.png': 'image/png', '.ogg': 'audio/ogg', '.wav': 'audio/wav', '.ttf': 'font/ttf',
};

// mounts: { '/page/': '/abs/folder', ... }. Paths are resolved and kept inside their folder.
// `handle(req, res, url)`, when given, sees every request first and returns true when it answered.
function serve(mounts, { handle, port = 0 } = {}) {
  const server = http.createServer((req, res) => {
    const raw = new URL(req.url, 'http://x');
    if (handle && handle(req, res, raw)) return;
    const url = decodeURIComponent(raw.pathname);
    for (const [prefix, dir] of Object.entries(mounts)) {
      if (!url.startsWith(prefix)) continue;
      const file = path.resolve(dir, '.' + url.slice(prefix.length - 1));
      if (!file.startsWith(path.resolve(dir) + path.sep)) break;
      fs.readFile(file, (err, body) => {
        if (err) { res.writeHead(404); res.end(); return; }
        res.writeHead(200, { 'Content-Type': MIME[path.extname(file)] || 'application/octet-stream' });
        res.end(body);
      });
      return;
    }
    res.writeHead(404);
    res.end();
  });
  return new Promise((resolve, reject) => {
    server.on('error', reject);
    server.listen(port, '127.0.0.1', () => {
      const close = () => {
        server.closeAllConnections();
        server.close();
      };
      resolve({ origin: `http://127.0.0.1:${server.address().port}`, close });
    });
  });
}

const CHROMIUM_ARGS = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--use-angle=swiftshader', '--enable-unsafe-swiftshader'];

async function launch() {
  const dataDir = fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'ztr-chromium-'));
  const context = await chromium.launchPersistentContext(dataDir, {
    executablePath: process.env.ZTR_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: CHROMIUM_ARGS,
  });
  const close = async () => {
    await context.close();
    fs.rmSync(dataDir, { recursive: true, force: true });
  };
  return { context, close };
}

// Opens tests/e2e/pages/NAME in a fresh browser, with the built page under /page/, the test
// module under /test/ and the shared fixtures under /fixtures/; everything is closed when the test ends. `errors` collects
// uncaught page errors.
async function openTestPage(t, name) {
  const server = await serve({
    '/page/': path.join(BUILD, 'page'),
    '/test/': TEST_MODULE,
    '/fixtures/': path.join(ROOT, 'tests', 'fixtures'),
    '/t/': path.join(__dirname, '..', 'pages'),
  });
  const browser = await launch();
  t.after(async () => { await browser.close(); server.close(); });
  const page = await browser.context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(`${server.origin}/t/${name}`);
  return { page, errors };
}

module.exports = { ROOT, BUILD, TEST_MODULE, MIME, serve, launch, openTestPage };

// The built page with a stand-in for the shell's HostBridge (see stubhost.js).
Object.assign(module.exports, { servePage: (...a) => require('./stubhost').servePage(...a) });
