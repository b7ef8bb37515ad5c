// UTF-8 to units on arbitrary bytes: the vectorised conversion writes exactly the units of the
// scalar reference, and nothing past the units that the input can need.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "data/text.h"

using namespace ztr::data;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Copies of exactly the input's size, so the sanitizer sees any read or write past either.
    std::unique_ptr<char[]> bytes(new char[size]);
    if (size) std::memcpy(bytes.get(), data, size);
    std::string_view s(bytes.get(), size);
    std::unique_ptr<char16_t[]> want(new char16_t[size]), got(new char16_t[size]);
    const size_t n = utf8ToUnitsScalar(s, want.get());
    if (utf8ToUnits(s, got.get()) != n) __builtin_trap();
    if (n && std::memcmp(want.get(), got.get(), n * sizeof(char16_t)) != 0) __builtin_trap();
    return 0;
}
