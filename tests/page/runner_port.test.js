'use strict';
// The page's side of the engine's port (`_C.port` in runner.js) where it asks the player.
const test = require('node:test');
const assert = require('node:assert');
const { loadDom, pageGlobal } = require('./lib/load');

// The page without a host: the start-up stops at its first question to the host.
const page = () => {
  const HostBridge = { resourceFilePath: () => new Promise(() => {}) };
  const ctx = loadDom(['utils.js', 'runner.js'], { language: 'en-US', globals: { HostBridge } });
  const chosen = [];
  ctx.$R = { e: { choose: (k) => chosen.push(k) } };
  return { port: pageGlobal(ctx, '_C').port, doc: ctx.dom.window.document, chosen };
};

test('a choice box shows its question and buttons and answers the engine once', () => {
  for (const k of [0, 1, 2]) {
    const { port, doc, chosen } = page();
    port.choice(91, 92, 93, 1);
    assert.strictEqual(doc.querySelector('.msg p').textContent, 'Are you sure you want to restart the game?');
    const buttons = [...doc.querySelectorAll('.msg button')];
    assert.deepStrictEqual(buttons.map((b) => b.textContent), ['New Save', 'Overwrite Current Save', 'Cancel']);
    buttons[k].click();
    buttons[k].click();
    assert.deepStrictEqual(chosen, [k], `button ${k}`);
  }
  // Closed without a button: -1.
  const { port, doc, chosen } = page();
  port.choice(91, 92, 93, 1);
  doc.querySelector('.msg').box.close();
  assert.deepStrictEqual(chosen, [-1]);
});
