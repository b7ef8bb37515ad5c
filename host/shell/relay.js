// Runs in the shell's own script world, only in the top frame of the page's origin: passes the
// HostBridge's calls to the host and its answers back, as JSON text. The call's text goes to
// the host unparsed (the host reads it within its own limits); the relay only takes the id
// that the bridge writes first, and refuses a text the host would refuse by its size.
(() => {
  'use strict';
  const MAX_CALL = 1 << 20;  // kMaxCallBytes of the host
  const host = window.webkit.messageHandlers.ztrBridge;
  const answer = (text) =>
    document.dispatchEvent(new CustomEvent('ztr-bridge:answer', { detail: text }));
  const fail = (id, error) => answer(JSON.stringify({ id, ok: false, error }));
  document.addEventListener('ztr-bridge:call', (e) => {
    if (typeof e.detail !== 'string') return;
    const m = /^\{"id":(\d{1,15}),/.exec(e.detail);
    if (!m) return;
    const id = Number(m[1]);
    if (e.detail.length > MAX_CALL) return fail(id, 'call too large (' + e.detail.length + ' characters, at most ' + MAX_CALL + ')');
    host.postMessage(e.detail).then(
      (value) => answer('{"id":' + id + ',"ok":true,"value":' + (value ?? 'null') + '}'),
      (err) => fail(id, String(err?.message ?? err)));
  });
})();
