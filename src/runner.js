'use strict';
// Game start and loading: the engine module, the three staged game files, the staged-file
// clean-up and the hand-over of the game to the engine.

// The engine's namespace on the page. `rS` is the one seeded generator of the page: the engine's
// own SeededRandom, made as soon as the engine module is ready. The Runner takes this instance
// over as its seed holder, so `Math.rand` and the engine draw from the same state.
const _C = { core: null, rS: null };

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

  // Starts the game from its document (parsed, and its text); `then` goes on once the engine
  // module is ready.
  init(gameDoc, text, then) {
    this.game = text;
    this.about = El('pre', 'about').tx(gameDoc.i ?? '');
    $c('setpage').at(-1)?.ap(this.about);
    return this.core.then(then);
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
      H.windowSetTitle(String(gameDoc.N ?? ''));
      $RD.then(() => Play.init(gameDoc, r.response, () => {
        texture.then((t) => createImageBitmap(t.response)).then((bitmap) => {
          Play.atlas = bitmap;
        }).catch(report);
        uv.then((u) => {
          Play.uv = new Uint16Array(u.response);
        }).catch(report);
      })).catch(report);
    }, report);
  }).catch((e) => console.error(e));
})();
