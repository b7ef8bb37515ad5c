/*
 * Maps a kind number to its behaviour row and to the reader of its settings. The table is built at
 * compile time and lookups return references into it; the settings reader is chosen separately, by
 * a switch on the same number.
 */
#include "objects/kinds.h"

#include <array>

#include "objects/group.h"
#include "objects/kind_bar.h"
#include "objects/kind_number.h"
#include "objects/kind_shape.h"
#include "objects/kind_text_box.h"
#include "objects/kind_touch.h"

namespace ztr {

namespace {

constexpr int kTableSize = 65;

constexpr std::array<KindRow, kTableSize> makeTable() {
    std::array<KindRow, kTableSize> t{};
    // The kinds the player and the built-in conditions ask about by class (key kind + 5).
    for (int k : {1, 2, 5, 14, 18, 19, 20, 21, 22, 30, 31, 32, 33, 39, 51}) t[size_t(k)].classKey = int16_t(k + 5);
    t[10] = {-1, KindActivation::group, KindDraw::none, true};
    t[63] = {-1, KindActivation::point, KindDraw::none, true};
    // Only the draw is set from here on, so kind 22 keeps the class key 27 given above.
    t[11].draw = KindDraw::laser;
    t[22].draw = KindDraw::rope;
    t[55].draw = KindDraw::bar;
    t[64].draw = KindDraw::number;
    return t;
}

constexpr std::array<KindRow, kTableSize> kTable = makeTable();
constexpr KindRow kPlain{};

}  // namespace

// The range test comes before the cast, so a kind of -1 or 65 gets the plain row instead of an
// index outside the table.
const KindRow& kindRow(int obj) { return obj >= 0 && obj < kTableSize ? kTable[size_t(obj)] : kPlain; }

std::shared_ptr<const KindRecord> readKindRecord(int obj, const data::PropertyRecord& add, script::Program& scripts) {
    switch (obj) {
        case 1: return readWarpRecord(add);
        case 5: return readSlipperyRecord(add);
        case 10: return readGroupSettings(add);
        case 39: return readSignRecord(add);
        case 54: return readShapeRecord(add);
        case 55: return readBarRecord(add, scripts);
        case 63: return readTextBoxRecord(add);
        case 64: return readNumberRecord(add, scripts);
        default: return nullptr;
    }
}

}  // namespace ztr
