// The deterministic math functions (and the helpers dir and dis) by name, and a checker for
// recorded tables of their results.
// The same recorded table (tests/fixtures/dmath_table.txt) is checked by the native unit tests
// and, through the page bindings, by the wasm build in a browser: both must give its exact bits.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ztr::dm {

struct NamedFunction {
    const char* name;
    int arity;                         // 1 or 2
    double (*unary)(double);           // arity 1
    double (*binary)(double, double);  // arity 2
};

// Every function of dmath.h, in declaration order, then the direction and distance helpers of
// numbers.h ("dir", "dis").
const NamedFunction* namedFunctions(size_t& count);
const NamedFunction* findFunction(std::string_view name);

// Checks a table of lines "NAME ARG [ARG] RESULT", each number the 16 hex digits of a double's
// bits ('#' starts a comment line). Returns one line per mismatch or malformed line (empty when
// every result matches bit for bit); *checked receives the number of cases checked.
std::string checkTable(std::string_view table, size_t* checked = nullptr);

// The 16 lowercase hex digits of a double's bits, as recorded tables write results (NaN
// payloads and the sign of zero included).
std::string bitsHex(double v);

// One table line for a case, in the format checkTable reads.
std::string tableLine(const NamedFunction& f, double a, double b, double result);

}  // namespace ztr::dm
