'use strict';
const test = require('node:test');
const assert = require('node:assert');
const { loadDom, pageGlobal } = require('./lib/load');

const M = pageGlobal(loadDom(['utils.js']), 'Math');

test('Math.dir measures counter-clockwise with y downwards', () => {
  const cases = [
    [[0, 0], 0], [[1, 0], 0], [[0, -1], 90], [[-1, 0], 180], [[0, 1], 270],
    [[1, -1], 45], [[-1, -1], 135], [[-1, 1], 225], [[1, 1], 315], [[-0.0, 1], 270],
  ];
  for (const [[x, y], want] of cases) {
    assert.ok(Math.abs(M.dir(x, y) - want) < 1e-9, `dir(${x}, ${y}) = ${M.dir(x, y)}, want ${want}`);
    assert.ok(M.dir(x, y) >= 0 && M.dir(x, y) < 360);
  }
});

test('Math.comp by operator number, unknown operators false', () => {
  const cases = [[1, 0, 1, true], [1, 0, '1', false], [2, 1, 1, true], [1, 2, 2, true],
    [2, 3, 2, true], [3, 4, 2, false], [1, 5, 2, true], [1, 6, 2, false], [1, -1, 1, false]];
  for (const [a, op, b, want] of cases) assert.strictEqual(M.comp(a, op, b), want, `${a} op${op} ${b}`);
});

test('clamp, snap and distance', () => {
  assert.strictEqual(M.mM(5, 0, 3), 3);
  assert.strictEqual(M.mM(-5, 0, 3), 0);
  assert.strictEqual(M.snap(-1, 32), -32);
  assert.strictEqual(M.snap(65, 32), 64);
  assert.strictEqual(M.dis(3, 4), 5);
  assert.strictEqual(M.randomr(7, 7), 7);
  assert.ok(Object.isFrozen(M));
});
