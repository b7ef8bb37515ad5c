// Arbitrary bytes as three sealed files: opening must fail cleanly or succeed, never read out
// of bounds. Input: 2-byte little-endian lengths of game and texture, then game, texture, uv.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "container.h"

namespace {

const ztr::host::DataKey kKey = {0x60, 0x3d, 0xeb, 0x10, 0x15, 0xca, 0x71, 0xbe,
                                 0x2b, 0x73, 0xae, 0xf0, 0x85, 0x7d, 0x77, 0x81,
                                 0x1f, 0x35, 0x2c, 0x07, 0x3b, 0x61, 0x08, 0xd7,
                                 0x2d, 0x98, 0x10, 0xa3, 0x09, 0x14, 0xdf, 0xf4};

std::size_t takeLength(const uint8_t*& data, std::size_t& size) {
    if (size < 2) return 0;
    std::size_t n = data[0] | std::size_t{data[1]} << 8;
    data += 2;
    size -= 2;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace ztr::host;
    GameFiles sealed;
    std::size_t gameLen = takeLength(data, size);
    std::size_t textureLen = takeLength(data, size);
    if (gameLen > size) gameLen = size;
    if (textureLen > size - gameLen) textureLen = size - gameLen;
    sealed.game.assign(data, data + gameLen);
    sealed.texture.assign(data + gameLen, data + gameLen + textureLen);
    sealed.uv.assign(data + gameLen + textureLen, data + size);
    bool opened = false;
    GameFiles plain;
    try {
        plain = openSet(sealed, kKey);
        opened = true;
        // Whatever opens was sealed: each plain file is its sealed form minus the overhead.
        if (plain.game.size() + 32 != sealed.game.size() ||
            plain.texture.size() + 36 != sealed.texture.size() ||
            plain.uv.size() + 28 != sealed.uv.size())
            __builtin_trap();
    } catch (const HostError&) {
    }
    // The same files read piece by piece, as staging reads them from disk: the same result.
    const Bytes* files[3] = {&sealed.game, &sealed.texture, &sealed.uv};
    std::array<SealedSource, 3> sources;
    for (int i = 0; i < 3; ++i)
        sources[i] = {files[i]->size(), [f = files[i]](uint64_t at, std::span<uint8_t> out) {
                          if (at > f->size() || out.size() > f->size() - at) __builtin_trap();
                          std::copy_n(f->begin() + static_cast<std::ptrdiff_t>(at), out.size(), out.begin());
                      }};
    bool streamed = false;
    GameFiles pieces;
    try {
        FoundPlaces found = findPlaces(sources);
        Bytes* outs[3] = {&pieces.game, &pieces.texture, &pieces.uv};
        for (int i = 0; i < 3; ++i)
            openBodyStream(sources[i], found.bodies[i], found.nonce, kKey, GameFile(i),
                           [&](std::span<const uint8_t> p) { outs[i]->insert(outs[i]->end(), p.begin(), p.end()); });
        streamed = true;
    } catch (const HostError&) {
    }
    if (streamed != opened) __builtin_trap();
    if (opened && (pieces.game != plain.game || pieces.texture != plain.texture || pieces.uv != plain.uv))
        __builtin_trap();
    return 0;
}
