'use strict';
// Page utilities. Number helpers live on the global math object, which is then frozen.

Object.assign(Math, {
  PI2: 2 * Math.PI,
  DR: Math.PI / 180,
  // v clamped to lo..hi
  mM: (v, lo, hi) => Math.max(lo, Math.min(hi, v)),
  // comparison by operator number; an unknown operator gives false
  comp(a, op, b) {
    switch (op) {
      case 0: return a === b;
      case 1: return a > b;
      case 2: return a < b;
      case 3: return a >= b;
      case 4: return a <= b;
      case 5: return a !== b;
      default: return false;
    }
  },
  dis: (x, y) => Math.hypot(x, y),
  // degrees in [0, 360), counter-clockwise with y growing downwards; (0, 0) gives 0
  dir(x, y) {
    if (x === 0 && y === 0) return 0;
    // x === 0 also catches -0, whose y / x would flip the vertical directions
    const t = x === 0 ? (y < 0 ? 90 : -90) : -Math.atan(y / x) / Math.DR;
    return x < 0 ? (t + 180) % 360 : (t + 360) % 360;
  },
  snap: (v, g) => Math.floor(v / g) * g,
  randomr: (a, b) => (a === b ? a : a + Math.random() * (b - a)),
});
Object.freeze(Math);
