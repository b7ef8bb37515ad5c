'use strict';
// Game start and loading: the engine module, the three staged game files, the staged-file
// clean-up and the hand-over of the game to the engine.

// The engine's namespace on the page. `rS` is the one seeded generator of the page: the engine's
// own SeededRandom, made as soon as the engine module is ready. The Runner takes this instance
// over as its seed holder, so `Math.rand` and the engine draw from the same state.
const _C = { core: null, rS: null };

// The engine's one way to the page (engine/web/web_port.cpp calls these): the loading count,
// sounds, fonts, backgrounds, and the Runner's music track. `onFail` is the load-error report.
_C.port = {
  onFail: (e) => console.error(e),
  bgm: null,
  error: (text) => console.error(text),
  alert: (i) => new UI.M().t(i18n(i)).b(i18n(0)),
  reset: () => Res.reset(),
  count(min, max) {
    if (max <= 0) Res.push();
    else setTimeout(() => Res.push(), min + Math.random() * (max - min));
  },
  total(n) { Res.lM = n; },
  bg(m, g) { Res.lB({ m, g }).catch((e) => this.onFail(e)); },
  snd(id, file) { Res.loadSnd(id, file).catch((e) => this.onFail(e)); },
  font(n) { Res.loadFont(Res.fT[n - 1]).catch((e) => this.onFail(e)); },
  fail(what) { this.onFail(new Error(what)); },
  play: (id, rate, volume) => { Au.play(id, rate, volume); },
  stop: (id) => Au.stop(id),
  clear: () => Au.clear(),
  enable: (on) => { Au.enable = on; },
  // the Runner's track, made on first use (the Runner exists only once audio is ready)
  track() { return (this.bgm ??= new Au.Bgm()); },
  bgmSet(k, v) {
    if (k === 'rate') this.track().au.playbackRate = v;
    else this.track()[k] = v;
  },
  bgmDo(k, ...a) { this.track()[k](...a); },
  bgmGet(k) { return this.track()[k]; },
};

const Play = {
  // the engine module once compiled (null while the probe failed)
  core: null,
  // what arrived for the engine, kept until the Runner takes it: the document as stored, the
  // atlas bitmap and the UvTable
  game: null,
  atlas: null,
  uv: null,
  // the About page's text block for this game
  about: null,
  // the parsed document
  doc: null,
  // resolves when every counted resource is in (the Runner's start follows from here)
  loaded: null,

  // Starts the game from its document (parsed, and its text); `then` goes on once the engine
  // module and audio are ready.
  init(gameDoc, text, then) {
    this.game = text;
    this.doc = gameDoc;
    this.about = El('pre', 'about').tx(gameDoc.i ?? '');
    $c('setpage').at(-1)?.ap(this.about);
    return this.core.then(() => new Promise((ready) => Au.r$(ready))).then(() => {
      Res.setFonts(gameDoc._f);
      Res.svg = 0;
      this.loaded = new Promise((done) => { Res.dU = done; });
      return then();
    });
  },

  // The preparation's resource count: the engine counts the game's resources on the page's bar;
  // a resource that cannot be had goes to `onFail`.
  prepare(onFail) {
    _C.port.onFail = onFail;
    return _C.core.prepareResources(this.game, CDN);
  },
};

let GID;
let CDN;

(() => {
  const H = HostBridge;
  // Without a passed probe the window is never shown and the icon request changes nothing.
  H.resourceFilePath('data/icon').then((p) => H.windowSetIcon(p)).catch((e) => console.error(e));
  if (!self.passed) return;

  Play.core = createCore().then((core) => {
    _C.core = core;
    _C.rS = new core.SeededRandom();
    _C.rS.seed = Math.randS();
    return core;
  });

  Promise.all([H.resourceFilePath('data'), H.cacheFolderPath()]).then(([data, cache]) => {
    // A folder's asset URL + "%5C" + name addresses a file in that folder.
    CDN = H.fileAssetUrl(data) + '%5C';
    const base = H.fileAssetUrl(cache) + '%5C';

    let reported = false;
    const report = (e) => {
      if (e) console.error(e.err ?? e);
      if (reported) return;
      reported = true;
      new UI.M().t(i18n(74)).b(i18n(0));
    };

    // Read as text so the engine gets the document exactly as stored.
    const game = $M.xhr('GET', base + 'game', 'text');
    const texture = $M.xhr('GET', base + 'texture', 'blob');
    const uv = $M.xhr('GET', base + 'uv', 'arraybuffer');

    // The staged files go once all three are in, or as soon as one has failed.
    const clean = () => H.hostInvoke('f').catch((e) => console.error(e));
    Promise.all([game, texture, uv]).then(clean, clean);

    game.then((r) => {
      let gameDoc;
      try {
        gameDoc = JSON.parse(r.response);
      } catch {
        return; // not a game: stay on the loading screen
      }
      if (gameDoc === null || typeof gameDoc !== 'object' || Array.isArray(gameDoc)) return;
      GID = gameDoc.id;
      Promise.resolve(H.windowSetTitle(String(gameDoc.N ?? ''))).catch((e) => console.error(e));
      $RD.then(() => Play.init(gameDoc, r.response, () => {
        Play.prepare(report);
        // the atlas and the coordinate table are two more
        Res.lM += 2;
        texture.then((t) => createImageBitmap(t.response)).then((bitmap) => {
          Play.atlas = bitmap;
          Res.push();
        }).catch(report);
        uv.then((u) => {
          Play.uv = new Uint16Array(u.response);
          Res.push();
        }).catch(report);
      })).catch(report);
    }, report);
  }).catch((e) => console.error(e));
})();

// Audio starts in an idle moment once the page is ready, at the latest 2 s after.
if (self.passed) {
  $RD.then(() => {
    const start = () => Au.init();
    if (self.requestIdleCallback) requestIdleCallback(start, { timeout: 2000 });
    else setTimeout(start, 0);
  });
}
