'use strict';
// Runs the in-browser benchmarks in headless Chromium and prints their figures:
//   node bench/web/run.js [document] [runner] [collision] [--steps=N] [--frames]
// (all three when none is named; needs scripts/build: build/web/page/core.js and
// build/web/bench/bench.js). The pages are served cross-origin isolated, which gives
// performance.now() its fine resolution (5 us instead of 100 us) for per-step timing.
const path = require('node:path');
const { ROOT, BUILD, serve, launch } = require('../../tests/e2e/lib/harness');

const args = process.argv.slice(2);
const stepsArg = args.find((a) => a.startsWith('--steps='));
const steps = stepsArg ? Number(stepsArg.slice(8)) : 2000;
const byFrame = args.includes('--frames');  // one runner step per display frame
const named = args.filter((a) => !a.startsWith('--'));
const wanted = named.length ? named : ['document', 'runner', 'collision'];

const us = (x) => (x >= 100 ? x.toFixed(0) : x.toFixed(1));
const line = (p) => `p50 ${us(p.p50)}  p90 ${us(p.p90)}  p99 ${us(p.p99)}  max ${us(p.max)}  (mean ${us(p.mean)})`;

const BENCHES = {
  async document(page, origin) {
    await page.goto(`${origin}/bench/document.html`);
    const result = await page.evaluate(() => window.result);
    console.log('document load (wasm in Chromium):');
    for (const [name, r] of Object.entries(result)) {
      console.log(`  ${name}: ${(r.bytes / 1048576).toFixed(1)} MiB, "${r.title}", ${r.instances} instances; ` +
        `complete load ${r.oursMs.toFixed(1)} ms, JSON.parse ${r.jsonParseMs.toFixed(1)} ms, ratio ${r.ratio.toFixed(2)}, ` +
        `freeing ${r.freeMs.toFixed(1)} ms ` +
        `(bare RapidJSON parse ${r.bareParseMs.toFixed(1)} ms, parse + model ${r.modelMs.toFixed(1)} ms, ` +
        `+ rooms to units ${r.unitsMs.toFixed(1)} ms, + rooms decoded ${r.decodedMs.toFixed(1)} ms)`);
    }
  },
  async runner(page, origin) {
    await page.goto(`${origin}/bench/runner.html?steps=${steps}${byFrame ? '&drive=frame' : ''}`);
    const r = await page.evaluate(() => window.result);
    if (!r.crossOriginIsolated) console.log('  (not cross-origin isolated: timer resolution 100 us)');
    console.log(`runner, generated room of 5,000 drawn instances (wasm in Chromium, WebGL2 on ${r.renderer}), ` +
      `one step per ${r.drive}, microseconds per step:`);
    for (const [mode, run] of Object.entries(r.runs)) {
      console.log(`  ${mode}: ${run.samples} steps, ${run.drawn} drawn, ${run.drawCalls} draw calls, state ${run.stateHash}`);
      for (const part of ['step', 'draw', 'both']) console.log(`    ${part.padEnd(4)}  ${line(run[part])}`);
    }
  },
  async collision(page, origin) {
    await page.goto(`${origin}/bench/collision.html`);
    const r = await page.evaluate(() => window.result);
    console.log('collision, 10,000 objects in a 4,000 x 4,000 room (wasm in Chromium), per object:');
    for (const [rotated, f] of Object.entries(r)) {
      console.log(`  rotated ${rotated}%: first-hit ${f.firstNs.toFixed(0)} ns, all-hits ${f.allNs.toFixed(0)} ns, ` +
        `move ${f.moveNs.toFixed(0)} ns (step of 10,000 moves + first-hit + all-hits: ${f.stepMs.toFixed(2)} ms) [${f.hits}]`);
    }
  },
};

(async () => {
  for (const name of wanted) if (!BENCHES[name]) throw new Error(`unknown benchmark "${name}" (document, runner, collision)`);
  // Cross-origin isolation for every response; the server's own headers are added to these.
  const isolate = (req, res) => {
    res.setHeader('Cross-Origin-Opener-Policy', 'same-origin');
    res.setHeader('Cross-Origin-Embedder-Policy', 'require-corp');
    return false;
  };
  const server = await serve({
    '/page/': path.join(BUILD, 'web', 'page'),
    '/wasm/': path.join(BUILD, 'web', 'bench'),
    '/bench/': path.join(ROOT, 'bench', 'web'),
  }, { handle: isolate });
  const browser = await launch();
  try {
    const page = await browser.context.newPage();
    page.on('pageerror', (e) => console.error(`page error: ${e.message}`));
    page.on('console', (m) => console.error(`  [page] ${m.text()}`));
    for (const name of wanted) await BENCHES[name](page, server.origin);
  } finally {
    await browser.close();
    server.close();
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
