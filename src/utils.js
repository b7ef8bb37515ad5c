'use strict';
// Page utilities: language and messages, element helpers, identifiers and requests, number and
// date helpers, the page-ready promise, the settings store, the application configuration with
// the window set-up, the local user and the close hooks. Everything later relies on these.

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
  // HH:MM:SS.ss
  cTm(s) {
    const sec = (s % 60).toFixed(2);
    return `${Date.pad(Math.trunc(s / 3600))}:${Date.pad(Math.trunc(s / 60) % 60)}:${sec < 10 ? '0' : ''}${sec}`;
  },
  // MM:SS; minutes are not wrapped at 60
  cM: (s) => `${Date.pad(Math.trunc(s / 60))}:${Date.pad(Math.floor(s % 60))}`,
});

// ---- page-ready promise

// The style sheet fades `wrap` in. Ready 500 ms later, once the save database (made by the save
// code as `DB`, answering `r$` when open) is open too; if it never opens the game never starts.
const $RD = new Promise((resolve) => {
  css($('wrap'), { opacity: 1, pointerEvents: 'auto' });
  setTimeout(() => Promise.resolve(typeof DB === 'undefined' ? undefined : DB.r$).then(() => resolve()), 500);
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
    H.windowOnCloseRequest(() => Promise.all(Ipc.bC.map((f) => f())));
    this.setWinSc = (sc) => {
      H.windowSetFullscreen(false).then(() => $('set-ui')?.set?.());
      H.windowSetInnerSize(800 * sc, 608 * sc);
      $S.set('zoom', sc);
      this._sc = sc;
    };
    this.firstSize(H).catch((e) => console.error(e));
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

// ---- message boxes
// The base of the page's toolkit: a modal box in the full-window layer `UI.bg`, built by
// chaining. Only the newest box of the layer takes input; closing it reactivates the one below.

const UI = {
  bg: Object.assign(doc.body.ap(El('div', 'msg-bg')), { n: 0 }),
};

UI.M = class {
  constructor(width, height) {
    this.r = {};
    this.e = El('div', 'msg');
    if (width) this.e.style.width = width + 'px';
    if (height) this.e.style.height = height + 'px';
    this.below = UI.bg.ch.filter((x) => x.hC('msg'));
    dac(this.below, '');
    UI.bg.ap(this.e);
    UI.bg.n++;
    UI.bg.style.pointerEvents = 'auto';
  }
  t(text) {
    this.e.ap(El('p')).tx(text);
    return this;
  }
  p(...nodes) {
    this.e.ap(El('p'))._c(...nodes);
    return this;
  }
  // An input holding value; its text (trimmed unless a password) goes to r.v and validation
  // reruns.
  ip(value = '', type) {
    const val = (s) => (type === 'password' ? s : s.trim());
    const i = this.e.ap(El('input', 'ip', { value, type: type || 'text' }));
    this.r.v = val(value);
    i.oninput = () => {
      this.r.v = val(i.value);
      this.check?.();
    };
    return this;
  }
  // Buttons; pressing button k sets r.i = k and finishes the box. Button 0 is the primary one.
  b(...labels) {
    const row = this.e.ap(El('div', 'btns'));
    this.btns = labels.map((l, k) => row.ap(El('button', 'btn', { onclick: () => this.done(k) })).tx(l));
    this.check?.();
    return this;
  }
  // The primary button is disabled unless test(current value) holds.
  c$(test = (v) => v) {
    this.check = () => this.btns?.[0]?.classList.toggle('gray', !test(this.r.v));
    this.check();
    return this;
  }
  then(f) {
    this.fin = f;
    return this;
  }
  ok(f) {
    return this.then((r) => r.i === 0 && f(r));
  }
  // Enter presses button 0.
  kC() {
    this.e.addEventListener('keydown', (ev) => ev.keyCode === 13 && this.done(0));
    return this;
  }
  done(k) {
    if (k === 0 && this.btns?.[0]?.hC('gray')) return;
    this.r.i = k;
    this.close();
    this.fin?.(this.r);
  }
  close() {
    if (!this.e.isConnected) return;
    this.e.remove();
    ac(this.below.filter((x) => x.isConnected).slice(-1));
    if (--UI.bg.n <= 0) {
      UI.bg.n = 0;
      UI.bg.style.pointerEvents = 'none';
    }
  }
};

App.init();
