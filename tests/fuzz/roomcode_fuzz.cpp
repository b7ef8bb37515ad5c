// RoomCode decoder on arbitrary input: it may refuse a text, never crash. The input is 16-bit
// units; the first byte chooses how many of them form the marker string. A text that decodes
// is written back by the writer and must decode to the same instances. The bytes after the
// first are also read as a document's UTF-8 text, which must match reading their units.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "data/roomcode.h"
#include "data/text.h"

using namespace ztr::data;

// Equal values, with NaN equal to NaN at any depth.
static bool same(const PropertyValue& a, const PropertyValue& b) {
    if (a.isNumber() && b.isNumber()) return a.number() == b.number() || (a.number() != a.number() && b.number() != b.number());
    if (a.isList() && b.isList()) {
        if (a.list().size() != b.list().size()) return false;
        for (size_t i = 0; i < a.list().size(); ++i)
            if (!same(a.list()[i], b.list()[i])) return false;
        return true;
    }
    return a == b;
}

// The decoder reads a document's UTF-8 directly: the same bytes converted to units first must
// give the same instances, or the same error text.
static void sameAsUnits(std::string_view bytes, std::u16string_view flag, const RoomLibrary& lib) {
    std::vector<RoomInstance> direct, viaUnits;
    std::string errDirect, errUnits;
    try {
        direct = decodeRoom(bytes, flag, lib);
    } catch (const RoomCodeError& e) {
        errDirect = e.what();
    }
    try {
        viaUnits = decodeRoom(std::u16string_view(utf8ToUtf16(bytes)), flag, lib);
    } catch (const RoomCodeError& e) {
        errUnits = e.what();
    }
    if (errDirect != errUnits || direct.size() != viaUnits.size()) __builtin_trap();
    for (size_t k = 0; k < direct.size(); ++k) {
        const auto &a = direct[k], &b = viaUnits[k];
        if (a.layer != b.layer || a.cid != b.cid || !same(a.x, b.x) || !same(a.y, b.y)) __builtin_trap();
        PropertyRecord ma = a.add.merged(), mb = b.add.merged();
        if (ma.size() != mb.size()) __builtin_trap();
        for (auto ia = ma.begin(), ib = mb.begin(); ia != ma.end(); ++ia, ++ib)
            if (ia->first != ib->first || !same(ia->second, ib->second)) __builtin_trap();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    size_t flagLen = data[0] % 8;
    std::u16string units((size - 1) / 2, u'\0');
    std::memcpy(units.data(), data + 1, units.size() * 2);
    flagLen = std::min(flagLen, units.size());
    std::u16string_view flag(units.data(), flagLen);
    std::u16string_view code(units.data() + flagLen, units.size() - flagLen);

    PropertyRecord a;
    a.set("a", 1.0);
    a.set("ab", PropertyValue(PropertyList{PropertyValue("x"), PropertyValue(2.0)}));
    PropertyRecord empty;
    RoomLibrary lib = [&](int cid) -> const PropertyRecord* { return cid == 0 ? &a : cid == 1 ? &empty : nullptr; };

    sameAsUnits(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1), flag, lib);

    std::vector<RoomInstance> out;
    try {
        out = decodeRoom(code, flag, lib);
    } catch (const RoomCodeError&) {
        return 0;
    }
    // Write what was read (overrides: the whole map) with the default markers, and read it back.
    std::vector<RoomEntry> entries;
    for (const auto& i : out) {
        if (i.layer >= kRoomLayerCount) return 0;
        RoomEntry e{i.layer, i.cid, i.x, i.y, {}};
        for (const auto& [k, v] : i.add.merged()) e.overrides.push_back({k, v});
        entries.push_back(std::move(e));
    }
    std::u16string again;
    try {
        again = encodeRoom(entries);
    } catch (const RoomCodeError&) {
        return 0;  // keys or strings the default markers cannot hold
    }
    std::vector<RoomInstance> back = decodeRoom(again, {}, lib);
    if (back.size() != out.size()) __builtin_trap();
    for (size_t k = 0; k < out.size(); ++k) {
        if (back[k].layer != out[k].layer || back[k].cid != out[k].cid) __builtin_trap();
        for (const auto& [key, v] : out[k].add.merged()) {
            const PropertyValue* b = back[k].add.find(key);
            if (!b) __builtin_trap();
            if (!same(*b, v)) __builtin_trap();
        }
    }
    return 0;
}
