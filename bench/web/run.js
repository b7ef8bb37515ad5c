'use strict';
// Runs the in-browser document load benchmark in headless Chromium and prints the medians:
//   node bench/web/run.js      (needs build/page/core.js from scripts/build)
const path = require('node:path');
const { ROOT, BUILD, serve, launch } = require('../../tests/e2e/lib/harness');

(async () => {
  const server = await serve({ '/page/': path.join(BUILD, 'web', 'page'), '/bench/': path.join(ROOT, 'bench', 'web') });
  const browser = await launch();
  try {
    const page = await browser.context.newPage();
    await page.goto(`${server.origin}/bench/document.html`);
    const result = await page.evaluate(() => window.result);
    for (const [name, r] of Object.entries(result)) {
      console.log(`${name}: ${(r.bytes / 1048576).toFixed(1)} MiB, ${r.summary.instances} instances; ` +
        `complete load ${r.oursMs.toFixed(1)} ms, JSON.parse ${r.jsonParseMs.toFixed(1)} ms, ratio ${r.ratio.toFixed(2)} ` +
        `(bare RapidJSON parse ${r.bareParseMs.toFixed(1)} ms, parse + model ${r.modelMs.toFixed(1)} ms)`);
    }
  } finally {
    await browser.close();
    server.close();
  }
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
