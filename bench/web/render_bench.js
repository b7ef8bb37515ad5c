'use strict';
// In-browser benchmark of filling a full sprite frame (65,536 records) in the wasm build.
// Run by hand after scripts/build: node bench/web/render_bench.js
const path = require('node:path');
const { BUILD, serve, launch } = require('../../tests/e2e/lib/harness');

(async () => {
  const server = await serve({ '/wasm/': path.join(BUILD, 'web', 'bench'), '/b/': __dirname });
  const browser = await launch();
  try {
    const page = await browser.context.newPage();
    await page.goto(`${server.origin}/b/render_bench.html`);
    const r = await page.evaluate(() => window.result);
    console.log(`wasm fill of 65,536 records: median ${r.median.toFixed(3)} ms per frame ` +
      `(best ${r.best.toFixed(3)}, worst ${r.worst.toFixed(3)}) over 10 runs of 20 frames`);
  } finally {
    await browser.close();
    server.close();
  }
})().catch((e) => { console.error(e); process.exit(1); });
