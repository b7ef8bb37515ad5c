// HostBridge: the page's only door to the host. Calls travel as JSON text in DOM events to the
// relay that the shell runs in its own script world (the only code that can reach the host);
// answers come back the same way, so an answer is data and never script.
(() => {
  'use strict';
  if (window.HostBridge) return;
  const CALL = 'ztr-bridge:call', ANSWER = 'ztr-bridge:answer', CLOSE = 'ztr-bridge:close';
  const ASSET_ORIGIN = 'ztr-asset://localhost';
  const pending = new Map();
  let nextId = 1;
  let closeHandler = null;

  document.addEventListener(ANSWER, (e) => {
    if (typeof e.detail !== 'string') return;
    let a;
    try { a = JSON.parse(e.detail); } catch { return; }
    const p = pending.get(a.id);
    if (!p) return;
    pending.delete(a.id);
    if (a.ok) p.resolve(a.value === null ? undefined : a.value);
    else p.reject(String(a.error));
  });

  // One call: every call settles, with the host's answer or its error text.
  const call = (op, ...args) => new Promise((resolve, reject) => {
    const id = nextId++;
    pending.set(id, { resolve, reject });
    document.dispatchEvent(new CustomEvent(CALL, { detail: JSON.stringify({ id, op, args }) }));
  });

  // The host holds a close request back and asks here; the window closes only when the
  // handler's promise fulfils.
  document.addEventListener(CLOSE, () => {
    const h = closeHandler;
    Promise.resolve()
      .then(() => (typeof h === 'function' ? h() : undefined))
      .then(() => call('windowClose'), () => {});
  });

  const HostBridge = Object.freeze({
    hostInvoke: (name) => call('hostInvoke', String(name)),
    resourceFilePath: (path) => call('resourceFilePath', String(path)),
    cacheFolderPath: () => call('cacheFolderPath'),
    fileAssetUrl: (path) => ASSET_ORIGIN + '/' + encodeURIComponent(String(path)),
    restartApp: () => call('restartApp'),
    windowSetTitle: (title) => call('windowSetTitle', String(title)),
    windowSetIcon: (path) => call('windowSetIcon', String(path)),
    windowSetInnerSize: (width, height) => call('windowSetInnerSize', Number(width), Number(height)),
    windowSetFullscreen: (on) => call('windowSetFullscreen', Boolean(on)),
    windowIsFullscreen: () => call('windowIsFullscreen'),
    windowScaleFactor: () => call('windowScaleFactor'),
    windowCenter: () => call('windowCenter'),
    windowShow: () => call('windowShow'),
    windowOnCloseRequest: (handler) => {
      closeHandler = typeof handler === 'function' ? handler : null;
      return call('windowOnCloseRequest', closeHandler !== null);
    },
    appName: () => call('appName'),
    appVersion: () => call('appVersion'),
    messageBox: (text, title = '', level = 'info') =>
      call('messageBox', String(text), String(title), String(level)),
    // Any other operation by name: the host refuses what it does not offer.
    invoke: (op, ...args) => call(String(op), ...args),
  });
  Object.defineProperty(window, 'HostBridge', { value: HostBridge, enumerable: true });
})();
