'use strict';
// Resources and audio: the loading bar and its count, sounds, fonts, the CSS texts of colour and
// gradient backgrounds, and the Web Audio graph with the music track.

// ---- loading bar (built inside `loading` as soon as this script runs)

(() => {
  const bar = $('loading').ap(El('div', 'cen', { id: 'loadbar' }));
  bar.ap(El('div', '', { id: 'loadp' }));
  // the dots after "LOADING." come from the style sheet, so they need no timer
  $('loading').ap(El('div', '', { id: 'lding' })).tx('LOADING.');
  $('loading').ap(El('div', '', { id: 'ldmsg' }))._h();
})();

// ---- resource loader

// the total to load, behind `Res.lM`
let resTotal = Infinity;

// While the total is unknown the fill stays where it is (empty after a reset, full after the
// last count), so counts that arrive early or stray counts do not move it.
function resFill() {
  if (!Number.isFinite(resTotal) || resTotal <= 0) return;
  $('loadp').style.width = Math.min(Res.loadNow / resTotal, 1) * 100 + '%';
}

// Prepared sprites, masks and the atlas hand-over are the engine's; the page keeps sounds, fonts
// and the count.
const Res = {
  snd: {},
  font: { Arial: 'Arial', 'Times New Roman': 'Times New Roman' },
  // font table of the game: slot -> family name, and family name -> number of files
  fT: [],
  fN: {},
  loadNow: 0,
  dU: null,
  svg: 0,

  // total to load; infinite while not yet known (a finite total redraws the fill)
  get lM() { return resTotal; },
  set lM(n) {
    resTotal = n;
    resFill();
  },

  // Counts one resource. The last one fires `dU` once: the total becomes infinite again first,
  // so a stray count afterwards (or a count from inside `dU`) cannot fire it a second time.
  push() {
    this.loadNow++;
    resFill();
    if (this.loadNow === resTotal) {
      resTotal = Infinity;
      this.dU?.();
    }
  },

  reset() {
    resTotal = Infinity;
    this.loadNow = 0;
    $('loading')._s();
    $('loadp').style.width = '0%';
    $('ldmsg').tx('')._h();
    dac($('box'));
  },

  // ---- backgrounds: the CSS text of a colour or gradient, or the picture of modes 0 to 2

  // Stops "rrggbb?pos,..." sorted by position: "#rrggbb 50%,...".
  stops(text) {
    return String(text).split(',').map((s) => [s.slice(0, 6), Number(s.slice(7))])
      .sort((a, b) => a[1] - b[1]).map(([c, p]) => `#${c} ${100 * p}%`).join(',');
  },

  // Prepares background `b` (fields m, g, id); its CSS text goes to `b.css`. Resolves with `b`.
  // The engine asks only for modes 3 and above: it draws picture backgrounds (0 to 2) itself
  // from its own sprite records, which the page does not hold.
  lB(b, quiet) {
    const g = String(b.g ?? '');
    if (b.m < 3) return new Promise((done, fail) => this.getBg(b, done, fail));
    if (b.m === 3) {
      b.css = g.startsWith('#') ? g : '#' + g;
    } else if (b.m === 4) {
      const at = g.indexOf(':');
      b.css = `linear-gradient(${90 - Number(g.slice(0, at))}deg,${this.stops(g.slice(at + 1))})`;
    } else {
      b.css = `radial-gradient(circle,${this.stops(g)})`;
    }
    if (!quiet) this.push();
    return Promise.resolve(b);
  },

  // A picture background from its sprite record (`id` + `g`) among `recs` (sprite records by
  // key, as the document's `_s`); without them every key fails.
  getBg(b, done, fail, recs) {
    const key = b.id + (b.g ?? '');
    const r = recs?.[key];
    if (!r) return fail(new Error(`no sprite record "${key}"`));
    const ids = typeof r._ === 'string' ? r._.split(',').map((s) => (s === '' ? null : Number(s))) : [r._];
    b.pic = { ids, w: r.w ?? 32, h: r.h ?? 32 };
    this.push();
    done(b);
  },

  // ---- sounds

  getSnd(file, done, fail) {
    $M.xhr('GET', CDN + 'sound%5C' + file, 'arraybuffer').then((r) => done(r.response), fail);
  },

  // Fetches and decodes sound `file` as `id`. Resolves with the record; a failed fetch or a file
  // that does not decode rejects.
  loadSnd(id, file, quiet) {
    return new Promise((done, fail) => this.getSnd(file, done, fail))
      .then((bytes) => new Promise((r) => Au.r$(() => r(Au.ctx.decodeAudioData(bytes)))))
      .then((src) => {
        const rec = { src, rec: {} };
        this.snd[id] = rec;
        if (!quiet) this.push();
        return rec;
      }, (e) => {
        throw new Error(`sound "${id}" (${file}): ${e?.err ?? e?.message ?? e}`);
      });
  },

  // ---- fonts

  // Reads the game's font list: "slot-name-files" entries (the name may hold dashes).
  setFonts(list) {
    this.fT = [];
    this.fN = {};
    for (const e of list ?? []) {
      const s = String(e);
      const a = s.indexOf('-'), z = s.lastIndexOf('-');
      if (a < 0 || z <= a) continue;
      const name = s.slice(a + 1, z);
      this.fT[Number(s.slice(0, a))] = name;
      this.fN[name] = Math.max(1, Math.trunc(Number(s.slice(z + 1))) || 1);
    }
  },

  // Fetches every file of family `name` at once; `done` gets {name, n, files}.
  getFont(name, done, fail) {
    const n = this.fN[name];
    if (!n) return fail(new Error(`no font record "${name}"`));
    Promise.all(Array.from({ length: n }, (_, k) =>
      $M.xhr('GET', CDN + 'font%5C' + name + k, 'arraybuffer').then((r) => r.response)))
      .then((files) => done({ name, n, files }), fail);
  },

  // Installs family `name`: file k is bold when bit 0 of k is set and italic when bit 1 is.
  // Resolves with the name; a failed fetch or a file that is not a font rejects.
  loadFont(name, quiet) {
    if (!name || name in this.font) {
      if (!quiet) this.push();
      return Promise.resolve(name);
    }
    return new Promise((done, fail) => this.getFont(name, done, fail))
      .then((f) => $RD.then(() => Promise.all(f.files.map((bytes, k) => {
        const face = new FontFace(name, bytes, { weight: k & 1 ? 'bold' : 'normal', style: k & 2 ? 'italic' : 'normal' });
        doc.fonts.add(face);
        return face.loaded;
      }))))
      .then(() => {
        this.font[name] = name;
        if (!quiet) this.push();
        return name;
      }, (e) => {
        throw new Error(`font "${name}": ${e?.err ?? e?.message ?? e}`);
      });
  },

  // CSS font shorthand for a text style: font numbers are one more than the font slot.
  decFont(font, size, style) {
    const family = font && this.fT[font - 1];
    let s = `${size}px ${family ? `'${family}',` : ''}sy,emoji`;
    if (style & 1) s = 'bold ' + s;
    if (style & 2) s = 'italic ' + s;
    return s;
  },
};

// ---- audio

const Au = {
  ctx: null,
  // waiting for the context; null once it exists
  ready: [],
  enable: true,
  gain: null,
  bG: null,
  sG: null,

  init() {
    if (this.ctx) return;
    const ctx = (this.ctx = new AudioContext({ latencyHint: 'interactive' }));
    this.gain = ctx.createGain();
    this.gain.connect(ctx.destination);
    this.bG = ctx.createGain();
    this.sG = ctx.createGain();
    this.bG.connect(this.gain);
    this.sG.connect(this.gain);
    this.setVol(App.gC('run', 'vol'));
    this.setBgmVol(App.gC('run', 'bgm'));
    const waiting = this.ready;
    this.ready = null;
    for (const f of waiting) f();
  },

  r$(f) {
    if (this.ctx) f();
    else this.ready.push(f);
  },

  // global volume 0..100: 0 silent, 100 full, exponential in between
  setVol(v) {
    if (this.ctx) this.gain.gain.value = 2 ** (Number(v) / 100) - 1;
  },

  // balance 0..200: below 100 the music is lowered, above it the effects
  setBgmVol(b) {
    if (!this.ctx) return;
    b = Number(b);
    this.bG.gain.value = b < 100 ? 2 ** (b / 100) - 1 : 1;
    this.sG.gain.value = b < 100 ? 1 : 2 ** ((200 - b) / 100) - 1;
  },

  // Starts effect `id`; the same sound at the same rate starts at most once per 30 ms.
  // Returns the new source, or nothing.
  play(id, rate, volume = 100) {
    const s = Res.snd[id];
    if (!this.enable || !s || !this.ctx) return;
    const key = rate ?? 1;
    const now = this.ctx.currentTime;
    const last = s.rec[key];
    if (last && now - last.t < 0.03) return;
    const src = this.ctx.createBufferSource();
    src.buffer = s.src;
    if (rate != null) src.playbackRate.value = rate;
    let to = this.sG;
    if (volume !== 100) {
      to = this.ctx.createGain();
      to.gain.value = volume / 100;
      to.connect(this.sG);
    }
    src.connect(to);
    src.start();
    s.rec[key] = { t: now, s: src };
    return src;
  },

  // Stops the latest source per rate of a sound unless it ends within `margin` seconds; one
  // started within the last 10 ms always stops.
  halt(s, margin) {
    const now = this.ctx.currentTime;
    for (const [rate, r] of Object.entries(s.rec)) {
      if (now - r.t < 0.01 || r.t + s.src.duration / Number(rate) > now + margin) {
        try { r.s.stop(); } catch { /* never started */ }
      }
    }
  },

  stop(id) {
    const s = Res.snd[id];
    if (s && this.ctx) this.halt(s, 0.2);
  },

  clear() {
    if (!this.ctx) return;
    for (const s of Object.values(Res.snd)) this.halt(s, 0.5);
  },
};

// One music track: a media element streamed through its own gain into the music gain.
Au.Bgm = class {
  #pause = 0;

  constructor() {
    const ctx = Au.ctx;
    this.au = new Audio();
    this.au.crossOrigin = 'anonymous';
    this.au.onended = () => this.stop();
    this.src = ctx.createMediaElementSource(this.au);
    this.gain = ctx.createGain();
    this.src.connect(this.gain);
    this.gain.connect(Au.bG);
    this.state = 0;
    this._vol = 1;
    this.fD = false;
  }

  get url() { return this.au.src; }
  set url(u) { this.au.src = u; }

  get vol() { return this._vol * 100; }
  set vol(v) {
    const g = this.gain.gain;
    g.cancelScheduledValues(0);
    this._vol = v / 100;
    g.value = this._vol;
  }

  get loop() { return this.au.loop; }
  set loop(on) { this.au.loop = !!on; }

  get time() { return this.au.currentTime; }
  set time(t) { this.au.currentTime = t; }

  get len() { return this.au.duration; }

  // A start the web view refuses (no user gesture yet) is ignored: the state still says playing.
  play() {
    this.state = 1;
    return this.au.play().catch(() => {});
  }

  stop() {
    this.au.pause();
    this.au.currentTime = 0;
    this.state = 0;
  }

  pause() {
    this.au.pause();
    this.state = 2;
  }

  // Holds the gain where it is now, keeps it for `delay` seconds, then ramps to `to` over `len`.
  #ramp(to, delay, len) {
    const g = this.gain.gain;
    const now = Au.ctx.currentTime;
    const v = g.value;
    g.cancelScheduledValues(now);
    g.setValueAtTime(v, now);
    if (delay > 0) g.setValueAtTime(v, now + delay);
    g.linearRampToValueAtTime(to, now + delay + len);
  }

  fI() {
    clearTimeout(this.#pause);
    if (this.state === 2) this.play();
    this.#ramp(this._vol, 0, 0.5);
    this.fD = false;
  }

  fO(delay = 0, len = 0.5, pauseAfter = true) {
    this.#ramp(0, delay, len);
    this.fD = true;
    if (pauseAfter) {
      clearTimeout(this.#pause);
      this.#pause = setTimeout(() => this.pause(), (delay + len) * 1000);
    }
  }

  destroy() {
    clearTimeout(this.#pause);
    this.stop();
    this.gain.disconnect();
  }
};
