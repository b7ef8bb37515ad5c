'use strict';
// Game start and loading: the engine module, the three staged game files, the staged-file
// clean-up and the hand-over of the game to the engine.

// The engine's namespace on the page. `rS` is the one seeded generator of the page: the engine's
// own SeededRandom, made as soon as the engine module is ready. The Runner takes this instance
// over as its seed holder, so `Math.rand` and the engine draw from the same state.
const _C = { core: null, rS: null };

// Save slots: the engine keeps the save state, the page the slots (store `save` of `DB`). Writes
// run one after another in the order asked, each told to the engine before the next starts;
// `last` is the promise of the last write asked (it rejects when that write fails). `ids` maps
// the id a create was asked with to the id it got when that one was taken; a write reads it when
// its turn comes, so it finds the slot a create before it made.
_C.saves = {
  chain: Promise.resolve(),
  last: Promise.resolve(),
  ids: new Map(),
  hooked: false,
  // the last close save failed and the player was told: the next close request closes
  failed: false,

  // op() after every write asked before; then tell(value, error) for the engine.
  write(op, tell) {
    const told = (v, e) => {
      try {
        tell(v, e);
      } catch (x) {
        console.error(x);
      }
    };
    const p = this.chain.then(op).then((v) => {
      told(v, null);
      return v;
    }, (e) => {
      told(undefined, e);
      throw e;
    });
    this.last = p;
    // the failure went to the engine; whoever waits on `last` hears it too
    this.chain = p.catch(() => {});
    return p;
  },

  key(id) { return this.ids.get(id) ?? id; },

  // The id one millisecond later: the text counted up by one in the identifier alphabet.
  next(id) {
    const A = $M._ids;
    const s = [...String(id)];
    for (let i = s.length - 1; i >= 0; i--) {
      const k = A.indexOf(s[i]) + 1;
      s[i] = A[k % 64];
      if (k < 64) return s.join('');
    }
    return '1' + s.join('');
  },

  // The close hook: the window closes once the save is written, or when 5 s pass without an
  // answer. A failed write keeps the window open once, with a notice; the next request closes.
  close() {
    if (this.failed) {
      this.failed = false;
      return Promise.resolve();
    }
    let timer = 0;
    const limit = new Promise((done) => { timer = setTimeout(done, 5000); });
    const saved = Promise.resolve().then(() => $R.save(false));
    return Promise.race([saved, limit]).then(() => clearTimeout(timer), (e) => {
      clearTimeout(timer);
      console.error(e);
      _C.port.notice(35, String(e));
      this.failed = true;
      throw e;
    });
  },
};

// The engine's one way to the page (engine/web/web_port.cpp calls these): the loading count,
// sounds, fonts, backgrounds, and the Runner's music track. `onFail` is the load-error report.
_C.port = {
  onFail: (e) => console.error(e),
  bgm: null,
  error: (text) => console.error(text),
  alert: (i) => new UI.M().t(i18n(i)).b(i18n(0)),
  // A question with three buttons (message numbers); the engine hears the button that closed
  // it, or -1 when it closed without one.
  choice(title, a, b, c) {
    let k = -1;
    new UI.M().t(i18n(title)).b(i18n(a), i18n(b), i18n(c)).then((r) => { k = r.i; }).AC(() => $R.e.choose(k));
  },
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
  // ---- the Runner: its step timer, display frames, title and page surfaces (see $R below)
  stepT: 0,
  timer(ms) {
    clearInterval(this.stepT);
    this.stepT = ms > 0 ? setInterval(() => $R.main(), ms) : 0;
  },
  frame() { requestAnimationFrame(() => $R.draw()); },
  title(t) { Promise.resolve(HostBridge.windowSetTitle(t)).catch((e) => console.error(e)); },
  pausePanel(on, clock, deaths) { $R.pausePanel(on, clock, deaths); },
  hideBoard() { $R.hideBoard(); },
  showBoard(text) { $R.showBoard(text); },
  closeBoard() { $R.closeBoard(); },
  ach(badge, name, desc) { $R.achNotice(badge, name, desc); },
  guiAdd(id) { $R.guiPanel(id); },
  guiClear() { $R.guiClear(); },
  guiText(id, t) { const p = $R.sf.gp[id]; if (p) p.firstChild.textContent = t; },
  guiOpacity(id, a) { const p = $R.sf.gp[id]; if (p) p.firstChild.style.opacity = a; },
  guiPlace(id, x, y, ox, oy) {
    const p = $R.sf.gp[id];
    if (!p) return;
    Object.assign(p.style, { position: 'absolute', left: `${x}px`, top: `${y}px`, transformOrigin: `${ox}% ${oy}%` });
    p.style.transform = ox || oy ? `translate(${-ox}%, ${-oy}%)` : '';
  },
  guiShown(id, on) { const p = $R.sf.gp[id]; if (p) p.style.display = on ? '' : 'none'; },
  guiRaise(id) { const p = $R.sf.gp[id]; if (p) $R.sf.panels.ap(p); },
  guiRelease(id) {
    const p = $R.sf.gp[id];
    if (!p) return;
    p.removeAttribute('style');
    p.style.display = 'none';
    p.firstChild.removeAttribute('style');
    p.firstChild.textContent = '';
  },
  pageBg(m, g) {
    const el = $R.sf?.bg;
    if (!el) return;
    if (m < 3) { el.style.background = '#000'; return; }
    Res.lB({ m, g }, true).then((b) => { el.style.background = b.css; });
  },
  ovClear() { const o = $R.sf.ov; o.clearRect(0, 0, 800, 608); },
  ovFill(c, a) {
    const o = $R.sf.ov;
    o.globalAlpha = Math.min(1, Math.max(0, a));
    o.fillStyle = c;
    o.fillRect(0, 0, 800, 608);
    o.globalAlpha = 1;
  },
  ovRect(c, cx, cy, a, x, y, w, h) {
    const o = $R.sf.ov;
    o.save();
    o.translate(cx, cy);
    o.rotate(a);
    o.fillStyle = c;
    o.fillRect(x, y, w, h);
    o.restore();
  },
  ovHole(x, y, r) {
    const o = $R.sf.ov;
    o.save();
    o.globalCompositeOperation = 'destination-out';
    o.beginPath();
    o.arc(x, y, r, 0, 2 * Math.PI);
    o.fill();
    o.restore();
  },
  ovTiles(c, sides) {
    const o = $R.sf.ov;
    o.fillStyle = c;
    const s = sides.split(',').map(Number);
    for (let r = 0; r < 19; r++) {
      for (let k = 0; k < 25; k++) {
        const d = s[r * 25 + k];
        if (d > 0) o.fillRect(32 * k + 16 - d / 2, 32 * r + 16 - d / 2, d, d);
      }
    }
  },
  // Fatal script errors: the dialog, then the failure callback once it is closed.
  fatalLoop(kind, x, y, a, b) {
    const at = `(${x},${y})`;
    const line = i18n(94) + (kind === 0 ? `${i18n(95)}${at} > ${i18n(96)}${a} > ${i18n(97)}${b}`
      : kind === 1 ? `${i18n(95)}${at} > ${i18n(98)}${a}` : `${i18n(99)}${at}`);
    new UI.M().t(i18n(100)).t(line).b(i18n(0)).then(() => this.onFail(new Error('max loop exceeded')));
  },
  fatalExpr(text, x, y) {
    new UI.M().t('表达式执行错误：' + text).t(`${i18n(94)}${i18n(95)}(${x},${y})`).b(i18n(0))
      .then(() => this.onFail(new Error('expression execution error')));
  },
  fatalAlert(text) {
    alert(text);
    this.onFail(new Error(text));
  },
  // ---- save slots (see _C.saves)
  // Every slot of the game whose id is the JSON text g (a number id stays a number), as stored:
  // the engine decides what it can use. After the writes asked before; answered exactly once.
  saveLookup(ticket, g) {
    _C.saves.chain.then(() => DB.query('save', 'g').eq(JSON.parse(g)).get()).then((slots) => JSON.stringify(slots))
      .then((text) => $R.found(ticket, text, ''), (e) => $R.found(ticket, '', String(e)))
      .catch((e) => console.error(e));
  },
  // A new slot: its user, dates as dates, above the game's other slots in selection time. The
  // slot it replaces goes in the same transaction, so a failure keeps the old one; an id already
  // taken (two slots made in one millisecond) moves on to the next millisecond's.
  saveCreate(json, replaces) {
    const S = _C.saves;
    let asked = '';
    S.write(() => {
      const r = JSON.parse(json);
      asked = r.id;
      Object.assign(r, { u: U$.id, createdAt: new Date(r.createdAt), updatedAt: new Date(r.updatedAt) });
      const old = replaces ? S.key(replaces) : '';
      return DB.tx('save', 'readwrite', (os, x) => {
        const add = () => {
          const q = os.add(r);
          q.onsuccess = () => { x.v = r.id; };
          q.onerror = (ev) => {
            if (q.error?.name !== 'ConstraintError') return;
            ev.preventDefault();
            r.id = S.next(r.id);
            try {
              add();
            } catch (e) {
              x.fail(e);
            }
          };
        };
        os.index('g').getAll(IDBKeyRange.only(r.g)).onsuccess = (ev) => {
          try {
            for (const s of ev.target.result) if (Number.isFinite(s.p) && s.p >= r.p) r.p = s.p + 1;
            if (old) os.delete(old);
            add();
          } catch (e) {
            x.fail(e);
          }
        };
      });
    }, (id, e) => {
      if (e) return $R.e.saveWritten(asked, '', String(e));
      if (id === asked) S.ids.delete(asked);
      else S.ids.set(asked, id);
      $R.e.saveWritten(asked, id, '');
    });
  },
  // Only the state and the update time change: the selection time and fields of others stay.
  saveUpdate(id, state, now) {
    const S = _C.saves;
    S.write(() => {
      const d = JSON.parse(state);
      return DB.upd('save', S.key(id), (r) => {
        r.d = d;
        r.updatedAt = new Date(now);
      });
    }, (v, e) => $R.e.saveWritten(id, e ? '' : id, e ? String(e) : ''));
  },
  saveDelete(id) {
    const S = _C.saves;
    S.write(() => DB.del('save', S.key(id)), (v, e) => e && console.error(e));
  },
  // The close hook, once per page.
  arrangeCloseSave() {
    const S = _C.saves;
    if (S.hooked) return;
    S.hooked = true;
    Ipc.bC.push(() => S.close());
  },
  // A toast: title and text are message numbers (a text is shown as it is); `after` follows
  // the text (a name).
  notice(title, text, after = '') {
    UI.message(i18n(title), (typeof text === 'number' ? i18n(text) : text) + after, 3, '#d94');
  },
  // Co-op: the own save goes to the room's server as "data:save" (online play sets `coopSend`).
  coopSend: null,
  coopSave(state) { this.coopSend?.('data:save', JSON.parse(state)); },
};

// The Runner's page facade. The engine's Runner does the game; this object owns the page
// surfaces it shows through (background, game canvas, GUI, overlay, menu with the pause panel)
// and forwards the page's calls. `self.$R` exists once the game is prepared.
class RunnerFacade {
  constructor(core) {
    this.surfaces();
    this.e = new core.Runner(_C.rS, _C.kS, '#game', true);
    // starts waiting for the save lookup: each answers once the start has entered its first room
    this.begun = [];
  }

  // The five surfaces, bottom to top, made once per page.
  surfaces() {
    if (RunnerFacade.sf) { this.sf = RunnerFacade.sf; return; }
    const scr = $('screen');
    const surf = (tag, props) => Object.assign(document.createElement(tag), { className: 'surf' }, props);
    const bg = surf('div');
    const game = surf('canvas', { id: 'game', width: 800, height: 608 });
    const gui = surf('div', { id: 'GUI' });
    // the HTML text panels, then the message board above them
    const panels = gui.appendChild(El('div', 'gui'));
    const board = gui.appendChild(El('div', 'ab cen bui'));
    board.style.display = 'none';
    const ovc = surf('canvas', { width: 800, height: 608 });
    const menu = surf('div');
    menu.style.overflow = 'hidden';
    const pause = menu.appendChild(El('div', '', { id: 'pause' }));
    pause.style.display = 'none';
    // achievement notices stack up from the menu element's bottom edge
    const ach = menu.appendChild(El('div', '', { id: 'ach' }));
    scr.append(bg, game, gui, ovc, menu);
    const ov = ovc.getContext('2d');
    ov.imageSmoothingEnabled = false;
    this.sf = RunnerFacade.sf = { bg, game, gui, panels, gp: [], board, bt: { show: 0, hide: 0 }, ovc, ov, menu, pause, ach };
    game.addEventListener('webglcontextlost', (e) => { e.preventDefault(); this.e.contextLost(''); });
    game.addEventListener('webglcontextrestored', () => this.e.contextRestored());
  }

  // Preparation: the engine takes the game it loaded (core.loadGame) and counts its resources
  // on the loading bar.
  init(onFail) {
    this.onFail = _C.port.onFail = onFail;
    $('loading')?.style && ($('loading').style.background = '');
    return this.e.init(CDN);
  }

  // Every counted resource is in: the atlas goes to the engine, the renderer starts, the game
  // starts in room 0.
  ready(atlas, uv) {
    const c = new OffscreenCanvas(atlas.width, atlas.height);
    const x = c.getContext('2d');
    x.drawImage(atlas, 0, 0);
    const px = x.getImageData(0, 0, atlas.width, atlas.height).data;
    this.e.setAtlas(atlas.width, atlas.height, new Uint8Array(px.buffer), uv);
    if (!this.e.ready()) {
      this.onFail?.(new Error('renderer'));
      return false;
    }
    this.start(0, false, true);
    return true;
  }

  // room: -1 continues from the save state (room 0 without one); memoryOnly: saves stay in the
  // page's memory; record: the play is recorded; replay: entries to play from entry
  // replayIndex (they cross as JSON text).
  // Answers a promise resolved once the start has entered its first room: at once, or, when the
  // engine waits for the game's slots, once their lookup has been answered.
  start(room, memoryOnly, record, replay, replayIndex) {
    const entries = replay == null ? '' : typeof replay === 'string' ? replay : JSON.stringify(replay);
    if (!this.e.start(room, !!memoryOnly, !!record, entries, replayIndex ?? 0)) {
      console.error('replay entries are not a list of entries');
    }
    if (!this.e.waiting) return Promise.resolve();
    return new Promise((begun) => this.begun.push(begun));
  }
  // The slot lookup's answer (`_C.port.saveLookup`). An answer to an earlier start leaves the
  // engine waiting for the later one's.
  found(ticket, slots, error) {
    this.e.saveFound(ticket, slots, error);
    if (!this.e.waiting) for (const f of this.begun.splice(0)) f();
  }
  // The engine saves (`full`: a new save state where the player is); answers the promise of the
  // write it asked for, resolved at once when nothing was written.
  save(full) {
    const before = _C.saves.last;
    this.e.save(!!full);
    return _C.saves.last === before ? Promise.resolve() : _C.saves.last;
  }
  // the current save state as JSON text, '' when there is none
  saveState() { return this.e.saveState(); }
  // A test hook: key events from an input script (the lines of `ztr run --input`), counted
  // from the next step; a bad line throws and feeds nothing.
  feed(text) {
    const bad = this.e.feed(String(text));
    if (bad) throw new Error(bad);
  }
  main() { this.e.main(); }
  draw() { this.e.draw(); }
  // Builds room `index` at once, the player at (x, y) or the room's start for (0, 0).
  roomTo(index, x, y) { this.e.roomTo(index, x, y); }
  end() { this.e.end(); }
  pause() { this.e.pause(); }
  get run() { return this.e.run; }
  get spd() { return this.e.spd; }
  set spd(v) { this.e.spd = v; }
  get efC() { return this.e.efC; }
  set efC(v) { this.e.efC = v; }
  get room() { return this.e.room; }
  get inGame() { return this.e.inGame; }
  stateHash() { return this.e.stateHash(); }
  // ---- the message board: shown at once, faded in 20 ms later (the style animates opacity);
  // closing fades it back and hides it 400 ms later. A show cancels a pending hide.
  showBoard(text) {
    const b = this.sf.board;
    const t = this.sf.bt;
    clearTimeout(t.hide);
    t.hide = 0;
    b.textContent = text;
    b.style.display = '';
    if (t.show) clearTimeout(t.show);
    else b.style.opacity = '0';
    t.show = setTimeout(() => {
      t.show = 0;
      b.style.opacity = '1';
    }, 20);
  }

  closeBoard() {
    const b = this.sf.board;
    const t = this.sf.bt;
    clearTimeout(t.show);
    t.show = 0;
    b.style.opacity = '';
    clearTimeout(t.hide);
    t.hide = setTimeout(() => {
      t.hide = 0;
      b.style.display = 'none';
    }, 400);
  }

  // Room entry and end: gone at once, nothing pending.
  hideBoard() {
    const b = this.sf.board;
    const t = this.sf.bt;
    clearTimeout(t.show);
    clearTimeout(t.hide);
    t.show = t.hide = 0;
    b.style.opacity = '';
    b.style.display = 'none';
  }

  // An achievement notice: slides up, shows for most of 4 s, fades out and goes.
  achNotice(badge, name, desc) {
    const n = RunnerFacade.achBox(badge, name, desc);
    this.sf.ach.ap(n);
    n.animate([
      { marginBottom: '-64px', easing: 'ease-out' },
      { marginBottom: '8px', offset: 0.1 },
      { opacity: 1, offset: 0.8, easing: 'ease-out' },
      { opacity: 0 },
    ], { duration: 4000, fill: 'forwards' });
    setTimeout(() => n.remove(), 4000);
    return n;
  }

  // An achievement as its notice shows it (the save list shows obtained ones alike).
  static achBox(badge, name, desc) {
    const n = El('div', 'ach rl');
    n.ap(El('div', 'a-cen ab n-w')).tx(badge);
    n.ap(El('h6', 'n-w')).tx(name);
    n.ap(El('p', 'n-w dots cm')).tx(desc);
    return n;
  }

  // GUI text panel `id` (numbered in order by the engine): an element holding one
  // preformatted-text block, hidden until its text object shows it.
  guiPanel(id) {
    const p = El('div');
    p.ap(El('pre'));
    p.style.display = 'none';
    this.sf.panels.ap(p);
    this.sf.gp[id] = p;
    return p;
  }

  // Every panel emptied and hidden: their text objects left with the room.
  guiClear() {
    for (const p of this.sf.gp) {
      if (!p) continue;
      p.removeAttribute('style');
      p.style.display = 'none';
      p.firstChild.textContent = '';
    }
  }

  // Ctrl + click asks to drag the player; the Runner has no such operation, so it does nothing.
  dragPly() {}

  pausePanel(on, clock, deaths) {
    const p = this.sf.pause;
    if (!on) { p.style.display = 'none'; return; }
    p.textContent = '';
    p.append(Object.assign(document.createElement('p'), { textContent: `- ${i18n(86)} -` }));
    for (const [label, value] of [[87, U$.getUsername()], [88, clock], [89, deaths]]) {
      p.append(Object.assign(document.createElement('p'), { textContent: `${i18n(label)} ${value}` }));
    }
    p.style.display = '';
  }
}

const Play = {
  // the engine module once compiled (null while the probe failed)
  core: null,
  // what arrived for the engine, kept until the Runner takes it: the atlas bitmap and the
  // UvTable (the game itself waits in the engine, loaded by core.loadGame)
  atlas: null,
  uv: null,
  // the About page's text block for this game
  about: null,
  // the document's members the page reads ({N, id, i, _f, ACH}, from core.loadGame; ACH for the save list)
  doc: null,
  // resolves when every counted resource is in (the Runner's start follows from here)
  loaded: null,

  // Starts the game from the members of its document the page reads (the engine holds the
  // rest); `then` goes on once the engine module and audio are ready.
  init(gameDoc, then) {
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
    self.$R = new RunnerFacade(_C.core);
    return $R.init(onFail);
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

    // Read as bytes: the engine copies them once and parses them where they lie.
    const game = $M.xhr('GET', base + 'game', 'arraybuffer');
    const texture = $M.xhr('GET', base + 'texture', 'blob');
    const uv = $M.xhr('GET', base + 'uv', 'arraybuffer');

    // The staged files go once all three are in, or as soon as one has failed.
    const clean = () => H.hostInvoke('f').catch((e) => console.error(e));
    Promise.all([game, texture, uv]).then(clean, clean);

    Promise.all([game, Play.core]).then(([r, core]) => {
      // The members the page reads; null (the reason on the console) when the bytes are not a
      // JSON object: no game, the loading screen stays.
      const gameDoc = core.loadGame(r.response);
      if (!gameDoc) return;
      GID = gameDoc.id;
      Promise.resolve(H.windowSetTitle(String(gameDoc.N ?? ''))).catch((e) => console.error(e));
      $RD.then(() => Play.init(gameDoc, () => {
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
        // Everything counted is in: 200 ms later the Runner completes its preparation and starts;
        // then the loading screen goes and the box takes the pointer again.
        Play.loaded.then(() => new Promise((r) => setTimeout(r, 200)))
          .then(() => {
            if (!$R.ready(Play.atlas, Play.uv)) return;
            $('loading')._h();
            ac($('box'));
          }).catch(report);
      })).catch(report);
    }).catch(report);
  }).catch((e) => console.error(e));
})();

// ======================================================================================
// Keys, menu and settings: the keyboard state `$C` (the engine's KeyState), the page's key,
// wheel, mouse and focus handlers, the hot keys, the menu overlay with the settings panel, and
// resize handling.
// ======================================================================================

// The Runner facade, once a game runs (`run` above 0 while running, `spd` the step period,
// `pause()`, `efC` the particle switch, `dragPly(x, y)`); null before.
const runner = () => (typeof $R === 'undefined' ? null : $R);

// Where `screen` lies on the page, in unzoomed page pixels; pointer positions on the game
// surface are measured from it.
const scr = { x: 0, y: 0 };
function measureScreen() {
  const s = $('screen');
  const r = s.getBoundingClientRect();
  // Some engines report rectangles in zoomed pixels, others in unzoomed ones: the element's
  // own unzoomed width tells which.
  const z = s.offsetWidth && Math.abs(r.width - s.offsetWidth) > 0.5 ? r.width / s.offsetWidth : 1;
  scr.x = r.left / z;
  scr.y = r.top / z;
}

// The keyboard state. Its flags and bindings live in the engine (`_C.kS`, made when the engine
// module is ready) so that a step reads them without crossing; until then events are dropped.
const $C = {
  // actions recorded by replays, in order
  rec: ['J', 'L', 'U', 'R', 'D', 'a', 'd', 's', 'w', 'x', 'z'],
  C: (a) => !!_C.kS?.C(a),
  P: (a) => !!_C.kS?.P(a),
  R: (a) => !!_C.kS?.R(a),
  // pressed while Ctrl was held, and Ctrl held: the co-op shortcut
  CP: (a) => !!_C.kS?.CP(a),
  ctrl: () => !!_C.kS?.ctrl(),
  kC: (c) => _C.kS?.kC(c),
  kP: (c) => _C.kS?.kP(c),
  kR: (c) => _C.kS?.kR(c),
  kCA: () => _C.kS?.kCA(),
  kPA: () => _C.kS?.kPA(),
  kRA: () => _C.kS?.kRA(),
  // the bindings from the settings section `key` ([code, name] per action)
  setKey() {
    const k = _C.kS;
    if (!k) return;
    k.resetBindings();
    for (const a of Object.keys(App.config.key)) {
      const pair = App.gC('key', a);
      if (Array.isArray(pair) && !k.bind(a, Number(pair[0]))) console.error(`key binding ${a} ignored`);
    }
  },

  // The key-binding page: two right-aligned columns, one field per action.
  opK() {
    const g = El('div', 'kgrid');
    const rows = [[105, 'L'], [106, 'R'], [107, 'U'], [108, 'D'], [[109, '(Shift)'], 'J'], [[110, '(Z)'], 'z'],
      ['W', 'w'], ['A', 'a'], ['S', 's'], ['D', 'd'], ['X', 'x'], [[111, '(R)'], 'r']];
    for (const [m, a] of rows) {
      const label = typeof m === 'number' ? i18n(m) : Array.isArray(m) ? `${i18n(m[0])} ${m[1]}` : m;
      g.ap(UI.KB(label, App.gC('key', a)).on((pair) => {
        App.sC('key', a, pair);
        $C.setKey();
      }));
    }
    return g;
  },

  // The volume sliders and the music switch of the Game page.
  opV() {
    const f = El('div', 'vol');
    const vol = UI.Bar(150, App.gC('run', 'vol') / 100).in((v) => self.Au?.setVol?.(100 * v))
      .on((v) => App.sC('run', 'vol', Math.round(100 * v)));
    const bgm = UI.Bar(150, App.gC('run', 'bgm') / 200, 1, undefined, 0.5).in((v) => self.Au?.setBgmVol?.(200 * v))
      .on((v) => App.sC('run', 'bgm', Math.round(200 * v)));
    vol.zoom = bgm.zoom = 1.25;
    f._c(El('div', 'row')._c(El('span', 't').tx(i18n(102)), vol),
      El('div', 'row')._c(El('span', 't').tx(i18n(103)), bgm),
      UI.S(i18n(104), App.gC('run', 'pause')).on((v) => App.sC('run', 'pause', v)));
    f.vol = vol;
    f.bgm = bgm;
    return f;
  },

  // The speed selector: a button with the speed and, above it, a choice of five speeds.
  opS(label) {
    const e = El('div', 'spdsel');
    const b = e.ap(UI.B('1.0x', 1));
    const pop = e.ap(El('div', 'spdpop'))._h();
    const factors = [0.2, 0.5, 1, 2, 4];
    const c = pop.ap(UI.C(label, 0, ...factors.map((x) => x.toFixed(1) + 'x')));
    c.id = 'spd';
    c.set(2);
    e.period = 20;
    const show = (p) => {
      e.period = p;
      b.tx((20 / p).toFixed(1) + 'x');
    };
    c.on((k) => {
      show(20 / factors[k]);
      const r = runner();
      if (r) r.spd = e.period;
    });
    b.on(() => (pop.style.display === 'none' ? pop._s() : pop._h()));
    e.onpointerleave = () => pop._h();
    e.upd = (p) => {
      show(p);
      c.set(factors.findIndex((x) => 20 / x === p));
    };
    $C.spd = e;
    return e;
  },
};

Play.core?.then((core) => {
  _C.kS = new core.KeyState();
  $C.setKey();
  // While a message box or the menu is open each step force-releases every bound key.
  UI.gated = () => { _C.kS.blocked = UI.modal(); };
  UI.gated();
});

// ---- key, focus, wheel and mouse handlers

const typing = () => ['INPUT', 'TEXTAREA'].includes(doc.activeElement?.tagName);

// Hot keys first, so that Escape, F3 and F4 reach no later listener.
doc.addEventListener('keydown', (ev) => {
  const k = ev.keyCode;
  if (k === 27 || k === 114 || k === 115) {
    ev.preventDefault();
    ev.stopImmediatePropagation();
  }
  if (k === 116) ev.preventDefault();
  if (ev.repeat || ev.altKey) return;
  if (k === 114) App.setDarkMode(!doc.body.hC('dark'));
  else if (k === 115) {
    const H = HostBridge;
    H.windowIsFullscreen().then((on) => H.windowSetFullscreen(!on)).then(() => $('set-ui')?.set?.())
      .catch((e) => console.error(e));
  } else if (k === 116) {
    App.setWinSc?.({ 1: 1.5, 1.5: 2, 2: 1 }[App._sc] ?? 1.5);
  } else if (k === 27) {
    if (UI.menu.on) UI.hideMenu();
    else UI.showMenu();
  }
});

// The web view's own shortcuts (downloads, find, print, find next, page source, reload) never act.
doc.addEventListener('keydown', (ev) => {
  if (ev.ctrlKey && /^[jfpgur]$/i.test(ev.key ?? '')) ev.preventDefault();
});

doc.addEventListener('keydown', (ev) => {
  const k = ev.keyCode;
  if (k === 9) {
    ev.preventDefault();
    return;
  }
  if (typing()) return;
  if (k >= 37 && k <= 40) ev.preventDefault();
  const ks = _C.kS;
  if (ks?.keyDown(k, ev.repeat, ev.ctrlKey) === 2) runner()?.pause?.();
});

// Releases register even while typing.
doc.addEventListener('keyup', (ev) => _C.kS?.keyUp(ev.keyCode, ev.ctrlKey));

addEventListener('blur', () => _C.kS?.focusLost());
doc.addEventListener('contextmenu', (ev) => ev.preventDefault());

addEventListener('wheel', (ev) => {
  const r = runner();
  if (!ev.ctrlKey || !(r?.run > 0) || !ev.deltaY || !_C.core) return;
  ev.preventDefault();
  const p = _C.core.KeyState.nextPeriod(r.spd, Math.sign(ev.deltaY));
  r.spd = p;
  $C.spd?.upd(p);
}, { passive: false });

doc.addEventListener('mousedown', (ev) => {
  const r = runner();
  if (!r || doc.igI(ev)) return;
  // measured now: the layout around the screen changes as the game's surfaces come and go
  measureScreen();
  const z = doc.zoom || 1;
  const x = ev.clientX / z - scr.x;
  const y = ev.clientY / z - scr.y;
  if (ev.button === 0 && ev.ctrlKey && x >= 0 && x < 800 && y >= 0 && y < 608) r.dragPly?.(x, y);
});

addEventListener('resize', () => {
  App.initWin();
  measureScreen();
});

// ---- menu and settings

// A settings page: `set`, when given, refreshes it each time its tab opens.
function setPage(id, zoom) {
  const p = El('div', 'setpage panel', id ? { id } : {});
  if (zoom) p.style.zoom = zoom;
  return p;
}

const Menu = {
  tile(icon, msg, onclick) {
    const t = El('div', 'menu', { innerHTML: UI.ico(icon), onclick });
    t.ap(El('span')).tx(i18n(msg));
    return t;
  },

  build() {
    measureScreen();
    const m = UI.menu;
    m.ap(this.tile('set', 4, () => this.open()));
    m.ap(this.tile('web', 5, () => this.online()));
    const s = (this.panel = m.ap(El('div', 'cen', { id: 'setting' })));
    s._h();
    const head = s.ap(El('div', 'sh', { innerHTML: UI.ico('set') }));
    head.ap(El('span')).tx(i18n(4));
    head.ap(El('span', 'x')).onclick = () => this.shut();
    const body = s.ap(El('div', 'sb'));
    const cats = body.ap(El('div', 'setcat'));
    const pages = body.ap(El('div', 'setpages'));
    this.tabs = [];
    const add = (msg, page) => {
      const tab = cats.ap(El('div', 'tab')).tx(i18n(msg));
      pages.ap(page)._h();
      tab.onclick = () => this.tab(this.tabs.indexOf(tab));
      tab.page = page;
      this.tabs.push(tab);
    };
    add(6, this.game());
    add(7, this.ui());
    add(8, setPage('', 0.9)._c($C.opK()));
    add(9, this.save());
    add(10, (this.about = setPage('set-about')));
    if (Play.about) this.about.ap(Play.about);
  },

  // What the second page-ready step adds: the Exit tile, fullscreen and the window size.
  later() {
    UI.menu.insertBefore(this.tile('exit', 78, () => close()), this.panel);
    const u = $('set-ui');
    const fs = UI.S(i18n(77) + ' (F4)').on((v) => HostBridge.windowSetFullscreen(!!v).catch((e) => console.error(e)));
    const size = UI.O('800x608:1', '1200x912:1.5', '1600x1216:2').on((sc) => App.setWinSc?.(sc));
    u._c(fs, El('div', 'row')._c(El('span', 't').tx(i18n(76) + ' (F5)'), size));
    const base = u.set;
    u.set = () => {
      base();
      HostBridge.windowIsFullscreen().then((on) => fs.set(on), () => 0);
      size.set(App._sc);
    };
  },

  open() {
    const s = this.panel;
    s._s();
    setTimeout(() => css(s, { opacity: 1, transform: 'translate(-50%, -50%) scale(1.25)' }), 17);
    this.tab(0);
  },

  shut() {
    const s = this.panel;
    css(s, { opacity: 0 });
    setTimeout(() => s.style.opacity === '0' && s._h(), 200);
  },

  tab(i) {
    this.tabs.for((t, k) => {
      t.classList.toggle('on', k === i);
      if (k === i) {
        t.page._s();
        t.page.set?.();
      } else {
        t.page._h();
      }
    });
  },

  online() {
    if (!runner()) return;
    const go = () => {
      UI.hideMenu();
      self.Online?.show?.();
    };
    if ($S.get('username') !== null) go();
    else U$.setUsername(go);
  },

  game() {
    const p = setPage('set-game');
    const name = El('span', 'name');
    const who = () => name.tx(i18n(11) + U$.getUsername());
    p._c(El('div', 'row')._c(name, UI.B(i18n(12), 1).on(() => U$.setUsername(who))), $C.opV());
    p.ap(UI.S(i18n(13), 1).on((v) => {
      Play.efC = v ? 0 : 1;
      const r = runner();
      if (r) r.efC = Play.efC;
    }));
    p.set = who;
    who();
    return p;
  },

  ui() {
    const p = setPage('set-ui');
    const lang = UI.O('中文:zh-cn', 'English:en-us').on((l) => {
      $S.set('lang', l);
      if (l !== _lang) UI.$q(i18n(15), 1).ok(() => HostBridge.restartApp());
    });
    const smooth = UI.S(i18n(16), App.gC('run', 'smooth')).on((v) => {
      App.sC('run', 'smooth', v);
      Menu.scaling();
    });
    const dark = UI.S(i18n(17) + ' (F3) ').on((v) => App.setDarkMode(v, false));
    p._c(El('div', 'row')._c(El('span', 't').tx(i18n(14)), lang), smooth, dark);
    p.set = () => {
      lang.set(_lang);
      dark.set(doc.body.hC('dark'));
    };
    return p;
  },

  // The save list; shown again, it reloads while a room is loaded.
  save() {
    const p = setPage('set-save', 0.8);
    SaveList.build(p);
    p.set = () => {
      if (runner()?.room >= 0) SaveList.reload();
    };
    return p;
  },

  // The game surface is scaled smoothly or with hard pixels.
  scaling() {
    $('screen').style.imageRendering = App.gC('run', 'smooth') ? 'auto' : 'pixelated';
  },
};

// ---- the save list (the Save page): one card per slot of this game, the current one marked

// A record that is not (or no longer) there: the database's "Cannot get store/key".
const noRecord = (e) => String(e?.message ?? e).startsWith('Cannot get ');

const SaveList = {
  // the page, its empty text and the cards' container (build)
  page: null,
  empty: null,
  box: null,
  // each reload counts up; an answer that arrives after a newer reload is dropped
  seq: 0,

  build(p) {
    this.page = p;
    const head = p.ap(El('div', 'svh'));
    head.ap(El('b')).tx(i18n(23));
    const redo = head.ap(El('span', 'svr', { innerHTML: UI.ico('redo') }));
    redo.onclick = () => {
      redo.rC('spin');
      void redo.offsetWidth;
      redo.aC('spin');
      this.reload();
    };
    this.empty = p.ap(El('p', 'sve')).tx(i18n(29));
    this.box = p.ap(El('div', 'svl'));
  },

  // The key of the current slot ('' when there is none).
  current: () => runner()?.e.svI || '',

  // The game's slots that hold a save state, greatest `p` first (a missing `p` counts as 0), as
  // they stand after the writes asked before.
  async slots() {
    await _C.saves.chain;
    const all = await DB.query('save', 'g').eq(GID).get();
    const p = (s) => Number(s.p) || 0;
    return all.filter((s) => s.d !== undefined && s.d !== null).sort((a, b) => p(b) - p(a));
  },

  async reload() {
    if (!this.box) return;
    const seq = ++this.seq;
    let list = [];
    if (runner() && GID !== undefined) {
      try {
        list = await this.slots();
      } catch (e) {
        if (seq !== this.seq) return;
        // a slot that went missing meanwhile is no reason to alarm the player
        if (!noRecord(e)) {
          console.error(e);
          _C.port.notice(35, 36);
        }
        list = [];
      }
    }
    if (seq !== this.seq) return;
    const cur = this.current();
    this.box.textContent = '';
    for (const s of list) this.box.ap(this.card(s, s.id === cur));
    if (list.length) this.empty._h();
    else this.empty._s();
  },

  // A save state the game can continue from: a record with a room and a place.
  usable: (d) => d !== null && typeof d === 'object' && !Array.isArray(d) &&
    [d.r, d.x, d.y].every((n) => typeof n === 'number' && Number.isFinite(n)),

  card(s, isCurrent) {
    const d = s.d;
    const ok = this.usable(d);
    const c = El('div', ok ? 'svc' : 'svc bad', isCurrent ? { id: 'sv-c' } : {});
    c.dataset.id = s.id;
    const buttons = c.ap(El('div', 'svb'));
    buttons.ap(UI.B2(UI.ico('trash'), 'red').on(() => this.remove(s))).aC('svd');
    if (ok && Array.isArray(d._r) && d._r.length) buttons.ap(UI.B2(UI.ico('play'), 'magenta').on(() => this.replay(d))).aC('svp');
    if (ok && !isCurrent) buttons.ap(UI.B2(UI.ico('change'), 'cyan').on(() => this.switchTo(s))).aC('svs');

    // the first row leaves room for the buttons
    const row = (...fields) => c.ap(El('div', c.querySelector('.svf') ? 'svf' : 'svf svt'))._c(...fields);
    const field = (icon, label, value, cls) => {
      const f = El('span', cls || '', { innerHTML: UI.ico(icon) });
      f.ap(El('span', 'k')).tx(i18n(label));
      f.ap(El('span', 'v')).tx(value);
      return f;
    };
    if (ok) row(field('label', 114, i18n(d.c ? 115 : 116), d.c ? 'svcl' : ''));
    const when = (v) => {
      const t = v instanceof Date ? v.getTime() : v;
      return typeof t === 'number' && Number.isFinite(t) ? Date.cD(t) : '-';
    };
    row(field('date', 30, when(s.createdAt)), field('date', 31, when(s.updatedAt)));
    if (!ok) return c;
    const num = (n) => typeof n === 'number' && Number.isFinite(n) && n >= 0;
    row(field('timer', 32, num(d.t) ? Date.cTm(d.t / 1000) : '-'), field('skull', 33, num(d.d) ? String(d.d) : '-'));
    const ach = this.achievements(d);
    if (ach) {
      const f = field('star', 34, ach.total === undefined ? String(ach.count) : `${ach.got.length}/${ach.total}`, 'sva');
      row(f);
      if (ach.got.length) {
        const fold = c.ap(El('div', 'svx'))._h();
        f.aC('fo');
        for (const a of ach.got) fold.ap(RunnerFacade.achBox(a.c, a.n, a.d));
        f.onclick = () => {
          const open = fold.style.display === 'none';
          if (open) fold._s();
          else fold._h();
          f.classList.toggle('on', open);
        };
      }
    }
    return c;
  },

  // The obtained achievements against the game's list: {got: records, total}; without the
  // game's list only the count the save holds ({got: [], count}). Null when there is nothing
  // to show.
  achievements(d) {
    const ids = Array.isArray(d.a) ? d.a : [];
    const table = Play.doc?.ACH;
    if (!Array.isArray(table)) return ids.length ? { got: [], count: ids.length } : null;
    if (!table.length) return null;
    const got = table.filter((a) => ids.includes(a?.id));
    return { got, total: table.length };
  },

  remove(s) {
    UI.$q(i18n(s.id === this.current() ? 25 : 26), 1).ok(async () => {
      // decided now: the current slot may have changed while the box was open
      const wasCurrent = s.id === this.current();
      try {
        // in turn with the Runner's own writes
        await _C.saves.write(() => DB.del('save', s.id), () => {});
      } catch (e) {
        // nothing was deleted: the game goes on with its slot
        console.error(e);
        return this.reload();
      }
      if (wasCurrent) await this.restart();
      return this.reload();
    });
  },

  replay(d) {
    if (typeof Play.replay !== 'function') {
      console.error('save list: this page has no replay player; the replay was not started');
      return;
    }
    UI.hideMenu();
    Play.replay(JSON.stringify(d._r), d.t);
  },

  switchTo(s) {
    // co-op shares one save among the players: no slot of this page's to switch to
    if (runner()?.e.CO) {
      UI.$a(i18n(125), 1);
      return;
    }
    UI.$q(i18n(27), 1).ok(async () => {
      try {
        try {
          await runner().save(false);
        } catch (e) {
          // the current slot is gone: there is nothing to keep
          if (!noRecord(e)) throw e;
        }
        // above every other slot's, even one stamped by a clock that ran ahead
        const top = Math.max(0, ...(await this.slots()).filter((o) => o.id !== s.id).map((o) => Number(o.p) || 0));
        const p = Math.max(Date.now(), top + 1);
        await _C.saves.write(() => DB.upd('save', s.id, (r) => { r.p = p; }), () => {});
      } catch (e) {
        console.error(e);
        UI.$a(i18n(28), 1);
        return this.reload();
      }
      await this.restart();
      return this.reload();
    });
  },

  // A fresh start that loads the current slot; during a replay, leaving the replay does that.
  restart() {
    const r = runner();
    if (!r) return undefined;
    const bar = $('ui-rp');
    if (r.e.notReplay === false && typeof bar?.exit === 'function') return bar.exit();
    r.e.memorySave = '';
    return r.start(0, false, true);
  },
};

$RD.then(() => {
  Menu.build();
  Menu.scaling();
  // the second page-ready step
  setTimeout(() => Menu.later());
});

// Audio starts in an idle moment once the page is ready, at the latest 2 s after.
if (self.passed) {
  $RD.then(() => {
    const start = () => Au.init();
    if (self.requestIdleCallback) requestIdleCallback(start, { timeout: 2000 });
    else setTimeout(start, 0);
  });
}
