/*
 * Turns a document's blend records into the modes that GlesBackend::setBlend takes as `custom`.
 */
#include "render/blend_modes.h"

#include <cstdint>

#include "base/colour.h"

namespace ztr {

BlendModeDef blendMode(const data::BlendRecord& b) {
    BlendModeDef d{uint32_t(b.cs), uint32_t(b.cd), uint32_t(b.as), uint32_t(b.ad), uint32_t(b.cf),
                   uint32_t(b.af), bool(b.cc), {0, 0, 0, float(b.ac)}};
    if (b.cc) {
        const auto c = color::parseHex(*b.cc, {.hash = color::Hash::optional, .strtolDigits = true})
                           .value_or(color::Channels{0, 0, 0, 0});
        for (int k = 0; k < 3; ++k) d.colour[k] = float(c[size_t(k)]) / 255.f;
    }
    return d;
}

std::map<int, BlendModeDef> blendModes(const data::GameDocument& doc) {
    std::map<int, BlendModeDef> modes;
    // Record 0 becomes mode 10, past the built-in 0 to 3. When two records share an `i`, the later
    // one wins.
    for (const auto& b : doc.blends) modes[b.i + 10] = blendMode(b);
    return modes;
}

}  // namespace ztr
