'use strict';
const test = require('node:test');
const assert = require('node:assert');
const http = require('node:http');
const { loadDom, pageGlobal } = require('./lib/load');

const page = (opts) => {
  const ctx = loadDom(['utils.js'], opts);
  return (name) => pageGlobal(ctx, name);
};

test('language: stored choice wins, else zh or zh-cn from the browser, else English', () => {
  const cases = [
    // stored, browser language, chosen
    [null, 'zh', 'zh-cn'], [null, 'zh-CN', 'zh-cn'], [null, 'zh-TW', 'en-us'], [null, 'en-GB', 'en-us'],
    ['en-us', 'zh-CN', 'en-us'], ['zh-cn', 'en-US', 'zh-cn'], ['fr', 'zh', 'zh-cn'],
  ];
  for (const [stored, language, want] of cases) {
    const g = page({ storage: stored ? { lang: stored } : {}, language });
    assert.strictEqual(g('_lang'), want, `${stored} / ${language}`);
    assert.strictEqual(g('localStorage').getItem('lang'), want);
  }
});

test('messages: 126 entries each, variants, fallback to Chinese for empty English entries', () => {
  const en = page({ language: 'en-US' });
  const M = en('Messages');
  assert.strictEqual(M['zh-cn'].length, 126);
  assert.strictEqual(M['en-us'].length, 126);
  assert.ok(M['zh-cn'].every((m) => typeof m === 'string' && m !== ''));
  const listed = M['en-us'].flatMap((m, i) => (Array.isArray(m) ? [i] : []));
  assert.deepStrictEqual([...listed], [0, 1, 107]);
  const i18n = en('i18n');
  const zh = page({ language: 'zh' })('i18n');
  const cases = [
    // index, variant, English, Chinese
    [0, undefined, 'OK', '确定'], [0, 1, 'Yes', '确定'], [1, 1, 'No', '取消'], [107, 1, 'Top', '上'],
    [74, undefined, 'Failed to load resources.', '游戏资源加载失败'], [80, undefined, 'Enter your name:', '请设置您的玩家名称：'],
    [98, undefined, '动作组', '动作组'], [117, undefined, '，请检查是否存在死循环', '，请检查是否存在死循环'],
    [125, undefined, 'Cannot switch saves in co-op mode.', '合作模式下无法切换存档'],
  ];
  for (const [i, v, e, z] of cases) {
    assert.strictEqual(i18n(i, v), e, `en ${i}/${v}`);
    assert.strictEqual(zh(i, v), z, `zh ${i}/${v}`);
  }
});

test('$M.id in base 64, cp and freeze', () => {
  const g = page();
  const $M = g('$M');
  const ids = [[0, '0'], [0.5, '0'], [-3, '0'], [9, '9'], [10, 'a'], [63, ')'], [64, '10'], [65, '11'],
    [4095, '))'], [4096, '100'], [127.5, '1)']];
  for (const [n, want] of ids) assert.strictEqual($M.id(n), want, `id(${n})`);
  assert.strictEqual($M.id(5, 3), '005');
  assert.strictEqual($M.id(4096, 2), '100');
  assert.strictEqual($M.id(5, 3, 'x'), 'xx5');
  assert.ok(/^[0-9a-zA-Z()]{12}$/.test($M.rid(12)));

  // made in the page's own realm, as the page's data is
  const src = g('({ a: [1, { b: 2 }], d: new Date(0) })');
  const shared = src.d;
  const copy = $M.cp(src);
  copy.a[1].b = 3;
  assert.strictEqual(src.a[1].b, 2);
  assert.strictEqual(copy.d, shared);
  const f = $M.freeze(g('({ a: [{ b: 1 }] })'));
  assert.ok(Object.isFrozen(f) && Object.isFrozen(f.a) && Object.isFrozen(f.a[0]));
  assert.ok(Object.isFrozen($M));
});

test('dates and durations', () => {
  const D = page()('Date');
  const at = new D(2024, 0, 5, 7, 3, 9);
  const cases = [
    [D.cD(at), '2024-01-05 07:03'], [D.cD(at.getTime(), true), '2024-01-05'], [D.cD('x'), 'x'],
    [D.cT(0), '00:00:00'], [D.cT(3599), '00:59:59'], [D.cTm(3661.256), '01:01:01.26'],
    [D.cTm(9.999), '00:00:10.00'], [D.cTm(59.999), '00:01:00.00'], [D.cTm(3599.996), '01:00:00.00'],
    [D.cTm(90061.5), '25:01:01.50'], [D.cM(59.9), '00:59'], [D.cM(6001), '100:01'],
  ];
  for (const [got, want] of cases) assert.strictEqual(got, want);
});

test('settings store conversions and configuration sections', () => {
  const g = page({
    storage: {
      a: '0', b: '1', c: 'undefined', d: 'null', e: '2', f: 'text',
      runConf: '{"vol":20,"extra":7}', keyConf: '{"J": [90, "Z"]', netConf: '[1]',
    },
  });
  const $S = g('$S');
  const reads = [['a', 0], ['b', 1], ['c', undefined], ['d', null], ['e', '2'], ['f', 'text'], ['missing', null]];
  for (const [k, want] of reads) assert.strictEqual($S.get(k), want, k);
  const ls = g('localStorage');
  const writes = [[false, '0'], [{ x: [1] }, '{"x":[1]}'], [1.5, '1.5'], [null, 'null']];
  for (const [v, want] of writes) {
    $S.set('w', v);
    assert.strictEqual(ls.getItem('w'), want);
  }
  $S.rm('w');
  assert.strictEqual($S.get('w'), null);

  const App = g('App');
  // stored fields win and unknown stored fields stay; broken or non-object sections are ignored
  assert.strictEqual(App.gC('run', 'vol'), 20);
  assert.strictEqual(App.gC('run', 'bgm'), 100);
  assert.strictEqual(App.gC('run', 'extra'), 7);
  assert.deepStrictEqual([...App.gC('key', 'J')], [16, 'Shift']);
  assert.strictEqual(App.gC('net', 'server'), 0);
  assert.strictEqual(App.gC('net', '0'), undefined);
  App.sC('key', 'z', [75, 'K']);
  assert.deepStrictEqual(JSON.parse(ls.getItem('keyConf')).z, [75, 'K']);
  assert.deepStrictEqual(JSON.parse(ls.getItem('keyConf')).J, [16, 'Shift']);
});

test('requests reject with the err text of each failure', async (t) => {
  const server = http.createServer((req, res) => {
    if (req.url === '/ok') res.end('body');
    else if (req.url === '/drop') req.socket.destroy();
    else if (req.url === '/slow') setTimeout(() => res.end('late'), 2000);
    else { res.writeHead(404); res.end(); }
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  t.after(() => { server.closeAllConnections(); server.close(); });
  const origin = `http://127.0.0.1:${server.address().port}`;
  const $M = page({ url: origin + '/' })('$M');

  const ok = await $M.xhr('GET', '/ok', 'text');
  assert.strictEqual(ok.response, 'body');
  const cases = [
    [['GET', '/missing'], 'GET /missing ERR_CODE: 404'],
    [['POST', '/drop', 'text', 'a=1'], 'Failed to POST /drop'],
    [['GET', '/slow', 'text', null, 0.2], 'GET /slow timeout'],
  ];
  for (const [args, want] of cases) {
    const err = await $M.xhr(...args).then(() => null, (r) => r.err);
    assert.strictEqual(err, want);
  }
});

test('array and element helpers', () => {
  const g = page({ storage: { theme: 'dark' } });
  const run = (expr) => g(`(() => { ${expr} })()`);
  assert.strictEqual(g('doc.body.className'), 'dark');
  const cases = [
    // appended items are not visited; forv walks backwards; add keeps one of each
    ['const a = [1, 2], seen = []; a.for((x, i) => { seen.push(x + ":" + i); a.push(9); }); return seen.join();', '1:0,2:1'],
    ['const seen = []; [1, 2, 3].forv((x) => seen.push(x)); return seen.join();', '3,2,1'],
    ['return [1, 2].add(2).add(3).join();', '1,2,3'],
    ['return Object.keys([5]).concat(Object.keys(El("p"))).join();', '0'],
    ['const d = El("div", "k", { id: "q" }); const x = d.ap(El("i"), El("b")); return [x.tagName, d._c(El("s")).id, d.ch.length, d.hC("k")].join();', 'I,q,3,true'],
    ['const d = El("div")._c(El("i"), El("b"), El("s")); const s = d.ch[2]; return [s.pS().tagName, s.pS(2).tagName, d.ch[0].nS(2).tagName, d.ch[0].pS(), s.pN === d].join();', 'B,I,S,,true'],
    ['const l = [El("i"), El("i"), El("i")]; css(l, { color: "red" }, 1, { color: "blue" }); return l.map((e) => e.style.color).join();', 'red,blue,red'],
    ['const e = El("i"); dac(e); const off = [e.style.color, e.style.pointerEvents]; ac(e); return off.concat([e.style.color, e.style.pointerEvents]).join();', 'rgb(170, 170, 170),none,,'],
    ['const o = { a: 1, b: 2, c: 3 }; return Object.keys(k_(o, ["a", "c"])).join();', 'b'],
    ['App.setDarkMode(false, false); const a = [doc.body.className, $S.get("theme")]; App.setDarkMode(true); return a.concat([doc.body.className, $S.get("theme")]).join();', ',dark,dark,dark'],
  ];
  for (const [expr, want] of cases) assert.strictEqual(run(expr), want, expr);
});
