'use strict';
// Drives the shell from inside the page and reports through the window title, which the test
// build writes to its event log.
const results = {};
const settle = (p) => p.then((v) => ({ ok: true, v }), (e) => ({ ok: false, e: String(e) }));
const fetchOk = async (url, kind) => {
  const r = await fetch(url);
  if (!r.ok) throw new Error('status ' + r.status);
  return kind === 'json' ? r.json() : kind === 'blob' ? r.blob() : r.arrayBuffer();
};

(async () => {
  const H = HostBridge;
  const [data, cache] = await Promise.all([H.resourceFilePath('data'), H.cacheFolderPath()]);
  const cdn = H.fileAssetUrl(data) + '%5C';
  const base = H.fileAssetUrl(cache) + '%5C';
  const reqs = [fetchOk(base + 'game', 'json'), fetchOk(base + 'texture', 'blob'),
    fetchOk(base + 'uv', 'bytes')].map(settle);
  const [game, texture, uv] = await Promise.all(reqs);
  results.f = await settle(H.hostInvoke('f'));
  if (game.ok) await H.windowSetTitle(game.v.N);
  if (game.ok && game.v.closeAtOnce) { window.close(); return; }
  if (game.ok && game.v.failurePath) {
    // As the page does when its probe fails: "e" answers only once the dialog is closed.
    const t0 = performance.now();
    await H.hostInvoke('e');
    await H.windowSetTitle('after e, waited ' + (performance.now() - t0 >= 250));
    window.close();
    return;
  }
  results.staged = game.ok && texture.ok && uv.ok;
  if (texture.ok) results.bitmap = await settle(createImageBitmap(texture.v).then((b) => b.width));
  if (uv.ok) results.uv = Array.from(new Uint16Array(uv.v));
  results.sound = await settle(fetchOk(cdn + 'sound%5Cok.txt', 'bytes').then((b) => b.byteLength));
  results.outside = await settle(fetchOk(H.fileAssetUrl('/etc/hostname'), 'bytes'));
  results.traversal = await settle(fetchOk(cdn + '..%5C..%5C..%5C..%5Cetc%5Chostname', 'bytes'));
  results.link = await settle(fetchOk(cdn + 'leak', 'bytes'));
  results.unknownCommand = await settle(H.hostInvoke('F'));
  results.unknownOp = await settle(H.invoke('fsReadFile', '/etc/hostname'));
  results.escape = await settle(H.resourceFilePath('../etc'));
  // The host's message handler lives in the shell's own script world, out of the page's reach.
  results.directHandler = typeof window.webkit?.messageHandlers?.ztrBridge;
  results.name = await H.appName();
  results.version = await H.appVersion();
  results.scale = await H.windowScaleFactor();
  results.wasm = await settle(WebAssembly.instantiateStreaming(fetch('tiny.wasm'))
    .then((m) => m.instance.exports.f()));
  results.icon = await settle(H.windowSetIcon(data + '/icon.png'));
  results.iconOutside = await settle(H.windowSetIcon('/usr/share/pixmaps/debian-logo.png'));
  // The CSP check: tampered.html repeats the first inline script exactly and changes the
  // second by one character.
  await new Promise((resolve) => {
    const f = document.createElement('iframe');
    f.src = 'tampered.html';
    f.onload = resolve;
    document.body.append(f);
  });
  results.csp = window.cspHits;
  let closeAsks = 0;
  await H.windowOnCloseRequest(async () => {
    closeAsks += 1;
    await H.windowSetTitle('close request ' + closeAsks);
    if (closeAsks === 1) throw new Error('not yet');
  });
  await H.windowSetInnerSize(800, 608);
  await H.windowCenter();
  document.getElementById('head').textContent = 'READY';
  document.getElementById('out').textContent = JSON.stringify(results, null, 1);
  await H.windowShow();
  await H.windowSetTitle('RESULT ' + JSON.stringify(results));
})().catch((e) => HostBridge.windowSetTitle('FAILED ' + e));
