'use strict';
// The loader's page side without a browser: the count and its re-arming, the bar's fill, the
// font table and shorthand, and the CSS texts of colour and gradient backgrounds.
const test = require('node:test');
const assert = require('node:assert');
const { loadDom, pageGlobal } = require('./lib/load');

const page = () => {
  const ctx = loadDom(['utils.js', 'lib.js']);
  return (name) => pageGlobal(ctx, name);
};

test('loading bar: built in loading, message line hidden and empty', () => {
  const g = page();
  const $ = g('$');
  assert.strictEqual($('loadbar').parentNode.id, 'loading');
  assert.ok($('loadbar').classList.contains('cen'));
  assert.strictEqual($('loadp').parentNode.id, 'loadbar');
  assert.strictEqual($('lding').textContent, 'LOADING.');
  assert.strictEqual($('ldmsg').style.display, 'none');
  assert.strictEqual($('ldmsg').textContent, '');
});

test('count: the fill follows the share, the last count fires dU once and re-arms', () => {
  const g = page();
  const Res = g('Res');
  const fill = () => g('$')('loadp').style.width;
  let fired = 0;
  Res.reset();
  Res.dU = () => { fired++; Res.push(); }; // a count from inside dU must not fire it again
  Res.push(); // counted before the total is known
  assert.strictEqual(fill(), '0%');
  Res.lM = 4;
  assert.strictEqual(fill(), '25%');
  const seen = [];
  for (let k = 0; k < 3; k++) {
    Res.push();
    seen.push([fill(), fired]);
  }
  assert.deepStrictEqual(seen, [['50%', 0], ['75%', 0], ['100%', 1]]);
  assert.strictEqual(Res.lM, Infinity);
  Res.push();
  assert.deepStrictEqual([fired, fill()], [1, '100%']); // stray counts leave the full bar alone
  Res.reset();
  assert.deepStrictEqual([Res.loadNow, Res.lM, fill()], [0, Infinity, '0%']);
});

test('reset shows loading, empties the message line and deactivates box', () => {
  const g = page();
  const $ = g('$');
  $('loading').style.display = 'none';
  $('ldmsg').textContent = 'old';
  $('ldmsg').style.display = '';
  g('Res').reset();
  assert.deepStrictEqual([$('loading').style.display, $('ldmsg').textContent, $('ldmsg').style.display,
    $('box').style.pointerEvents], ['', '', 'none', 'none']);
});

test('font table and shorthand', () => {
  const Res = page()('Res');
  Res.setFonts(['0-Pixel Sans-1', '1-F-4', '3-Two-Dash-Face-2', 'broken']);
  assert.deepStrictEqual([...Res.fT], ['Pixel Sans', 'F', undefined, 'Two-Dash-Face']);
  assert.deepStrictEqual({ ...Res.fN }, { 'Pixel Sans': 1, F: 4, 'Two-Dash-Face': 2 });
  const cases = [
    // font, size, style, text
    [2, 16, 3, "italic bold 16px 'F',sy,emoji"],
    [0, 12, 0, '12px sy,emoji'],
    [1, 20, 1, "bold 20px 'Pixel Sans',sy,emoji"],
    [2, 9, 2, "italic 9px 'F',sy,emoji"],
    [3, 10, 0, '10px sy,emoji'], // slot 2 has no family
    [9, 10, 0, '10px sy,emoji'],
  ];
  for (const [font, size, style, want] of cases) assert.strictEqual(Res.decFont(font, size, style), want, `${font}/${size}/${style}`);
});

test('background CSS texts: colour, linear and radial gradients with sorted stops; counted unless quiet', async () => {
  const g = page();
  const Res = g('Res');
  Res.reset();
  const cases = [
    // mode, g, CSS text
    [3, 'ff8800', '#ff8800'],
    [3, '#123abc', '#123abc'],
    [4, '0:ff0000 1,00ff00 0.5,0000ff 0', 'linear-gradient(90deg,#0000ff 0%,#00ff00 50%,#ff0000 100%)'],
    [4, '135:000000 0,ffffff 1', 'linear-gradient(-45deg,#000000 0%,#ffffff 100%)'],
    [5, 'aabbcc 0.25,112233 0', 'radial-gradient(circle,#112233 0%,#aabbcc 25%)'],
    [7, 'aabbcc|1,112233|0.75', 'radial-gradient(circle,#112233 75%,#aabbcc 100%)'],
  ];
  for (const [m, gt, want] of cases) {
    const b = await Res.lB({ m, g: gt });
    assert.strictEqual(b.css, want, `${m} ${gt}`);
  }
  assert.strictEqual(Res.loadNow, cases.length);
  await Res.lB({ m: 3, g: '000000' }, true);
  assert.strictEqual(Res.loadNow, cases.length);
});

test('picture backgrounds: frames from the record, a missing record fails uncounted', async () => {
  const Res = page()('Res');
  Res.reset();
  const recs = { hillsA: { _: '4,,6', w: 64 }, sky: { _: 9 } };
  const got = await new Promise((done, fail) => Res.getBg({ m: 0, id: 'hills', g: 'A' }, done, fail, recs));
  assert.deepStrictEqual(JSON.parse(JSON.stringify(got.pic)), { ids: [4, null, 6], w: 64, h: 32 });
  const sky = await new Promise((done, fail) => Res.getBg({ m: 1, id: 'sky' }, done, fail, recs));
  assert.deepStrictEqual(JSON.parse(JSON.stringify(sky.pic)), { ids: [9], w: 32, h: 32 });
  assert.strictEqual(Res.loadNow, 2);
  await assert.rejects(new Promise((done, fail) => Res.getBg({ m: 0, id: 'gone' }, done, fail, recs)), /gone/);
  assert.strictEqual(Res.loadNow, 2);
});

test('fonts: an empty name or a known family counts at once without a request', async () => {
  const g = page();
  const Res = g('Res');
  Res.reset();
  const sent = [];
  g('XMLHttpRequest').prototype.open = function (m, url) { sent.push(url); };
  assert.strictEqual(await Res.loadFont(undefined), undefined);
  assert.strictEqual(await Res.loadFont('Arial'), 'Arial');
  await Res.loadFont('Arial', true);
  assert.strictEqual(Res.loadNow, 2);
  // a family the game's font list does not name is a missing record
  await assert.rejects(Res.loadFont('Nowhere'), /Nowhere/);
  assert.deepStrictEqual(sent, []);
});
