// The fuzzers that read JSON: the input bytes as text, and that text parsed (false when it is
// not JSON, which those targets pass by).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "data/document.h"

namespace ztr::fuzz {

inline std::string_view textOf(const uint8_t* data, size_t size) { return {reinterpret_cast<const char*>(data), size}; }

inline bool parseJson(std::string_view text, data::PropertyValue& out) {
    try {
        out = data::parseValue(text);
        return true;
    } catch (const data::DocumentError&) {
        return false;
    }
}

}  // namespace ztr::fuzz
