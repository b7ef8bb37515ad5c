// The built-in kinds: what a kind number decides in code. Looked up once when an object is
// made; the object keeps the row's enums and the Runner, the drawer and the kinds' own files
// switch on them (no per-object function objects).
//
// Contract:
// - Every kind number has a row; kinds without code of their own get the plain row (usual
//   activation, usual draw, no class of their own unless the game names key kind + 5).
// - A row's class key is one the fixed collision class table always holds (objects/collision).
// - Kinds with state of their own (groups 10, lasers 11, ropes 22, bars 55, text boxes 63,
//   number displays 64) keep it in one side record (`BuiltinObject::ks`), made by their
//   preparation; its type follows from the kind, so the kind's file casts it back.
#pragma once

#include <cstdint>
#include <memory>

namespace ztr {

namespace data {
class PropertyRecord;
}
namespace script {
class Program;
}

// How an object is put on its layer's active list (`activate`).
enum class KindActivation : uint8_t {
    usual,  // its box overlaps the activation rectangle strictly, or `ov`
    group,  // kind 10: the controller with every member at once
    point,  // text boxes: by their position, as a controller (their box is empty)
};

// What its draw does (`draw`); `usual` becomes `none` for a sprite without picture.
enum class KindDraw : uint8_t {
    none,
    usual,   // the sprite's frame (a tile frame for tile sets, a shape for the shape set)
    laser,   // emitter and stretched beam
    rope,    // end piece and repeated segments
    bar,     // value bar: fill and border
    number,  // number display: one glyph per character
};

struct KindRow {
    int16_t classKey = -1;  // the fixed class table's key, -1 for none
    KindActivation activation = KindActivation::usual;
    KindDraw draw = KindDraw::usual;
    bool boxless = false;  // no sprite box, never in the grid (10, 63)
};

// The row of kind `obj` (any number; out-of-table kinds get the plain row).
const KindRow& kindRow(int obj);

// State of its own for the kinds that have some (see the contract).
struct KindState {
    virtual ~KindState() = default;
};

// Settings of its own a kind reads from its record once at load (groups, bars, number
// displays, text boxes); the kind's file casts it back.
struct KindRecord {
    virtual ~KindRecord() = default;
};

// The kind's own settings from a record's values, or null for kinds without any. Variable
// names and expressions among them go into the game's scripts (`scripts`).
std::shared_ptr<const KindRecord> readKindRecord(int obj, const data::PropertyRecord& add, script::Program& scripts);

class BuiltinObject;
class SpriteBatch;

// The kinds' draws, one file each (kind_laser.cpp, kind_rope.cpp, kind_bar.cpp,
// kind_number.cpp); BuiltinObject::render switches on the row's draw.
void drawLaser(const BuiltinObject& o, SpriteBatch& b);
void drawRope(const BuiltinObject& o, SpriteBatch& b);
void drawBar(const BuiltinObject& o, SpriteBatch& b);
void drawNumber(const BuiltinObject& o, SpriteBatch& b);

}  // namespace ztr
