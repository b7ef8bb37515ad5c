'use strict';
// Runs page scripts from src/ in a fresh VM context, as the browser would run them in order,
// with the given globals standing in for browser objects.
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const SRC = path.join(__dirname, '..', '..', '..', 'src');

function loadPage(files, globals = {}) {
  const ctx = vm.createContext({ console, ...globals });
  for (const f of files) {
    vm.runInContext(fs.readFileSync(path.join(SRC, f), 'utf8'), ctx, { filename: f });
  }
  return ctx;
}

// A global of the page by name, including built-ins such as Math that are not properties of
// the context object.
function pageGlobal(ctx, name) {
  return vm.runInContext(name, ctx);
}

module.exports = { loadPage, pageGlobal };
