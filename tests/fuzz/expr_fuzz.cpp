// Expression compile and evaluation on arbitrary JSON text: problems or values, never a crash.
// A document that compiles without problems never raises a malformed error; every NaN that
// comes out is the canonical one; evaluating again from the same seed gives the same bits and
// the same draws.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/dmath_table.h"
#include "data/document.h"
#include "fuzz/json_input.h"
#include "script/expr.h"

using namespace ztr;
using namespace ztr::script;

namespace {

// Every door answers; the player is there or not as the input's length says.
struct FuzzScope final : ExprScope {
    SeededRandom rng{12345};
    uint32_t draws = 0;
    bool player = false;
    double selfProperty(Prop p) override { return double(int(p)) - 6.5; }
    bool hasPlayer() override { return player; }
    double playerProperty(Prop p) override {
        if (!player) std::abort();  // the contract: only with a player
        return -double(int(p));
    }
    double playerX() override { return 1e21; }
    double playerY() override { return -0.0; }
    Value selfVariable(NameId n) override { return n % 2 ? Value::boolean(n % 3 == 0) : Value::number(n); }
    Value playerVariable(NameId n) override {
        if (!player) std::abort();
        return Value::number(-double(n));
    }
    Value roomVariable(NameId) override { return Value::number(std::nan("")); }
    Value saveVariable(NameId n) override { return Value::boolean(n == 0); }
    double counter(int i) override {
        if (i < 0 || i > 9999) std::abort();
        return i;
    }
    double emissionRand(double a, double b) override {
        if (a == b) std::abort();  // equal bounds never reach the generator
        ++draws;
        return rng.rand(a, b);
    }
    double emissionParam(int k) override {
        if (k != 0 && k != 1) std::abort();
        return k ? 4 : 2;
    }
    SeededRandom& seeded() override { return rng; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = fuzz::textOf(data, size);
    data::PropertyValue v;
    if (!fuzz::parseJson(text, v)) return 0;
    ExprProgram program;
    std::vector<std::string> problems;
    const Expr e = program.compile(v, "fuzz", problems);
    for (const std::string& p : problems)
        if (p.rfind("fuzz", 0) != 0) std::abort();  // every problem names its place

    FuzzScope first, again;
    first.player = again.player = size % 2;
    const Value a = program.eval(e, first);
    const Value b = program.eval(e, again);
    if (dm::bitsHex(a.n) != dm::bitsHex(b.n) || a.truth != b.truth || first.draws != again.draws || first.rng.seed != again.rng.seed)
        std::abort();
    if (std::isnan(a.n) && dm::bitsHex(a.n) != "7ff8000000000000") std::abort();
    if (a.truth && a.n != 0 && a.n != 1) std::abort();
    if (problems.empty() && first.fault.error == ExprError::malformed) std::abort();
    if (first.failed() && program.errorText(first.fault).empty()) std::abort();

    // The same text through the command's path agrees on whether it is malformed.
    const StandaloneEval s = evalStandalone(text, 1);
    if ((s.status == 2) != !problems.empty()) std::abort();

    ValueForm form;
    RangeForm range;
    color::Triple colour;
    problems.clear();
    compileValueForm(v, "fuzz", problems, form);
    compileRangeForm(v, "fuzz", problems, range);
    compileColor(v, "fuzz", problems, colour);
    valueForm(form, 3, first.rng);
    rangeForm(range, first.rng);
    return 0;
}
