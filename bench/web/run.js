'use strict';
// Runs the in-browser benchmarks in headless Chromium and in WebKitGTK, the players' web view,
// and prints their figures, then all side by side:
//   node bench/web/run.js [document] [runner] [collision] [script] [movement] [kinds] [player] [saves] [nesting] [barrage] [--steps=N] [--frames]
//                         [--rounds=N] [--browsers=chromium,webkit,host]
// chromium: headless Chromium; webkit: WebKitGTK's MiniBrowser driven by WebKitWebDriver on an
// Xvfb screen of its own; host: the runner's own window (the test build of the host, driven the
// same way), where the document and collision pages run inside the shell's page. All three
// benchmarks in all three when none is named (the runner and script pages skip `host`, whose
// page is not cross-origin isolated: its timer is too coarse for one step). Needs scripts/build. Each
// benchmark runs in one browser after the other, so all see about the same machine load. The
// pages are served cross-origin isolated, which gives performance.now() its fine resolution
// (5 us in Chromium, 20 us in WebKit instead of 100 us and more) for per-step timing.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync, execFileSync } = require('node:child_process');
const { ROOT, BUILD, TEST_MODULE, serve, launch } = require('../../tests/e2e/lib/harness');
const { startXvfb, startDriver } = require('../../tests/window/lib/screen');

const args = process.argv.slice(2);
const option = (name) => args.find((a) => a.startsWith(`--${name}=`))?.slice(name.length + 3);
const steps = Number(option('steps') ?? 2000);
const byFrame = args.includes('--frames');  // one runner step per display frame
const named = args.filter((a) => !a.startsWith('--'));
const wanted = named.length ? named : ['document', 'runner', 'collision', 'script'];
const browsers = (option('browsers') ?? 'chromium,webkit,host').split(',');

const us = (x) => (x >= 100 ? x.toFixed(0) : x.toFixed(1));
const line = (p) => `p50 ${us(p.p50)}  p90 ${us(p.p90)}  p99 ${us(p.p99)}  max ${us(p.max)}  (mean ${us(p.mean)})`;

// Headless Chromium through playwright-core.
async function chromium() {
  const browser = await launch();
  const page = await browser.context.newPage();
  page.on('pageerror', (e) => console.error(`  [chromium] page error: ${e.message}`));
  page.on('console', (m) => console.error(`  [chromium] ${m.text()}`));
  return {
    name: `Chromium ${browser.context.browser()?.version() ?? ''}`.trim(),
    async run(url) {
      await page.goto(url);
      return page.evaluate(() => window.result);
    },
    close: () => browser.close(),
  };
}

// WebKitGTK's MiniBrowser: the same library (libwebkit2gtk-4.1) and JavaScriptCore as the
// runner's window, driven by WebKitWebDriver.
function miniBrowser() {
  if (process.env.ZTR_MINIBROWSER) return process.env.ZTR_MINIBROWSER;
  const lib = fs.readdirSync('/usr/lib').map((d) => path.join('/usr/lib', d, 'webkit2gtk-4.1', 'MiniBrowser'));
  const found = lib.find((f) => fs.existsSync(f));
  if (!found) throw new Error('no WebKitGTK MiniBrowser under /usr/lib/*/webkit2gtk-4.1 (scripts/setup installs it); set ZTR_MINIBROWSER');
  return found;
}

// A WebKitWebDriver session on its own screen starting `binary` (with `env`); `name`, `run(url)`
// and `close()`. `enter(url)` opens the page and answers the script that runs it there (null:
// the page was opened and publishes window.result itself).
async function webDriverBrowser(binary, env, enter, cleanUp = () => {}) {
  const screen = await startXvfb();
  let driver;
  let session = null;
  const close = async () => {
    if (session) await driver.wd('DELETE', session).catch(() => {});
    driver?.proc.kill();
    screen.kill();
    cleanUp();
  };
  try {
    driver = await startDriver({ ...process.env, ...env, DISPLAY: screen.display });
    const s = await driver.wd('POST', '/session', { capabilities: { alwaysMatch: {
      'webkitgtk:browserOptions': { binary, args: ['--automation'] } } } });
    if (!s?.sessionId) throw new Error('no WebKitWebDriver session: ' + JSON.stringify(s));
    session = `/session/${s.sessionId}`;
    // The slowest run (every step redrawn with software WebGL) takes minutes.
    await driver.wd('POST', `${session}/timeouts`, { script: 3600000, pageLoad: 300000 });
    const call = async (url, body) => {
      const v = await driver.wd('POST', `${session}${url}`, body);
      if (v && typeof v === 'object' && typeof v.error === 'string') throw new Error(`WebKitWebDriver ${url}: ${v.error}: ${v.message}`);
      return v;
    };
    return {
      name: `WebKitGTK ${s.capabilities?.browserVersion ?? ''}`.trim(),
      async run(url) {
        const script = (await enter(url, call)) ?? '';
        const r = await call('/execute/async', { args: [], script: `const done = arguments[arguments.length - 1];
          ${script}
          Promise.resolve(window.result).then(done, (e) => done({ failed: String(e && e.stack || e) }));` });
        if (r?.failed) throw new Error(`${url} in WebKitGTK: ${r.failed}`);
        return r;
      },
      close,
    };
  } catch (e) {
    await close();
    throw e;
  }
}

const webkit = () => webDriverBrowser(miniBrowser(), {}, (url, call) => call('/url', { url }).then(() => null));

// The runner's own window: the host's test build (tests/window) with its fixture page and a
// small sealed game, its web view set up as the shipped one's. The shell shows only its own
// page, so a bench page is brought in by the driver's script: the module's code with its wasm
// bytes, the page's elements and its inline script.
async function host() {
  const exe = path.join(BUILD, 'tests', 'window', 'ztr-runner-test');
  if (!fs.existsSync(exe)) throw new Error(`${exe} is missing (scripts/build builds it)`);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'ztr-bench-host-'));
  const app = path.join(dir, 'app');
  const data = path.join(app, 'data');
  fs.mkdirSync(data, { recursive: true });
  fs.copyFileSync(exe, path.join(app, 'runner'));
  fs.chmodSync(path.join(app, 'runner'), 0o755);
  fs.writeFileSync(path.join(data, 'game'), JSON.stringify({ id: 'bench', N: 'Benchmarks' }));
  execFileSync('convert', ['-size', '4x3', 'xc:red', 'png:' + path.join(data, 'texture')]);
  fs.writeFileSync(path.join(data, 'uv'), Buffer.from([1, 0, 2, 0, 3, 0]));
  const env = { XDG_CACHE_HOME: path.join(dir, 'cache'), XDG_DATA_HOME: path.join(dir, 'share'),
    ZTR_TEST_EVENT_LOG: path.join(dir, 'log') };
  const sealed = spawnSync(path.join(app, 'runner'), ['--build'], { env: { ...process.env, ...env } });
  if (sealed.status !== 0) throw new Error(`sealing the bench game failed: ${sealed.stderr}`);
  const module = fs.readFileSync(path.join(BUILD, 'web', 'bench', 'bench.js'), 'utf8');
  const wasm = fs.readFileSync(path.join(BUILD, 'web', 'bench', 'bench.wasm')).toString('base64');
  const enter = async (url) => {
    const html = await (await fetch(url)).text();
    const scripts = [...html.matchAll(/<script>([\s\S]*?)<\/script>/g)].map((m) => m[1]);
    const body = html.replace(/<script[\s\S]*?<\/script>/g, '').replace(/<!doctype[^>]*>|<meta[^>]*>|<title>[^<]*<\/title>/gi, '');
    // Search parameters the page reads come along.
    const search = new URL(url).search;
    return `document.body.insertAdjacentHTML('beforeend', ${JSON.stringify(body)});
      const wasmBinary = Uint8Array.from(atob(${JSON.stringify(wasm)}), (c) => c.charCodeAt(0));
      const createBench = ((make) => (o) => make({ ...o, wasmBinary }))((() => { ${module}; return createBench; })());
      const location = { search: ${JSON.stringify(search)} };
      ${scripts.join('\n')}`;
  };
  return webDriverBrowser(path.join(app, 'runner'), env, enter,
    () => fs.rmSync(dir, { recursive: true, force: true, maxRetries: 20, retryDelay: 250 }))
    .then((b) => Object.assign(b, { name: `the runner's window (${b.name})`, host: true }));
}

const BROWSERS = { chromium, webkit, host };

// Each benchmark: `url` of its page and `print(result, browser name)`, which answers the figures
// compared side by side at the end ({ label: text }).
const BENCHES = {
  document: {
    url: '/bench/document.html',
    print(result, name) {
      console.log(`document load (wasm in ${name}): the page's loadGame(bytes) against JSON.parse of the text`);
      const side = {};
      for (const [doc, r] of Object.entries(result)) {
        console.log(`  ${doc}: ${(r.bytes / 1048576).toFixed(1)} MiB, "${r.title}", ${r.instances} instances; ` +
          `complete load ${r.oursMs.toFixed(1)} ms, JSON.parse ${r.jsonParseMs.toFixed(1)} ms, ratio ${r.ratio.toFixed(2)}, ` +
          `freeing ${r.freeMs.toFixed(1)} ms ` +
          `(bare RapidJSON parse ${r.bareParseMs.toFixed(1)} ms, parse + model ${r.modelMs.toFixed(1)} ms, ` +
          `+ rooms to units ${r.unitsMs.toFixed(1)} ms, + rooms decoded ${r.decodedMs.toFixed(1)} ms)`);
        side[`document ${doc}: load / JSON.parse`] = `${r.oursMs.toFixed(1)} / ${r.jsonParseMs.toFixed(1)} ms = ${r.ratio.toFixed(2)}`;
      }
      return side;
    },
  },
  runner: {
    url: `/bench/runner.html?steps=${steps}${byFrame ? '&drive=frame' : ''}`,
    stepTimer: true,
    print(r, name) {
      if (!r.crossOriginIsolated) console.log('  (not cross-origin isolated: coarse timer)');
      console.log(`runner, generated room of 5,000 drawn instances (wasm in ${name}, WebGL2 on ${r.renderer}), ` +
        `one step per ${r.drive}, microseconds per step:`);
      const side = {};
      for (const [mode, run] of Object.entries(r.runs)) {
        console.log(`  ${mode}: ${run.samples} steps, ${run.drawn} drawn, ${run.drawCalls} draw calls, state ${run.stateHash}`);
        for (const part of ['step', 'draw', 'both']) {
          console.log(`    ${part.padEnd(4)}  ${line(run[part])}`);
          side[`runner ${mode} ${part} p50 / p90 (us)`] = `${us(run[part].p50)} / ${us(run[part].p90)}`;
        }
      }
      for (const [keys, ms] of Object.entries(r.entry ?? {})) {
        console.log(`  room entry, ${keys} values per instance: ${ms.toFixed(3)} ms`);
        side[`runner room entry, ${keys} values (ms)`] = ms.toFixed(3);
      }
      return side;
    },
  },
  script: {
    url: `/bench/script.html?steps=${steps}`,
    stepTimer: true,
    print(r, name) {
      if (!r.crossOriginIsolated) console.log('  (not cross-origin isolated: coarse timer)');
      console.log(`scripting stress room of ${r.instances} scripted instances beside the same room without scripts ` +
        `(wasm in ${name}), ${r.samples} steps each, state ${r.stateHash}, microseconds per step:`);
      const side = {};
      for (const [part, label] of [['step', 'scripted step'], ['plain', 'without scripts'], ['scripts', 'scripting']]) {
        console.log(`    ${label.padEnd(15)}  ${line(r[part])}`);
        side[`script ${label} p50 / p90 / p99 (us)`] = `${us(r[part].p50)} / ${us(r[part].p90)} / ${us(r[part].p99)}`;
      }
      const share = r.scripts.p50 / r.step.p50;
      console.log(`    scripting's share of a step (p50): ${(100 * share).toFixed(0)}%`);
      side['script share of a step (p50)'] = `${(100 * share).toFixed(0)}%`;
      const nodes = Object.entries(r.perNode).filter(([k]) => k !== 'sink');
      console.log(`  expressions, ns per node: ${nodes.map(([k, ns]) => `${k} ${ns.toFixed(1)}`).join(', ')}`);
      for (const [k, ns] of nodes) side[`expression ${k} (ns per node)`] = ns.toFixed(1);
      return side;
    },
  },
  movement: {
    url: `/bench/movement.html?steps=${Math.min(steps, 1000)}`,
    stepTimer: true,
    print(r, name) {
      if (!r.crossOriginIsolated) console.log('  (not cross-origin isolated: coarse timer)');
      console.log(`movement room of ${r.instances} moving blocks beside the same room without movement ` +
        `(wasm in ${name}), state ${r.stateHash}, microseconds per step:`);
      const side = {};
      for (const [part, label] of [['step', 'moving step'], ['plain', 'without movement'], ['ended', 'movements ended']]) {
        console.log(`    ${label.padEnd(17)}  ${line(r[part])}`);
        side[`movement ${label} p50 / p90 (us)`] = `${us(r[part].p50)} / ${us(r[part].p90)}`;
      }
      return side;
    },
  },
  kinds: {
    url: `/bench/kinds.html?steps=${steps}`,
    stepTimer: true,
    print(r, name) {
      if (!r.crossOriginIsolated) console.log('  (not cross-origin isolated: coarse timer)');
      console.log(`built-in kinds room of ${r.objects} objects (wasm in ${name}), ${r.samples} steps, ` +
        `state ${r.stateHash}${r.running ? '' : ' (STOPPED)'}, microseconds per step:`);
      console.log(`    step  ${line(r.step)}  p95 ${us(r.step.p95)}`);
      console.log(`    ns per object (p50): ${(r.step.p50 * 1000 / r.objects).toFixed(0)}`);
      return {
        'kinds step p50 / p95 / p99 (us)': `${us(r.step.p50)} / ${us(r.step.p95)} / ${us(r.step.p99)}`,
        'kinds ns per object (p50)': (r.step.p50 * 1000 / r.objects).toFixed(0),
        'kinds state': r.stateHash,
      };
    },
  },
  player: {
    url: `/bench/player.html?rounds=${option('rounds') ?? 3}${option('steps') ? `&steps=${steps}` : ''}`,
    stepTimer: true,
    print(r, name) {
      if (!r.crossOriginIsolated) console.log('  (not cross-origin isolated: coarse timer)');
      console.log(`player running and jumping through the player room (wasm in ${name}), ${r.samples} steps, ` +
        `its three steps called directly with the Runner's step around them, state ${r.stateHash} ` +
        `(${r.sameAsRunner ? 'as' : 'NOT as'} the Runner alone), microseconds per step of the player's steps:`);
      console.log(`    player  ${line(r.player)}`);
      console.log(`    ran ${r.ranPx.toFixed(0)} px right, dropped ${r.storeys} storeys, longest stall ${r.stall} steps, ` +
        (r.alive ? `at ${r.x.toFixed(1)}, ${r.y.toFixed(1)}` : 'DEAD'));
      const alone = r.alone.map((x) => x.toFixed(2)).join(', ');
      console.log(`    the player's steps alone, ${r.samples} steps timed as one block, ${r.alone.length} rounds: ${alone} us per step ` +
        `(${r.aloneSame ? 'the same player as' : 'NOT the same player as'} under the Runner alone)`);
      return {
        'player steps p50 / p90 / p99 (us)': `${us(r.player.p50)} / ${us(r.player.p90)} / ${us(r.player.p99)}`,
        'player steps alone, per step (us)': alone,
        'player ran (px) / storeys / state': `${r.ranPx.toFixed(0)} / ${r.storeys} / ${r.stateHash}`,
      };
    },
  },
  barrage: {
    url: `/bench/barrage.html${option('steps') ? `?frames=${steps}` : ''}`,
    stepTimer: true,
    print(r, name) {
      if (!r.crossOriginIsolated) console.log('  (not cross-origin isolated: coarse timer)');
      console.log(`full barrage of ${r.bullets} bullets (wasm in ${name}), ${r.samples} frames, ` +
        `${r.emitted} emitted, ${r.hits} player hits, ${r.recorded} records, microseconds per frame:`);
      for (const part of ['frame', 'move', 'remove', 'query', 'draw']) console.log(`    ${part.padEnd(6)}  ${line(r[part])}`);
      return {
        'barrage frame p50 / p90 / p99 (us)': `${us(r.frame.p50)} / ${us(r.frame.p90)} / ${us(r.frame.p99)}`,
        'barrage move / remove / query / draw p50 (us)': `${us(r.move.p50)} / ${us(r.remove.p50)} / ${us(r.query.p50)} / ${us(r.draw.p50)}`,
      };
    },
  },
  saves: {
    url: `/bench/saves.html?${['saves', 'large', 'writes', 'lookups'].filter(option).map((k) => `${k}=${option(k)}`).join('&')}`,
    stepTimer: true,
    print(r, name) {
      if (!r.crossOriginIsolated) console.log('  (not cross-origin isolated: coarse timer)');
      const side = {};
      for (const size of ['typical', 'large']) {
        const s = r[size];
        console.log(`${size} save (wasm in ${name}): ${s.variables} variables, ${s.achievements} achievements, ` +
          `${s.entries} recording entries with ${s.events} events, state JSON ${s.bytes} bytes; ` +
          `${s.handedOver} of ${s.saves} saves handed to the page; microseconds per call:`);
        for (const [part, label] of [['full', 'save(true)'], ['counters', 'save(false)'], ['text', 'JSON text alone'],
          ['handover', 'handover alone'], ['parse', 'page: JSON.parse'], ['write', 'page: IDB update']]) {
          console.log(`    ${label.padEnd(16)}  ${line(s[part])}  p95 ${us(s[part].p95)}`);
          side[`saves ${size} ${label} p50 / p95 (us)`] = `${us(s[part].p50)} / ${us(s[part].p95)}`;
        }
        console.log(`    the slot as stored reads back as the state: ${s.storedAsSaved ? 'yes' : 'NO'}`);
        if (s.engineLookup) {
          console.log(`    the engine's half of the lookup alone (${(s.engineLookup.bytes / 1e6).toFixed(2)} MB, no crossing): ` +
            line(s.engineLookup.us));
          side['saves lookup, engine alone p50 (us)'] = us(s.engineLookup.us.p50);
        }
      }
      const l = r.lookup;
      console.log(`start's slot lookup (wasm in ${name}): ${l.slots} slots of the game among ${l.records} records, ` +
        `${(l.bytes / 1e6).toFixed(2)} MB of JSON, ${l.rightSlot ? 'the slot with the greatest p taken' : 'WRONG slot taken'}; microseconds:`);
      for (const [part, label] of [['read', 'IDB index g'], ['text', 'JSON.stringify'], ['taken', 'engine answer'],
        ['engine', '  of it inside'], ['whole', 'whole lookup']]) {
        console.log(`    ${label.padEnd(16)}  ${line(l[part])}`);
        side[`saves lookup ${label.trim()} p50 / p95 (us)`] = `${us(l[part].p50)} / ${us(l[part].p95)}`;
      }
      return side;
    },
  },
  // Not a timing: whether the deepest nesting the engine allows fits this browser's stack (the
  // runner's window is WebKitGTK too, but its shell page cannot load the test module).
  nesting: {
    url: '/bench/nesting.html',
    pageOnly: true,
    print(r, name) {
      const same = r.hash === nestingNative();
      console.log(`nesting (wasm in ${name}): trigger runs nested 2,000 deep stop the run with the loop error, ` +
        `state ${r.hash} (${same ? 'as natively' : `natively ${nestingNative()}`})`);
      return { 'nesting 2,000 deep: state as natively': same ? 'yes' : 'NO' };
    },
  },
  collision: {
    url: '/bench/collision.html',
    print(r, name) {
      console.log(`collision, 10,000 objects in a 4,000 x 4,000 room (wasm in ${name}), per object:`);
      const side = {};
      for (const [rotated, f] of Object.entries(r)) {
        console.log(`  rotated ${rotated}%: first-hit ${f.firstNs.toFixed(0)} ns, all-hits ${f.allNs.toFixed(0)} ns, ` +
          `move ${f.moveNs.toFixed(0)} ns (step of 10,000 moves + first-hit + all-hits: ${f.stepMs.toFixed(2)} ms) [${f.hits}]`);
        side[`collision ${rotated}% rotated: step (ms)`] = `${f.stepMs.toFixed(2)} [${f.hits}]`;
      }
      return side;
    },
  },
};

// The nesting fixture game, packed once, and the state `ztr run` ends in on it.
const nestingData = path.join(os.tmpdir(), `ztr-bench-nesting-${process.pid}`);
let nestingHash;
function nestingNative() {
  if (nestingHash === undefined) {
    const ztr = path.join(BUILD, 'ztr');
    const out = spawnSync(ztr, ['run', nestingData, '--room', '0', '--steps', '3', '--seed', '1']);
    nestingHash = String(out.stdout).trim();
  }
  return nestingHash;
}

(async () => {
  for (const name of wanted) if (!BENCHES[name]) throw new Error(`unknown benchmark "${name}" (document, runner, collision, script, movement, kinds, player, saves, nesting, barrage)`);
  if (wanted.includes('nesting')) {
    execFileSync(path.join(BUILD, 'ztr'), ['pack', path.join(ROOT, 'tests', 'fixtures', 'games', 'nesting'), nestingData]);
    process.on('exit', () => fs.rmSync(nestingData, { recursive: true, force: true }));
  }
  for (const name of browsers) if (!BROWSERS[name]) throw new Error(`unknown browser "${name}" (chromium, webkit)`);
  // Cross-origin isolation for every response; the server's own headers are added to these.
  const isolate = (req, res) => {
    res.setHeader('Cross-Origin-Opener-Policy', 'same-origin');
    res.setHeader('Cross-Origin-Embedder-Policy', 'require-corp');
    return false;
  };
  const server = await serve({
    '/wasm/': path.join(BUILD, 'web', 'bench'),
    '/bench/': path.join(ROOT, 'bench', 'web'),
    // the page's own scripts (the saves page uses its IDB)
    '/src/': path.join(ROOT, 'src'),
    '/test/': TEST_MODULE,
    '/data/': nestingData,
  }, { handle: isolate });
  const open = [];
  try {
    for (const name of browsers) open.push(await BROWSERS[name]());
    const table = {};
    for (const bench of wanted) {
      for (const b of open) {
        if (b.host && (BENCHES[bench].stepTimer || BENCHES[bench].pageOnly)) continue;
        const side = BENCHES[bench].print(await b.run(server.origin + BENCHES[bench].url), b.name);
        for (const [label, text] of Object.entries(side)) (table[label] ??= {})[b.name] = text;
      }
    }
    if (open.length > 1) {
      console.log(`\nside by side (${open.map((b) => b.name).join(' | ')}):`);
      for (const [label, by] of Object.entries(table)) console.log(`  ${label}: ${open.map((b) => by[b.name] ?? '-').join(' | ')}`);
    }
  } finally {
    for (const b of open) await b.close();
    server.close();
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
