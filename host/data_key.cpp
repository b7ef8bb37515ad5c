// The data key, compiled in from the build setting ZTR_DATA_KEY (this file alone sees it).
#include "staging.h"

#ifndef ZTR_DATA_KEY
#error "the build must define ZTR_DATA_KEY (64 hexadecimal digits)"
#endif

namespace ztr::host {
namespace {

// Evaluated only during compilation, so reaching the throw stops the build; parseKey's length
// check works the same way.
consteval uint8_t hexDigit(char c) {
    if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
    throw "ZTR_DATA_KEY holds a character that is not a hexadecimal digit";
}

consteval DataKey parseKey(const char* hex) {
    DataKey key{};
    std::size_t n = 0;
    while (hex[n] != '\0') ++n;
    if (n != 64) throw "ZTR_DATA_KEY must be exactly 64 hexadecimal digits";
    // Two digits make one byte, the high half first: "3f" gives 3 << 4 | 15 = 63.
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<uint8_t>(hexDigit(hex[2 * i]) << 4 | hexDigit(hex[2 * i + 1]));
    return key;
}

constexpr DataKey kKey = parseKey(ZTR_DATA_KEY);

}  // namespace

// The reference stays valid for the whole run, as kKey has static storage.
const DataKey& compiledDataKey() { return kKey; }

}  // namespace ztr::host
