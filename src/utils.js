'use strict';
// Page utilities: language and messages, element helpers, identifiers and requests, number and
// date helpers, the page-ready promise, the settings store, the application configuration with
// the window set-up, the local user, the close hooks and the save database. Everything later
// relies on these.

// The language is chosen once per page load; a change in the settings takes effect at the next
// start. A stored value that is not one of ours is chosen afresh.
const _lang = (() => {
  let l = localStorage.getItem('lang');
  if (l !== 'zh-cn' && l !== 'en-us') {
    const tag = (navigator.language || '').toLowerCase();
    l = tag === 'zh' || tag === 'zh-cn' ? 'zh-cn' : 'en-us';
    localStorage.setItem('lang', l);
  }
  return l;
})();

// Every user-visible text, by index. An empty English entry falls back to the Chinese one.
const Messages = {
  'zh-cn': [
    "确定", // 0
    "取消",
    "是",
    "否",
    "设置",
    "联机",
    "游戏",
    "界面",
    "键位",
    "存档",
    "关于", // 10
    "玩家名称：",
    "修改",
    "粒子效果",
    "语言",
    "设置将在重启后生效，是否立即重启？",
    "平滑缩放",
    "深色模式",
    "退出回放",
    "播放速度",
    "联机状态下无法回放录像", // 20
    "录像加载失败",
    "录像文件损坏",
    "本地存档",
    "导入",
    "删除存档后您需要重新开始游戏，确定要删除？",
    "确认删除该存档？",
    "确认切换到该存档？",
    "切换失败，请尝试刷新存档列表",
    "无",
    "创建日期", // 30
    "更新日期",
    "时间",
    "死亡",
    "成就",
    "提示信息",
    "存档加载失败",
    "连接服务器",
    "服务器连接成功",
    "当前服务器连接人数已满",
    "服务器连接失败", // 40
    "加载中",
    "大厅",
    "确认加入此房间？",
    "获取房间数据失败",
    "普通模式",
    "竞技模式",
    "合作模式",
    "连接中",
    "私有房间",
    "按空格键输入联机对话，回车键发送...", // 50
    "在线玩家",
    "连接断开，尝试重连中...",
    "连接失败",
    "加入房间",
    "离开房间",
    "当前存档：",
    "已存档",
    "未连接",
    "联机服务器",
    "选择联机模式", // 60
    "新建",
    "新建一个公开联机房间，任何人都可以加入",
    "请输入房间名称：",
    "创建",
    "加入",
    "输入相同的密码即可加入同样的私有联机房间",
    "使用并复制建议的密码：",
    "请输入房间密码（仅包含数字和字母）：",
    "无效的密码",
    "返回", // 70
    "公开房间",
    "退出联机",
    "确定退出联机？",
    "游戏资源加载失败",
    "游戏内容获取失败",
    "窗口大小",
    "全屏模式",
    "退出",
    "加载错误：无法打开数据库",
    "请设置您的玩家名称：", // 80
    "错误提示",
    "选择",
    "点击开始加载游戏",
    "渲染引擎崩溃，请检查计算机内存/显存使用情况，尝试重启应用",
    "房间内容解析错误",
    "游戏暂停",
    "玩家：",
    "时间：",
    "死亡：",
    "渲染引擎初始化失败", // 90
    "确定要重新开始游戏？",
    "新开存档",
    "覆盖当前存档",
    "错误来源：",
    "物体",
    "时间轴",
    "节点",
    "动作组",
    "创建物体",
    "超出最大循环次数限制", // 100
    "，这可能需要一些时间",
    "全局音量",
    "音乐/音效相对音量",
    "死亡/暂停后停止音乐播放",
    "左",
    "右",
    "上",
    "下",
    "跳跃",
    "射击", // 110
    "重试",
    "拉伸",
    "原始",
    "进度",
    "已通关",
    "未知",
    "，请检查是否存在死循环",
    "合作模式注意事项：",
    "玩家间将共享游戏存档",
    "存档是临时的，不会录像，不会保存", // 120
    "服务器有新存档后，第一次按R将回到服务器最新存档，再次按R回到自己本地的存档，按Ctrl+R强制回到服务器最新存档",
    "知道了",
    "正在下载音乐文件",
    "正在下载字体文件",
    "合作模式下无法切换存档",
  ],
  'en-us': [
    ["OK", "Yes"], // 0
    ["Cancel", "No"],
    "Yes",
    "No",
    "Settings",
    "Online",
    "Game",
    "Interface",
    "Keymap",
    "Save",
    "About", // 10
    "Player Name: ",
    "Edit",
    "Particle Effects",
    "Language",
    "A restart is required for changes to take effect. Restart now?",
    "Smooth Scaling",
    "Dark Mode",
    "Exit",
    "Replay Speed",
    "Cannot start replay in online mode.", // 20
    "Failed to load replay.",
    "Replay files are corrupted.",
    "Save List",
    "Import",
    "Deleting the save will require you to restart the game. Are you sure you want to delete it?",
    "Are you sure you want to delete this save?",
    "Are you sure you want to switch to this save?",
    "Failed to load save data. Please try refreshing the save list.",
    "Empty",
    "Created at", // 30
    "Updated at",
    "Time",
    "Death",
    "Achievements",
    "Notice",
    "Failed to load save data.",
    "Connecting",
    "Connection established.",
    "The server is currently full.",
    "Failed to connect to server.", // 40
    "Loading...",
    "Lobby",
    "Are you sure you want to join this room?",
    "Failed to get room data.",
    "Basic Mode",
    "Race Mode",
    "Co-op Mode",
    "Connecting",
    "Private room",
    "Press SPACE to type in chat, ENTER to send...", // 50
    "Online players",
    "Connection lost, reconnecting...",
    "Disconnected",
    "joined",
    "left",
    "Current save: ",
    "saved",
    "Not connected",
    "Server",
    "Select online mode", // 60
    "New",
    "Create a new public room where anyone can join.",
    "Please enter the name for the room:",
    "Create",
    "Join",
    "Note: Enter the same password to join the same private room.",
    "Use and copy the suggested password:",
    "Please enter the room password (numbers and letters only):",
    "Invalid password",
    "Back", // 70
    "Public room",
    "Exit",
    "Are you sure you want to exit online mode?",
    "Failed to load resources.",
    "Failed to load game data.",
    "Window Size",
    "Fullscreen",
    "Exit",
    "Error: Cannot open database.",
    "Enter your name:", // 80
    "Error",
    "Select",
    "Click to start loading the game",
    "Render process crashed. Please try restarting the game.",
    "Cannot parse room",
    "Paused",
    "Player: ",
    "Time: ",
    "Death: ",
    "Failed to initialize rr.", // 90
    "Are you sure you want to restart the game?",
    "New Save",
    "Overwrite Current Save",
    "Error from: ",
    "Object",
    "Timeline",
    "Node",
    "",
    "",
    "Maximum loop count exceeded.", // 100
    ", this might take a moment.",
    "Global Volume",
    "Music/Sound Volume Balance",
    "Stop Music on Death/Pause",
    "Left",
    "Right",
    ["Up", "Top"],
    "Down",
    "Jump",
    "Shoot", // 110
    "Retry",
    "Stretch",
    "Original",
    "Progress",
    "Cleared",
    "Unknown",
    "",
    "Co-op Mode Notes:",
    "Players will share the saves.",
    "Saves are temporary and replays are disabled.", // 120
    "Pressing R once will switch to the latest server save, and pressing R again will revert to your local save. Alternatively, you can press Ctrl+R to instantly synchronize to the latest server save.",
    "OK",
    "Downloading music files",
    "Downloading font files",
    "Cannot switch saves in co-op mode.",
  ],
};

// The entry of the current language, or the Chinese one when that is missing or empty; of a
// list of variants, the one asked for (the first by default).
function i18n(i, variant = 0) {
  let m = Messages[_lang][i];
  if (m === undefined || m === '') m = Messages['zh-cn'][i];
  return Array.isArray(m) ? m[variant] : m;
}

// ---- elements and collections

const doc = document;
const $ = (id) => doc.getElementById(id);
const $c = (cls, root = doc) => [...root.getElementsByClassName(cls)];
const $t = (tag, root = doc) => [...root.getElementsByTagName(tag)];

function El(tag, cls, props) {
  const e = doc.createElement(tag);
  if (cls) e.className = cls;
  if (props) Object.assign(e, props);
  return e;
}

const isList = (x) => Array.isArray(x) || x instanceof NodeList || x instanceof HTMLCollection;

// Style fields onto one element, or onto each member of a collection, the member at `index`
// getting `other` instead.
function css(target, style, index = -1, other) {
  if (!isList(target)) Object.assign(target.style, style);
  else for (let i = 0; i < target.length; i++) Object.assign(target[i].style, i === index ? other : style);
  return target;
}

function k_(o, keys) {
  for (const k of keys) delete o[k];
  return o;
}

// Activate: colour back and pointer through; deactivate: grey and pointer blocked.
const ac = (target, color = '') => css(target, { color, pointerEvents: '' });
const dac = (target, color = '#aaa') => css(target, { color, pointerEvents: 'none' });

// Non-enumerable, so that for-in over arrays and elements stays as the browser has it.
function extend(proto, fields) {
  for (const [k, v] of Object.entries(Object.getOwnPropertyDescriptors(fields))) {
    Object.defineProperty(proto, k, { ...v, enumerable: false });
  }
}

extend(Array.prototype, {
  // over the length taken at the start, so items appended meanwhile are not visited
  for(f) {
    for (let i = 0, n = this.length; i < n; i++) f(this[i], i);
  },
  forv(f) {
    for (let i = this.length - 1; i >= 0; i--) f(this[i]);
  },
  add(x) {
    if (!this.includes(x)) this.push(x);
    return this;
  },
});

extend(Element.prototype, {
  ap(...nodes) {
    this.append(...nodes);
    return nodes[0];
  },
  _c(...nodes) {
    this.append(...nodes);
    return this;
  },
  tx(text) {
    this.textContent = text;
    return this;
  },
  hC(c) { return this.classList.contains(c); },
  aC(c) { this.classList.add(c); return this; },
  rC(c) { this.classList.remove(c); return this; },
  pS(n = 1) {
    let e = this;
    while (e && n-- > 0) e = e.previousElementSibling;
    return e;
  },
  nS(n = 1) {
    let e = this;
    while (e && n-- > 0) e = e.nextElementSibling;
    return e;
  },
  _h() { this.style.display = 'none'; return this; },
  _s() { this.style.display = ''; return this; },
  get ch() { return [...this.children]; },
  get pN() { return this.parentNode; },
});

// ---- identifiers, copies, requests

const $M = (() => {
  const _ids = '0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ()';

  // n in base 64, most significant digit first. n is divided without flooring, so a fraction
  // contributes to the lower digits exactly as it always has.
  function id(n, width, fill = '0') {
    let s = '';
    if (!(n >= 1)) s = '0';
    for (; n >= 1; n /= 64) s = _ids[Math.floor(n % 64)] + s;
    return width ? s.padStart(width, fill) : s;
  }

  function rid(n) {
    let s = '';
    for (let i = 0; i < n; i++) s += _ids[Math.floor(Math.random() * 64)];
    return s;
  }

  const lid = () => '_' + id(Date.now()).slice(-7) + rid(2);

  const plain = (x) => x !== null && typeof x === 'object' &&
    [Object.prototype, null].includes(Object.getPrototypeOf(x));

  function cp(x) {
    if (Array.isArray(x)) return x.map(cp);
    if (!plain(x)) return x;
    const o = {};
    for (const k of Object.keys(x)) o[k] = cp(x[k]);
    return o;
  }

  function freeze(x) {
    if (x !== null && typeof x === 'object') {
      for (const v of Object.values(x)) freeze(v);
      Object.freeze(x);
    }
    return x;
  }

  // Resolves with the finished request (status 399 or below); rejects with the request, its
  // `err` saying what went wrong. The caller decides what to show.
  function xhr(method, url, type, body = null, seconds = 30) {
    return new Promise((resolve, reject) => {
      const r = new XMLHttpRequest();
      const fail = (err) => {
        r.err = err;
        reject(r);
      };
      if (type) r.responseType = type;
      r.open(method, url);
      if (method === 'POST') r.setRequestHeader('Content-Type', 'application/x-www-form-urlencoded');
      r.timeout = seconds * 1000;
      r.onload = () => (r.status <= 399 ? resolve(r) : fail(`${method} ${url} ERR_CODE: ${r.status}`));
      r.onerror = r.onabort = () => fail(`Failed to ${method} ${url}`);
      r.ontimeout = () => fail(`${method} ${url} timeout`);
      r.send(body);
    });
  }

  // A decoded picture of the markup (an SVG foreign object as a data URL; "#" must be escaped
  // there or it would end the URL).
  function html2img(markup, width, height) {
    const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}">` +
      `<foreignObject width="100%" height="100%"><body xmlns="http://www.w3.org/1999/xhtml">` +
      `${markup.replace(/#/g, '%23')}</body></foreignObject></svg>`;
    const img = new Image(width, height);
    img.src = 'data:image/svg+xml;charset=utf-8,' + svg;
    return img.decode().then(() => img);
  }

  return Object.freeze({ _ids, id, rid, lid, cp, freeze, xhr, html2img });
})();

// ---- numbers (the global math object is frozen at the end of this section)

Object.assign(Math, {
  PI2: 2 * Math.PI,
  DR: Math.PI / 180,
  // the seeded generator's constants; the generator itself is the engine's
  rA: 9301,
  rB: 49297,
  rC: 2 ** 32,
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
  // The seeded draw. Its one state is the engine's generator (`_C.rS`, made when the engine
  // module is ready), so the page and the engine never hold two seeds and replays see every
  // draw. a === b answers a without advancing the seed.
  rand: (a, b) => _C.rS.rand(a, b),
  // a fresh seed for the generator
  randS: () => (Math.random() * 2 ** 32 + performance.now()) >>> 0,
});
Object.freeze(Math);

// ---- dates and durations

Object.assign(Date, {
  pad: (n) => (n < 10 ? '0' + n : '' + n),
  // a date (or milliseconds since the epoch) as YYYY-MM-DD HH:MM local time, or the date only
  cD(v, dateOnly) {
    if (typeof v === 'number') v = new Date(v);
    else if (!(v instanceof Date)) return v;
    const p = Date.pad;
    const d = `${v.getFullYear()}-${p(v.getMonth() + 1)}-${p(v.getDate())}`;
    return dateOnly ? d : `${d} ${p(v.getHours())}:${p(v.getMinutes())}`;
  },
  // HH:MM:SS; hours are not wrapped at 24
  cT: (s) => `${Date.pad(Math.trunc(s / 3600))}:${Date.pad(Math.trunc(s / 60) % 60)}:${Date.pad(s % 60)}`,
  // HH:MM:SS.ss, rounded to the hundredth first so that 59.999 s carries into the minute
  cTm(s) {
    const c = Math.round(s * 100);
    const sec = ((c % 6000) / 100).toFixed(2);
    return `${Date.pad(Math.trunc(c / 360000))}:${Date.pad(Math.trunc(c / 6000) % 60)}:${sec < 10 ? '0' : ''}${sec}`;
  },
  // MM:SS; minutes are not wrapped at 60
  cM: (s) => `${Date.pad(Math.trunc(s / 60))}:${Date.pad(Math.floor(s % 60))}`,
});

// ---- page-ready promise

// The style sheet fades `wrap` in. Ready 500 ms later, once the save database (`DB` below) is
// open too; if it never opens (message 79 says so) the game never starts. Without a passed probe
// there is no database.
const $RD = new Promise((resolve) => {
  css($('wrap'), { opacity: 1, pointerEvents: 'auto' });
  setTimeout(() => (DB ? DB.r$ : Promise.resolve()).then(() => resolve(), () => {}), 500);
});

// ---- settings store

// Texts in local storage ("0"/"1" read back as numbers, "undefined" as no value, "null" as null).
const $S = (() => {
  const store = (local) => (local ? localStorage : sessionStorage);
  return Object.freeze({
    get(key, local = true) {
      const v = store(local).getItem(key);
      switch (v) {
        case '0': return 0;
        case '1': return 1;
        case 'undefined': return undefined;
        case 'null': return null;
        default: return v;
      }
    },
    set(key, value, local = true) {
      if (typeof value === 'boolean') value = value ? 1 : 0;
      else if (value !== null && typeof value === 'object') value = JSON.stringify(value);
      store(local).setItem(key, String(value));
    },
    rm(key, local = true) {
      store(local).removeItem(key);
    },
  });
})();

// ---- close hooks: each returns a promise; the window closes only when all of them succeed

const Ipc = { bC: [] };

// ---- application configuration and window

const App = {
  config: {
    run: { vol: 50, bgm: 100, pause: 1, smooth: 1 },
    key: {
      J: [16, 'Shift'], L: [37, 'ArrowLeft'], U: [38, 'ArrowUp'], R: [39, 'ArrowRight'],
      D: [40, 'ArrowDown'], a: [65, 'A'], d: [68, 'D'], r: [82, 'R'], s: [83, 'S'],
      w: [87, 'W'], x: [88, 'X'], z: [90, 'Z'],
    },
    net: { server: 0 },
  },
  _sc: 1,

  gC(section, field) {
    return this.config[section][field];
  },
  sC(section, field, value) {
    this.config[section][field] = value;
    this.saveConf(section);
  },
  // The stored section, or nothing when it is missing or not a JSON object.
  loadConf(section) {
    const text = localStorage.getItem(section + 'Conf');
    if (text === null) return undefined;
    try {
      const v = JSON.parse(text);
      return v !== null && typeof v === 'object' && !Array.isArray(v) ? v : undefined;
    } catch {
      return undefined;
    }
  },
  saveConf(section) {
    $S.set(section + 'Conf', this.config[section]);
  },

  // Dotted versions: 3, 2 or 1 when a is newer than b in the first, second or third
  // component; 0 otherwise.
  cV(a, b = $S.get('version')) {
    const parts = (v) => String(v ?? '').split('.').map((x) => parseInt(x, 10) || 0);
    const pa = parts(a);
    const pb = parts(b);
    for (let i = 0; i < 3; i++) {
      const x = pa[i] ?? 0;
      const y = pb[i] ?? 0;
      if (x < y) return 0;
      if (x > y) return 3 - i;
    }
    return 0;
  },

  setDarkMode(on, store = true) {
    doc.body.className = on ? 'dark' : '';
    if (store) $S.set('theme', on ? 'dark' : '');
    $('set-ui')?.set?.();
  },

  // The page is zoomed to fill the window; pointer positions are divided by this factor.
  initWin() {
    doc.zoom = Math.min(innerWidth / 800, innerHeight / 608);
    doc.body.style.zoom = doc.zoom;
  },

  setWinSc: undefined,

  init() {
    for (const s of Object.keys(this.config)) Object.assign(this.config[s], this.loadConf(s));
    doc.body.className = $S.get('theme') || '';
    this.initWin();
    if (!self.passed) return;
    const H = HostBridge;
    const logged = (p) => Promise.resolve(p).catch((e) => console.error(e));
    logged(H.windowOnCloseRequest(() => Promise.all(Ipc.bC.map((f) => f()))));
    this.setWinSc = (sc) => {
      logged(H.windowSetFullscreen(false).then(() => $('set-ui')?.set?.()));
      logged(H.windowSetInnerSize(800 * sc, 608 * sc));
      $S.set('zoom', sc);
      this._sc = sc;
    };
    logged(this.firstSize(H));
  },

  // The window was created hidden at 800 x 608: it is sized, centred and only then shown, so it
  // never flashes at another size. Without a stored scale, a display scaled above 150 % gets the
  // double size with smooth scaling off.
  async firstSize(H) {
    let sc = Number($S.get('zoom'));
    if (![1, 1.5, 2].includes(sc)) {
      sc = (await H.windowScaleFactor()) > 1.5 ? 2 : 1;
      if (sc === 2) this.sC('run', 'smooth', 0);
      $S.set('zoom', sc);
    }
    this._sc = sc;
    await H.windowSetInnerSize(800 * sc, 608 * sc);
    this.initWin();
    await H.windowCenter();
    await H.windowShow();
  },
};

// ---- local user

const U$ = {
  id: $M.lid(),
  username: String($S.get('username') ?? '') || 'Anonymous',
  getUsername() {
    return this.username;
  },
  // The name dialog: confirmed only with a non-empty name.
  setUsername(then) {
    new UI.M().t(i18n(80)).ip(this.username).c$((v) => v).b(i18n(0)).kC().ok((r) => {
      this.username = r.v;
      $S.set('username', r.v);
      then?.();
    });
  },
};

// ---- the save database

// An IndexedDB database built from a store list: "save.g" is the store `save` with an index `g`
// on the field `g`; "+log.t.a+b" a store with generated keys, an index `t` and a compound index
// `a+b` over [a, b]. Every store is keyed by `id`. Opening makes what the list has and the
// database lacks, and drops indexes the list no longer names. Work asked before the database is
// open waits for `r$`, in the order asked; once open the instance is frozen. Every operation
// answers a promise that settles with its transaction, so a write has reached the database once
// it resolves, and a request that succeeded in a transaction that then failed is no success.
class IDB {
  constructor(name, version, storeList) {
    this.name = name;
    this.version = version;
    this.stores = IDB.parse(storeList);
    this.db = null;
    this.r$ = new Promise((resolve, reject) => {
      const q = indexedDB.open(name, version);
      q.onupgradeneeded = () => this.upgrade(q.result, q.transaction);
      q.onsuccess = () => resolve(q.result);
      q.onerror = () => reject(q.error);
      q.onblocked = () => console.warn(`${name}: waiting for an older connection to close`);
    }).then((db) => {
      // a newer version opened elsewhere goes ahead; this connection stops
      db.onversionchange = () => db.close();
      this.db = db;
      Object.freeze(this);
      return db;
    }, (e) => {
      console.error(e);
      UI.$a(i18n(79));
      throw e;
    });
    // reported above; the work that waited hears the failure itself
    this.r$.catch(() => {});
  }

  // [{ name, auto, indexes: [[index name, key path]] }]
  static parse(storeList) {
    return storeList.split(',').map((s) => s.trim()).filter(Boolean).map((s) => {
      const auto = s[0] === '+';
      const [name, ...ix] = (auto ? s.slice(1) : s).split('.');
      return { name, auto, indexes: ix.map((i) => [i, i.includes('+') ? i.split('+') : i]) };
    });
  }

  upgrade(db, t) {
    for (const { name, auto, indexes } of this.stores) {
      const os = db.objectStoreNames.contains(name) ? t.objectStore(name)
        : db.createObjectStore(name, { keyPath: 'id', autoIncrement: auto });
      const names = indexes.map(([i]) => i);
      for (const i of [...os.indexNames]) if (!names.includes(i)) os.deleteIndex(i);
      for (const [i, path] of indexes) if (!os.indexNames.contains(i)) os.createIndex(i, path);
    }
  }

  // One transaction over `store`: work(os, x) makes its requests on the object store. The answer
  // is x.v once the transaction has completed; x.fail(e) aborts it, answering the failure e.
  tx(store, mode, work) {
    const go = (db) => new Promise((resolve, reject) => {
      const t = db.transaction(store, mode);
      const x = {
        v: undefined,
        err: null,
        fail(e) {
          x.err ??= e;
          try { t.abort(); } catch { /* already over */ }
        },
      };
      t.oncomplete = () => resolve(x.v);
      t.onabort = () => reject(x.err ?? t.error ?? new DOMException('The transaction was aborted.', 'AbortError'));
      try {
        work(t.objectStore(store), x);
      } catch (e) {
        x.fail(e);
      }
    });
    // once open at once: a later transaction is never made before an earlier one
    return this.db ? go(this.db) : this.r$.then(go);
  }

  // answers the record's key
  put(store, record) {
    return this.tx(store, 'readwrite', (os, x) => {
      os.put(record).onsuccess = (ev) => { x.v = ev.target.result; };
    });
  }

  // Reads the record, lets change(record) alter it and writes it back, all in one transaction,
  // so no other write comes between. Answers the record written.
  upd(store, key, change) {
    return this.tx(store, 'readwrite', (os, x) => {
      os.get(key).onsuccess = (ev) => {
        const r = ev.target.result;
        if (r === undefined) return x.fail(new IDB.Missing(store, key));
        try {
          change(r);
        } catch (e) {
          return x.fail(e);
        }
        os.put(r);
        x.v = r;
      };
    });
  }

  get(store, key) {
    return this.tx(store, 'readonly', (os, x) => {
      os.get(key).onsuccess = (ev) => {
        x.v = ev.target.result;
        if (x.v === undefined) x.fail(new IDB.Missing(store, key));
      };
    });
  }

  del(store, key) {
    return this.tx(store, 'readwrite', (os) => { os.delete(key); });
  }

  delAll(store, keys) {
    if (!keys.length) return Promise.resolve();
    return this.tx(store, 'readwrite', (os) => { for (const k of keys) os.delete(k); });
  }

  clear(store) {
    return this.tx(store, 'readwrite', (os) => { os.clear(); });
  }

  // A query on the store, or on one of its indexes when `index` is given.
  query(store, index) {
    return new IDB.Query(this, store, index);
  }

  // A record that is not there. Its text is the message alone ("Cannot get save/abc").
  static Missing = class extends Error {
    constructor(store, key) {
      super(`Cannot get ${store}/${key}`);
    }
    toString() { return this.message; }
  };

  // Refined by eq(value), lt(value, open) (keys up to value, without it when open), limit(n) and
  // filter(test); answered by find(forward) (the records passing the test in key order, until the
  // limit), ids(forward) (their primary keys), get() (the records) and del() (deletes them,
  // answering their primary keys).
  static Query = class {
    constructor(idb, store, index) {
      Object.assign(this, { idb, store, index, range: null, n: Infinity, test: null });
    }
    eq(value) { this.range = IDBKeyRange.only(value); return this; }
    lt(value, open) { this.range = IDBKeyRange.upperBound(value, !!open); return this; }
    limit(n) { this.n = n; return this; }
    filter(test) { this.test = test; return this; }

    // Walks the range in key order, handing each cursor whose record passes to take(cursor, out)
    // until out holds the limit.
    walk(mode, forward, keys, take) {
      return this.idb.tx(this.store, mode, (os, x) => {
        const out = (x.v = []);
        if (!(this.n > 0)) return;
        const src = this.index ? os.index(this.index) : os;
        const dir = forward === false ? 'prev' : 'next';
        const q = keys && !this.test ? src.openKeyCursor(this.range, dir) : src.openCursor(this.range, dir);
        q.onsuccess = () => {
          const c = q.result;
          if (!c) return;
          try {
            if (!this.test || this.test(c.value)) take(c, out);
          } catch (e) {
            return x.fail(e);
          }
          if (out.length < this.n) c.continue();
        };
      });
    }
    find(forward = true) { return this.walk('readonly', forward, false, (c, out) => out.push(c.value)); }
    ids(forward = true) { return this.walk('readonly', forward, true, (c, out) => out.push(c.primaryKey)); }
    get() {
      if (this.test || !(this.n > 0)) return this.find();
      return this.idb.tx(this.store, 'readonly', (os, x) => {
        const src = this.index ? os.index(this.index) : os;
        src.getAll(this.range, Number.isFinite(this.n) ? this.n : undefined).onsuccess = (ev) => { x.v = ev.target.result; };
      });
    }
    del() {
      return this.walk('readwrite', true, false, (c, out) => {
        c.delete();
        out.push(c.primaryKey);
      });
    }
  };
}

// The page's one save database: the store `save` of save slots, a game's found through `g`.
// Without a passed probe there is none.
const DB = self.passed ? new IDB('ZTR', 1, 'save.g') : null;

// ======================================================================================
// UI toolkit: message boxes, toasts, widgets, the menu overlay and the input-capture test.
// Every widget is an element with `v` (its value), `set(value, …)` (shows a value without
// calling the handler unless asked) and `on(f)` (stores the change handler, returns the widget).
// ======================================================================================

// Gives an element the widget members; `set` is the widget's own.
function widget(e, v, set) {
  e.v = v;
  e.set = set;
  e.on = function (f) {
    this.f = f;
    return this;
  };
  return e;
}

const UI = {
  // message boxes outside the menu; `n` counts open boxes in every layer
  bg: Object.assign(doc.body.ap(El('div', 'msg-bg')), { n: 0 }),
  menu: Object.assign(doc.body.ap(El('div', '', { id: 'menu' })), { on: false }),
  tip: doc.body.ap(El('div', '', { id: 'mt' })),
  toastR: doc.body.ap(El('div', 'toasts')),
  toastL: doc.body.ap(El('div', 'toasts l')),

  // A message box or the menu is open: the game takes no keys then. `gated` is told whenever
  // that may have changed (the game's key state listens, runner.js).
  modal: () => UI.bg.n > 0 || UI.menu.on,
  gated: () => {},

  // markup that draws the icon sheet's symbol "-" + name in the current text colour
  ico: (name) => `<svg class="ico" aria-hidden="true"><use href="#-${name}"/></svg>`,

  // Only the newest open box of a layer takes input. On the menu, the tiles and the settings
  // panel are blocked while a box is open there. A held box stays blocked until actv().
  lay(layer) {
    const boxes = layer.ch.filter((x) => x.hC('msg') && !x.hC('out'));
    boxes.for((b, i) => (i === boxes.length - 1 && !b.box.held ? ac(b) : dac(b, '')));
    if (layer === UI.menu) {
      const rest = layer.ch.filter((x) => !x.hC('msg'));
      if (boxes.length) dac(rest);
      else ac(rest);
    }
  },

  showMenu() {
    if (!$('setting')) return;
    const m = UI.menu;
    css(m, { opacity: 1, pointerEvents: 'auto' });
    $('setting')._h();
    for (const b of UI.bg.ch) if (b.box?.onMenu && !b.hC('out')) m.ap(b);
    m.on = true;
    UI.lay(m);
    UI.gated();
  },

  hideMenu() {
    const m = UI.menu;
    css(m, { opacity: 0, pointerEvents: 'none' });
    const s = $('setting');
    if (s) css(s, { opacity: 0, transform: 'none' });
    for (const b of m.ch) if (b.hC('msg') && !b.hC('out')) UI.bg.ap(b);
    m.on = false;
    UI.lay(UI.bg);
    UI.lay(m);
    UI.gated();
  },
};

// A modal box. `onMenu` counts only while the menu is shown: the box then lives on the menu and
// goes along when the menu hides and shows again.
UI.M = class {
  constructor(width, height, onMenu) {
    this.r = {};
    this.held = false;
    this.onMenu = !!(onMenu && UI.menu.on);
    const e = (this.e = El('div', 'msg'));
    e.box = this;
    if (width) e.style.width = width + 'px';
    if (height) e.style.height = height + 'px';
    (this.onMenu ? UI.menu : UI.bg).ap(e);
    UI.bg.n++;
    UI.bg.style.pointerEvents = 'auto';
    UI.lay(e.pN);
    UI.gated();
  }
  t(text) {
    this.e.ap(El('p')).tx(text);
    return this;
  }
  p(...nodes) {
    this.e.ap(El('p'))._c(...nodes);
    return this;
  }
  l(text) {
    this.e.ap(El('li')).tx(text);
    return this;
  }
  li(...nodes) {
    this.e.ap(El('li'))._c(...nodes);
    return this;
  }
  h(text) {
    const h = this.e.ap(El('div', 'kid'));
    h.innerHTML = KID;
    h.ap(El('span')).tx(text);
    return this;
  }
  // The scrolling message area, optionally filled with markup.
  a(html) {
    this.area ??= this.e.ap(El('div', 'ma'));
    if (html !== undefined) this.area.innerHTML = html;
    return this;
  }
  ac(...nodes) {
    this.a().area.append(...nodes);
    return this;
  }
  // An input holding value: its text (trimmed unless a password) goes to r.v, validation reruns.
  ip(value = '', type) {
    const pw = type === 'password';
    const val = (s) => (pw ? s : s.trim());
    const row = this.e.ap(El('div', 'ipr'));
    const i = (this.input = row.ap(El('input', 'ip', { value, type: type || 'text', spellcheck: false })));
    this.r.v = val(value);
    i.oninput = () => {
      this.r.v = val(i.value);
      this.check?.();
    };
    if (pw) {
      const eye = row.ap(El('span', 'eye', { innerHTML: UI.ico('unsee') }));
      eye.onclick = () => {
        const shown = i.type === 'password';
        i.type = shown ? 'text' : 'password';
        eye.innerHTML = UI.ico(shown ? 'see' : 'unsee');
      };
    }
    setTimeout(() => i.focus());
    return this;
  }
  // A row of buttons; pressing button k sets r.i = k and finishes the box. Button 0 is primary.
  b(...labels) {
    const row = this.e.ap(El('div', 'btns'));
    this.btns = labels.map((l, k) => row.ap(El('button', k ? 'btn alt' : 'btn', { onclick: () => this.fin(k) })).tx(l));
    this.check?.();
    return this;
  }
  // A close cross: closes without a result.
  cb() {
    const x = this.e.ap(El('span', 'x', { title: '' }));
    x.onclick = () => this.close();
    return this;
  }
  // The primary button is disabled unless test(current value) holds.
  c$(test = (v) => v) {
    this.check = () => this.btns?.[0]?.classList.toggle('gray', !test(this.r.v));
    this.check();
    return this;
  }
  // A widget in the message area; its changes go through setter(value, r), then validation.
  i$(w, setter = (v, r) => (r.v = v)) {
    this.ac(w);
    const f = w.f;
    w.on((v) => {
      setter(v, this.r);
      f?.(v);
      this.check?.();
    });
    return this;
  }
  then(f) {
    this.th = f;
    return this;
  }
  ok(f) {
    this.okf = f;
    return this;
  }
  // Enter presses button 0 while this box is the active one on screen.
  kC() {
    this.enter = (ev) => {
      if (ev.keyCode !== 13 || !this.active()) return;
      ev.preventDefault();
      this.fin(0);
    };
    doc.addEventListener('keydown', this.enter);
    return this;
  }
  ap(...nodes) {
    this.e.append(...nodes);
    return this;
  }
  AC(f) {
    this.after = f;
    return this;
  }
  active() {
    const layer = this.e.pN;
    if (!layer || this.held || this.e.hC('out') || this.e.style.pointerEvents === 'none') return false;
    return layer === UI.menu ? UI.menu.on : !UI.menu.on;
  }
  // Button k: the handlers run, then the box closes, unless it is held: then its buttons stay
  // disabled and the box blocked until actv().
  fin(k) {
    if (this.held || this.e.hC('out') || (k === 0 && this.btns?.[0]?.hC('gray'))) return;
    this.r.i = k;
    try {
      this.th?.(this.r);
      if (k === 0) this.okf?.(this.r);
    } finally {
      if (this.hold) {
        this.held = true;
        this.btns?.forEach((b) => b.aC('gray'));
        UI.lay(this.e.pN);
      } else {
        this.close();
      }
    }
  }
  actv() {
    this.held = false;
    this.btns?.forEach((b) => b.rC('gray'));
    this.check?.();
    if (this.e.pN) UI.lay(this.e.pN);
    return this;
  }
  close() {
    const e = this.e;
    if (e.hC('out') || !e.pN) return;
    if (this.enter) doc.removeEventListener('keydown', this.enter);
    e.aC('out');
    e.style.pointerEvents = 'none';
    if (--UI.bg.n <= 0) {
      UI.bg.n = 0;
      UI.bg.style.pointerEvents = 'none';
    }
    UI.lay(e.pN);
    UI.gated();
    setTimeout(() => e.remove(), 400);
    this.after?.();
  }
};

// The small pixel figure of box headings.
const KID = '<svg class="fig" viewBox="0 0 8 8" aria-hidden="true"><path fill="currentColor" ' +
  'd="M2 0h4v1h1v1H1V1h1zM2 2h4v2H2zM1 4h6v2H1zM2 6h1v2H2zM5 6h1v2H5z"/>' +
  '<path fill="var(--bg)" d="M4 2h1v1H4z"/></svg>';

UI.$a = (text, onMenu) => new UI.M(0, 0, onMenu).t(text).b(i18n(0)).kC();
UI.$q = (text, onMenu, yes = i18n(0, 1), no = i18n(1, 1)) => new UI.M(0, 0, onMenu).t(text).b(yes, no).kC();

// A toast at the bottom right (left when `left`): title bar in the colour, the text, a close
// cross; closes itself after `seconds` when given.
UI.message = (title, text, seconds, colour = '#49e', left = 0) => {
  const e = (left ? UI.toastL : UI.toastR).ap(El('div', 'toast'));
  const head = e.ap(El('div', 'th'));
  head.style.background = colour;
  head.ap(El('span')).tx(title);
  const x = head.ap(El('span', 'x'));
  e.ap(El('div', 'tb')).tx(text);
  const t = {
    e,
    then(f) {
      this.fn = f;
      return this;
    },
    close() {
      if (e.hC('out')) return;
      clearTimeout(this.timer);
      e.aC('out');
      setTimeout(() => e.remove(), 400);
      this.fn?.();
    },
  };
  x.onclick = () => t.close();
  if (seconds) t.timer = setTimeout(() => t.close(), seconds * 1000);
  return t;
};
UI.err = (text) => UI.message(i18n(81), text, 5, '#e44');

const px = (v) => (typeof v === 'number' ? v + 'px' : v);

UI.p = (html, margin, colour) => {
  const e = El('p', '', { innerHTML: html });
  if (margin !== undefined) e.style.margin = px(margin);
  if (colour) e.style.color = colour;
  return e;
};

UI.span = (html, colour, size) => {
  const e = El('span', '', { innerHTML: html });
  if (colour) e.style.color = colour;
  if (size) e.style.fontSize = px(size);
  if (/ $/.test(html)) e.style.marginRight = '16px';
  return e;
};

// Copies an element's rendered text (or the given text); a check mark shows for 1.5 s.
UI.copy = (source) => {
  const e = El('span', 'cpy', { innerHTML: UI.ico('copy') });
  e.onclick = () => {
    const text = source instanceof Element ? source.innerText : String(source);
    navigator.clipboard.writeText(text).then(() => {
      e.tx('✓');
      setTimeout(() => (e.innerHTML = UI.ico('copy')), 1500);
    }, () => 0);
  };
  return e;
};

// A switch (style 2: a check box before the label). A click flips v and calls f with 1 or 0.
UI.S = (label, value = 0, style = 0) => {
  const e = El('label', style === 2 ? 'chk' : 'sw');
  const t = El('span', 't').tx(label);
  const k = El('i');
  if (style === 2) e._c(k, t);
  else e._c(t, k);
  widget(e, value ? 1 : 0, function (v) {
    v = v ? 1 : 0;
    if (v !== this.v) {
      this.v = v;
      this.classList.toggle('on', !!v);
    }
    return this;
  });
  e.classList.toggle('on', !!e.v);
  e.onclick = (ev) => {
    ev.preventDefault();
    e.v = e.v ? 0 : 1;
    e.classList.toggle('on', !!e.v);
    e.f?.(e.v);
  };
  return e;
};

// A button; set(enabled).
UI.B = (label, small) => {
  const e = El('button', small ? 'btn s' : 'btn').tx(label);
  widget(e, 1, function (on) {
    this.v = on ? 1 : 0;
    this.classList.toggle('gray', !on);
    return this;
  });
  e.onclick = (ev) => e.v && e.f?.(ev);
  return e;
};

// An outlined button in one of the colours cyan, blue, magenta, red (or c: the text colour).
UI.B2 = (html, colour, large) => {
  const e = El('button', 'btn2' + (colour ? ' ' + colour : '') + (large ? '' : ' s'), { innerHTML: html });
  widget(e, 1, function (on) {
    this.v = on ? 1 : 0;
    this.classList.toggle('gray', !on);
    return this;
  });
  e.onclick = (ev) => e.v && e.f?.(e, ev);
  return e;
};

// A segmented choice; multi: each option toggles bit k of v. `vi`/`iv` convert between the
// value and the shown index.
UI.C = (label, multi, ...options) => {
  const e = El('div', 'chs');
  if (label) e.ap(El('span', 'cl')).tx(label);
  const row = e.ap(El('div', 'co'));
  const opts = options.map((o) => row.ap(El('span', 'op', { innerHTML: o })));
  e.vi = (v) => v;
  e.iv = (i) => i;
  const show = () => opts.for((o, k) => o.classList.toggle('on', multi ? !!(e.v & (1 << k)) : e.vi(e.v) === k));
  widget(e, multi ? 0 : -1, function (value, notify) {
    this.v = value;
    show();
    if (notify) this.f?.(this.v);
    return this;
  });
  opts.for((o, k) => {
    o.onclick = () => {
      e.v = multi ? e.v ^ (1 << k) : e.iv(k);
      show();
      e.f?.(e.v);
    };
  });
  return e;
};

// A drop-down select. Options are "label:value" (a label alone: the value is the position); a
// label may end in "#" + icon name.
UI.O = (...options) => {
  const opts = options.map((o, k) => {
    const c = o.lastIndexOf(':');
    let label = c < 0 ? o : o.slice(0, c);
    let value = c < 0 ? k : o.slice(c + 1);
    if (typeof value === 'string' && value.trim() !== '' && !isNaN(value)) value = Number(value);
    let icon = '';
    const h = label.lastIndexOf('#');
    if (h >= 0) {
      icon = label.slice(h + 1);
      label = label.slice(0, h);
    }
    return { label, value, icon };
  });
  const e = El('div', 'sl');
  const shown = e.ap(El('span', 'sv'));
  const draw = (o) => {
    shown.innerHTML = '';
    if (o?.icon) shown.innerHTML = UI.ico(o.icon);
    shown.ap(El('span')).tx(o ? o.label : i18n(82));
  };
  draw();
  widget(e, undefined, function (value, notify) {
    const o = opts.find((x) => x.value === value);
    this.v = o ? o.value : undefined;
    draw(o);
    if (notify && o) this.f?.(this.v);
    return this;
  });
  let list = null;
  const shut = () => {
    list?.remove();
    list = null;
    doc.removeEventListener('pointerdown', away, true);
  };
  const away = (ev) => {
    if (list && !list.contains(ev.target) && !e.contains(ev.target)) shut();
  };
  e.close = shut;
  e.onclick = () => {
    if (list) return shut();
    list = El('div', 'sll');
    for (const o of opts) {
      const it = list.ap(El('div', 'sli' + (o.value === e.v ? ' on' : ''), { innerHTML: o.icon ? UI.ico(o.icon) : '' }));
      it.ap(El('span')).tx(o.label);
      it.onclick = (ev) => {
        ev.stopPropagation();
        e.v = o.value;
        draw(o);
        shut();
        e.f?.(e.v);
      };
    }
    list.onpointerleave = shut;
    place(e, list);
    doc.addEventListener('pointerdown', away, true);
  };
  return e;
};

// Puts a select's option list into the panel that holds the select: below it when there is
// room in the panel's visible part, else above, else at the top with a scroll bar; never
// sticking out at the sides. Layout pixels (offsets) keep this independent of any zoom.
function place(sel, list) {
  const panel = sel.closest('.panel, .msg, #setting, #menu') || doc.body;
  if (getComputedStyle(panel).position === 'static') panel.style.position = 'relative';
  let x = 0;
  let y = 0;
  for (let n = sel; n && n !== panel; n = n.offsetParent) {
    x += n.offsetLeft;
    y += n.offsetTop;
    if (n.offsetParent && n.offsetParent !== panel && !panel.contains(n.offsetParent)) break;
  }
  panel.ap(list);
  const top = panel.scrollTop;
  const bottom = top + panel.clientHeight;
  list.style.minWidth = sel.offsetWidth + 'px';
  list.style.maxHeight = panel.clientHeight + 'px';
  const h = list.offsetHeight;
  const w = list.offsetWidth;
  const below = y + sel.offsetHeight;
  let t = below;
  if (below + h > bottom) t = y - h >= top ? y - h : Math.max(top, bottom - h);
  css(list, { top: t + 'px', left: Math.max(0, Math.min(x, panel.clientWidth - w)) + 'px' });
}

// A slider: the knob is dragged; v = knob offset ÷ width in 0..1, measured in unzoomed page
// pixels (pointer movement ÷ page zoom ÷ the slider's own `zoom`, e.g. of a scaled panel).
// `in(f)` gets every value while dragging, the change handler the final one. move = 0: display
// only. With a mark the fill runs between v and the mark.
UI.Bar = (width = 200, value = 0, move = 1, colour, mark) => {
  const e = El('div', 'rg');
  e.style.width = width + 'px';
  const fill = e.ap(El('i', 'rgf'));
  const knob = e.ap(El('b', 'rgb'));
  if (colour) fill.style.background = colour;
  e.zoom = 1;
  widget(e, value, function (v) {
    this.v = Math.mM(Number(v) || 0, 0, 1);
    knob.style.left = this.v * width + 'px';
    const [a, b] = mark === undefined ? [0, this.v] : [Math.min(mark, this.v), Math.max(mark, this.v)];
    css(fill, { left: a * width + 'px', width: (b - a) * width + 'px' });
    return this;
  });
  e.set(value);
  e.in = function (f) {
    this.fi = f;
    return this;
  };
  if (!move) return e;
  let drag = null;
  knob.onpointerdown = (ev) => {
    ev.preventDefault();
    drag = { x: ev.clientX, v: e.v };
    e.aC('on');
  };
  e.onpointermove = (ev) => {
    if (!drag) return;
    e.set(drag.v + (ev.clientX - drag.x) / (doc.zoom || 1) / e.zoom / width);
    e.fi?.(e.v);
  };
  const end = () => {
    if (!drag) return;
    drag = null;
    e.rC('on');
    e.f?.(e.v);
  };
  e.onpointerup = end;
  e.onpointerleave = end;
  return e;
};

// Play/pause glyph; set(1) shows pause.
UI.Play = (button) => {
  const e = El(button ? 'button' : 'span', 'm-play' + (button ? ' btn2 s' : ''));
  widget(e, 0, function (v) {
    this.v = v ? 1 : 0;
    this.classList.toggle('p', !!this.v);
    return this;
  });
  e.onclick = () => {
    e.set(!e.v);
    e.f?.(e.v);
  };
  return e;
};

// A key's display name from its physical code: Shift, Alt and Meta lose their side, "KeyQ" is
// "Q", "Digit7" is "7"; others stay ("ArrowLeft", "Space").
UI.keyName = (code) => code.replace(/^(Shift|Alt|Meta)(Left|Right)$/, '$1').replace(/^(Key|Digit)(.)$/, '$2');

// A key-binding field: v = [key code, name]; keys the page itself uses are ignored.
UI.KB = (label, binding) => {
  const e = El('label', 'kb');
  e.ap(El('span', 't')).tx(label);
  const i = e.ap(El('input', '', { readOnly: true, value: binding?.[1] ?? '' }));
  widget(e, binding, function (b) {
    this.v = b;
    i.value = b?.[1] ?? '';
    return this;
  });
  i.onkeydown = (ev) => {
    ev.preventDefault();
    if ([9, 17, 27, 114, 115, 116].includes(ev.keyCode) || !ev.code) return;
    const name = UI.keyName(ev.code);
    e.set([ev.keyCode, name]);
    e.f?.(e.v);
  };
  return e;
};

// True while the player is typing or a dialog or the menu is in the way.
doc.igI = (ev) => {
  const a = doc.activeElement;
  if (a?.tagName === 'TEXTAREA') return true;
  if (a?.tagName === 'INPUT' && !(a.type === 'number' && ev?.keyCode === 32)) return true;
  return UI.bg.n > 0 || UI.menu.on;
};

App.init();
