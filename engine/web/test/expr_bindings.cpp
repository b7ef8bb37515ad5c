// Test export (build/web/test/test.js) of the standalone expression evaluation, which the
// browser test holds to the table the native build recorded (tests/fixtures/expressions.json).
// The value's bits travel as hex text: a NaN's bits would not survive a JavaScript number.
#include <emscripten/bind.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "script/expr.h"

using namespace emscripten;

namespace {

// What `ztr eval EXPR --seed S` would answer: {status, text, bits, draws}.
val exprEval(const std::string& json, double seed) {
    const ztr::script::StandaloneEval r = ztr::script::evalStandalone(json, uint32_t(seed));
    uint64_t b;
    std::memcpy(&b, &r.value.n, sizeof b);
    char bits[17];
    std::snprintf(bits, sizeof bits, "%016llx", static_cast<unsigned long long>(b));
    val out = val::object();
    out.set("status", r.status);
    out.set("text", r.text);
    out.set("bits", std::string(bits));
    out.set("draws", double(r.draws));
    return out;
}

}  // namespace

EMSCRIPTEN_BINDINGS(ztr_expr) {
    function("exprEval", &exprEval);
}
