/*
 * Replays recorded calls of the math functions and reports results whose bits differ. checkTable
 * cuts the text into lines, splits them with fields, resolves the name through findFunction,
 * decodes the operands with parseHex and calls the pointer that matches the arity. bitsHex and
 * tableLine write the form that checkTable reads back, so recording and checking share one format.
 * The function table is constant, so the calls share no changing state.
 */
#include "base/dmath_table.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/dmath.h"
#include "base/numbers.h"

namespace ztr::dm {
namespace {

// Unqualified names such as sin resolve to ztr::dm here, not to the C library. The pointer that
// does not fit the arity is null, so callers must choose by arity.
const NamedFunction kFunctions[] = {
    {"sinDeg", 1, &sinDeg, nullptr},     {"cosDeg", 1, &cosDeg, nullptr},   {"tanDeg", 1, &tanDeg, nullptr},
    {"asinDeg", 1, &asinDeg, nullptr},   {"acosDeg", 1, &acosDeg, nullptr}, {"atanDeg", 1, &atanDeg, nullptr},
    {"atan2Deg", 2, nullptr, &atan2Deg}, {"sin", 1, &sin, nullptr},         {"cos", 1, &cos, nullptr},
    {"atan", 1, &atan, nullptr},         {"atan2", 2, nullptr, &atan2},     {"exp", 1, &exp, nullptr},
    {"log", 1, &log, nullptr},           {"pow", 2, nullptr, &pow},         {"sqrt", 1, &sqrt, nullptr},
    {"hypot", 2, nullptr, &hypot},
    // The number helpers built on them that game state depends on most.
    {"dir", 2, nullptr, &ztr::dir},      {"dis", 2, nullptr, &ztr::dis},
};

// Takes exactly 16 lowercase digits, so 3ff0000000000000 gives 1.0; on failure v is left
// untouched.
bool parseHex(std::string_view s, double& v) {
    if (s.size() != 16) return false;
    uint64_t b = 0;
    for (char c : s) {
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0) return false;
        b = b << 4 | static_cast<uint64_t>(d);
    }
    std::memcpy(&v, &b, sizeof v);
    return true;
}

// Splits a line at spaces into at most 5 fields; returns the number of fields.
int fields(std::string_view line, std::string_view* out) {
    int n = 0;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        size_t j = i;
        while (j < line.size() && line[j] != ' ') ++j;
        if (j > i) {
            // A sixth field returns 6 before out[5] could be written; no arity matches that count,
            // so the line is reported as malformed.
            if (n == 5) return 6;
            out[n++] = line.substr(i, j - i);
        }
        i = j;
    }
    return n;
}

}  // namespace

std::string bitsHex(double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(b));
    return buf;
}

const NamedFunction* namedFunctions(size_t& count) {
    count = sizeof kFunctions / sizeof kFunctions[0];
    return kFunctions;
}

const NamedFunction* findFunction(std::string_view name) {
    for (const auto& f : kFunctions)
        if (name == f.name) return &f;
    return nullptr;
}

std::string tableLine(const NamedFunction& f, double a, double b, double result) {
    std::string line = f.name;
    line += ' ';
    line += bitsHex(a);
    if (f.arity == 2) {
        line += ' ';
        line += bitsHex(b);
    }
    line += ' ';
    line += bitsHex(result);
    return line;
}

std::string checkTable(std::string_view table, size_t* checked) {
    std::string report;
    size_t count = 0, lineNo = 0;
    while (!table.empty()) {
        size_t nl = table.find('\n');
        std::string_view line = table.substr(0, nl);
        // A last line without a newline leaves the table empty, which ends the loop.
        table = nl == std::string_view::npos ? std::string_view{} : table.substr(nl + 1);
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line[0] == '#') continue;
        std::string_view f[5];
        int n = fields(line, f);
        const NamedFunction* fn = n > 0 ? findFunction(f[0]) : nullptr;
        double a = 0, b = 0, want = 0;
        // The order matters: a known name and the exact field count come first, so f[n - 1] is the
        // result, f[2] for arity 1 and f[3] for arity 2.
        bool ok = fn && n == fn->arity + 2 && parseHex(f[1], a) && (fn->arity == 1 || parseHex(f[2], b)) &&
                  parseHex(f[n - 1], want);
        if (!ok) {
            report += "line " + std::to_string(lineNo) + ": malformed: " + std::string(line) + "\n";
            continue;
        }
        double got = fn->arity == 1 ? fn->unary(a) : fn->binary(a, b);
        ++count;
        // Comparing bits rather than values tells -0 from +0 and lets a NaN match the same NaN.
        if (bitsHex(got) != bitsHex(want))
            report += "line " + std::to_string(lineNo) + ": " + std::string(line) + " got " + bitsHex(got) + "\n";
    }
    if (checked) *checked = count;
    return report;
}

}  // namespace ztr::dm
