'use strict';
// Runs page scripts from src/ as the browser would run them in order. `loadPage` uses a bare VM
// context with the given globals; `loadDom` a jsdom window holding the page's skeleton, with
// local storage filled beforehand and the browser's language set.
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { JSDOM, VirtualConsole } = require('jsdom');

const SRC = path.join(__dirname, '..', '..', '..', 'src');

function run(files, ctx) {
  for (const f of files) {
    new vm.Script(fs.readFileSync(path.join(SRC, f), 'utf8'), { filename: f }).runInContext(ctx);
  }
  return ctx;
}

function loadPage(files, globals = {}) {
  return run(files, vm.createContext({ console, ...globals }));
}

// opts: url (the page's origin), storage ({ key: text }), language (navigator.language),
// globals (more window fields, set before the scripts run).
function loadDom(files, opts = {}) {
  const body = fs.readFileSync(path.join(SRC, 'index.html'), 'utf8').match(/<body>([\s\S]*?)<script/)[1];
  const dom = new JSDOM(`<!doctype html><html><head></head><body>${body}</body></html>`, {
    url: opts.url || 'http://127.0.0.1/', runScripts: 'outside-only', pretendToBeVisual: true,
    // page console output stays; jsdom's own reports of failed requests are expected noise
    virtualConsole: new VirtualConsole().sendTo(console, { omitJSDOMErrors: true }),
  });
  const w = dom.window;
  for (const [k, v] of Object.entries(opts.storage || {})) w.localStorage.setItem(k, v);
  if (opts.language) Object.defineProperty(w.navigator, 'language', { value: opts.language });
  Object.assign(w, opts.globals);
  const ctx = run(files, dom.getInternalVMContext());
  return Object.assign(ctx, { dom });
}

// A global of the page by name, including built-ins such as Math and the scripts' own
// top-level constants, which are not properties of the context object.
function pageGlobal(ctx, name) {
  return vm.runInContext(name, ctx);
}

module.exports = { loadPage, loadDom, pageGlobal };
