// Runs in the shell's own script world, only in the top frame of the page's origin: passes the
// HostBridge's calls to the host and its answers back, as JSON text.
(() => {
  'use strict';
  const host = window.webkit.messageHandlers.ztrBridge;
  const answer = (text) =>
    document.dispatchEvent(new CustomEvent('ztr-bridge:answer', { detail: text }));
  document.addEventListener('ztr-bridge:call', (e) => {
    if (typeof e.detail !== 'string') return;
    let id;
    try { id = JSON.parse(e.detail).id; } catch { return; }
    if (!Number.isSafeInteger(id)) return;
    host.postMessage(e.detail).then(
      (value) => answer('{"id":' + id + ',"ok":true,"value":' + (value ?? 'null') + '}'),
      (err) => answer(JSON.stringify({ id, ok: false, error: String(err?.message ?? err) })));
  });
})();
