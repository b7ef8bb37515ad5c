// Test export (build/web/test/test.js) of the standalone expression evaluation, which the
// browser test holds to the table the native build recorded (tests/fixtures/expressions.json).
// The value's bits travel as hex text: a NaN's bits would not survive a JavaScript number.
#include <emscripten/bind.h>

#include <cstdint>
#include <string>

#include "base/dmath_table.h"
#include "script/expr.h"

using namespace emscripten;

namespace {

// What `ztr eval EXPR --seed S` would answer: {status, text, bits, draws}.
val exprEval(const std::string& json, double seed) {
    const ztr::script::StandaloneEval r = ztr::script::evalStandalone(json, uint32_t(seed));
    val out = val::object();
    out.set("status", r.status);
    out.set("text", r.text);
    out.set("bits", ztr::dm::bitsHex(r.value.n));
    out.set("draws", double(r.draws));
    return out;
}

}  // namespace

EMSCRIPTEN_BINDINGS(ztr_expr) {
    function("exprEval", &exprEval);
}
