// Added to the module (--post-js): the page's one way to load the game document, shared with the
// load benchmark so that it measures this very path.
//
// loadGame(bytes): the document's bytes (Uint8Array or ArrayBuffer) are copied once into the
// engine and parsed there in place; the prepared game waits for the Runner's init. Answers the
// members the page reads ({N, id, i, _f, ACH}, as the document has them) when the bytes are a JSON
// object, also one the engine cannot prepare (the Runner reports that); null, with the reason on
// the console, when they are not. Escaped lone surrogates cannot be read in place: then the
// bytes are copied a second time and read from that copy.
Module['loadGame'] = (bytes) => {
  const b = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  let r = { again: true };
  for (let copied = false; r.again; copied = true) {
    Module['dataInbox'](b.length).set(b);
    r = JSON.parse(Module['loadDataInbox'](copied));
  }
  if (r.error !== undefined) console.error(r.error);
  return r.game ?? null;
};
