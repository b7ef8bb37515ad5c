// Shared helpers for engine tests: fixture files live in tests/fixtures.
#pragma once

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <rapidjson/document.h>

namespace ztr::test {

inline std::string readFixture(const std::string& name) {
    std::ifstream in(std::string(ZTR_FIXTURES) + "/" + name, std::ios::binary);
    if (!in) throw std::runtime_error("missing fixture " + name);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline rapidjson::Document jsonFixture(const std::string& name) {
    rapidjson::Document d;
    // Full precision: the default parser may be off by an ulp, and tests compare bits.
    d.Parse<rapidjson::kParseFullPrecisionFlag>(readFixture(name).c_str());
    if (d.HasParseError()) throw std::runtime_error("bad JSON fixture " + name);
    return d;
}

}  // namespace ztr::test
