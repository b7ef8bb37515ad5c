'use strict';
// Stand-in for the shell's HostBridge, loaded before the page's own scripts. Every operation
// except fileAssetUrl goes to the serving process, which answers and records it.
(() => {
  async function call(op, ...args) {
    const r = await fetch('/__host/call', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ op, args }),
    });
    const a = await r.json();
    if ('error' in a) throw a.error;
    return a.result ?? undefined;
  }
  let onClose = null;

  window.HostBridge = Object.freeze({
    hostInvoke: (cmd) => call('hostInvoke', cmd),
    resourceFilePath: (p) => call('resourceFilePath', p),
    cacheFolderPath: () => call('cacheFolderPath'),
    fileAssetUrl: (p) => `${location.origin}/__asset/${encodeURIComponent(p)}`,
    restartApp: () => call('restartApp'),
    windowSetTitle(t) {
      document.title = t;
      return call('windowSetTitle', t);
    },
    windowSetIcon: (p) => call('windowSetIcon', p),
    windowSetInnerSize: (w, h) => call('windowSetInnerSize', w, h),
    windowSetFullscreen: (on) => call('windowSetFullscreen', on),
    windowIsFullscreen: () => call('windowIsFullscreen'),
    windowScaleFactor: () => call('windowScaleFactor'),
    windowCenter: () => call('windowCenter'),
    windowShow: () => call('windowShow'),
    windowOnCloseRequest(handler) {
      onClose = handler;
      return call('windowOnCloseRequest');
    },
    // What the shell does when the player asks to close: the window closes only when the
    // page's handler fulfils. Answers whether it closed.
    async requestClose() {
      try {
        await onClose?.();
      } catch {
        await call('closeHeld');
        return false;
      }
      await call('windowClose');
      return true;
    },
  });

  // The page closes its window with the standard call; the shell treats it as closing the app.
  window.close = () => {
    call('windowClose');
  };
})();
