// Test exports (build/web/test/test.js) of the deterministic math module, the number helpers and
// the colour conversions, which the browser tests compare with the native build. dmathCheckTable
// runs a whole recorded table inside the engine and returns only the mismatches, so a browser
// test checks thousands of results in one call and NaN bits never pass through JavaScript
// numbers.
#include <emscripten/bind.h>

#include <string>

#include "base/colour.h"
#include "base/dmath.h"
#include "base/dmath_table.h"
#include "base/numbers.h"

using namespace emscripten;

namespace {

val checkTable(const std::string& table) {
    size_t checked = 0;
    std::string report = ztr::dm::checkTable(table, &checked);
    val out = val::object();
    out.set("checked", static_cast<double>(checked));
    out.set("report", report);
    return out;
}

val toArray(const ztr::color::Triple& t) {
    val a = val::array();
    for (int i = 0; i < 3; ++i) a.set(i, t[i]);
    return a;
}

ztr::color::Triple fromArray(const val& a) {
    return {a[0].as<double>(), a[1].as<double>(), a[2].as<double>()};
}

val r2yc(double r, double g, double b) { return toArray(ztr::color::r2yc(r, g, b)); }

val y2r(double hue, double chroma, double luma) {
    ztr::color::Triple out;
    ztr::color::y2r(out, hue, chroma, luma);
    return toArray(out);
}

val hT(const val& a, const val& b, double f, bool hueMode) {
    ztr::color::Triple out;
    ztr::color::hT(out, fromArray(a), fromArray(b), f, hueMode);
    return toArray(out);
}

std::string id(double n, int width, const std::string& fill) { return ztr::id(n, width, fill); }

}  // namespace

// Names carry their area (dm, num, color) so that no other binding block can collide with them.
EMSCRIPTEN_BINDINGS(ztr_math) {
    function("dmathCheckTable", &checkTable);
    function("roundHalfUp", &ztr::roundHalfUp);
    function("dmSinDeg", &ztr::dm::sinDeg);
    function("dmCosDeg", &ztr::dm::cosDeg);
    function("dmAtan2Deg", &ztr::dm::atan2Deg);
    function("dmPow", &ztr::dm::pow);
    function("numMM", &ztr::mM);
    function("numDis", &ztr::dis);
    function("numDir", &ztr::dir);
    function("numComp", &ztr::comp);
    function("numSnap", &ztr::snap);
    function("numId", &id);
    function("colorR2yc", &r2yc);
    function("colorY2r", &y2r);
    function("colorHT", &hT);
}
