// The new player's state: fresh, carried from the previous room (reset flags), from a replay
// entry, restored from a save (save flags), the older documents' keys, and the start shift.
#include "objects/player_state.h"

#include <gtest/gtest.h>

#include "data/builtin_settings.h"

namespace ztr {
namespace {

// Puts the overrides into a room's `ply` record and prepares it as a document of the given
// version, so keys left out get that version's defaults. The room type matters as well, since
// preparing an older document can drop save flags by type. A default-constructed value stands for
// a setting without a value.
data::PlayerSettings settings(std::initializer_list<std::pair<const char*, data::PropertyValue>> overrides = {},
                              double version = 10, int type = 2) {
    data::PropertyRecord o;
    for (const auto& [k, v] : overrides) o.set(k, v);
    data::RoomRecord room;
    room.type = type;
    room.bobj = {{"ply", o}};
    return data::prepareBuiltinSettings(room, version).ply;
}

// jp, gd, mh, nh, dk in one line for comparisons ("-" when absent).
std::string show(const PlayerState& s) {
    // Values are cut to whole numbers, which is enough for the ones used here: a room without
    // maximum health reads "2 270 - - 0".
    std::string out;
    for (const auto& v : {s.jp, s.gd, s.mh, s.nh, s.dk}) {
        if (!out.empty()) out += ' ';
        out += v ? std::to_string(int(*v)) : "-";
    }
    return out;
}

TEST(PlayerState, ByCase) {
    // The previous room's player: 5 jumps, gravity 90, 3 of 4 health, dot look.
    const PlayerState carried{5.0, 90.0, 4.0, 3.0, 1.0};
    // The save, the carried player and the room's defaults differ in jumps, gravity and health, so
    // those numbers in a result tell which source they came from.
    const PlayerState save{7.0, 0.0, 9.0, 8.0, 1.0};
    PlayerState partialSave;
    partialSave.gd = 180.0;
    struct Case {
        const char* name;
        data::PlayerSettings i;
        int type;
        // The flag beside the state chooses the path: true applies the room's reset flags to it,
        // false takes it over as a replay entry does.
        std::optional<PreviousPlayer> previous;
        const PlayerState* save;
        const char* want;  // jp gd mh nh dk
    };
    // By default gravity and both health values are reset and jumps and look are kept, so 5 90 4 3
    // 1 becomes 5 270 2 2 1 in a room with maximum 2. The two health flags work separately: with
    // rh off and a room maximum of 6, the carried maximum 4 stays while health is set to 6, above
    // it. From a save, jumps, gravity and look are taken by default, but health only with sm and
    // sn on. A previous player takes precedence over the save.
    const Case cases[] = {
        {"fresh: the room's values, full health", settings({{"mh", 3.0}}), 2, {}, nullptr, "2 270 3 3 0"},
        {"carried with the default flags: jumps and look kept, gravity and health the room's",
         settings({{"mh", 2.0}}), 2, PreviousPlayer{carried, true}, nullptr, "5 270 2 2 1"},
        {"carried with every reset flag off", settings({{"rg", 0.0}, {"rh", 0.0}, {"rn", 0.0}}), 2,
         PreviousPlayer{carried, true}, nullptr, "5 90 4 3 1"},
        {"carried with jumps and look reset", settings({{"rj", 1.0}, {"rd", 1.0}, {"jp", 3.0}}), 2,
         PreviousPlayer{carried, true}, nullptr, "3 270 1 1 0"},
        {"health reset alone goes to the room's maximum, not the carried one",
         settings({{"rh", 0.0}, {"mh", 6.0}}), 2, PreviousPlayer{carried, true}, nullptr, "5 270 4 6 1"},
        {"a replay entry's state is used unchanged", settings({{"rj", 1.0}}), 2, PreviousPlayer{carried, false},
         nullptr, "5 90 4 3 1"},
        {"a replay state without health gets its maximum", settings(), 2,
         PreviousPlayer{PlayerState{1.0, 270.0, 4.0, std::nullopt, 0.0}, false}, nullptr, "1 270 4 4 0"},
        {"save with the default flags: jumps, gravity and look restored", settings(), 2, {}, &save, "7 0 1 1 1"},
        {"save with every flag on", settings({{"sm", 1.0}, {"sn", 1.0}}), 3, {}, &save, "7 0 9 8 1"},
        {"save flags off", settings({{"sj", 0.0}, {"sg", 0.0}, {"sd", 0.0}}), 2, {}, &save, "2 270 1 1 0"},
        {"a save without a value leaves the room's", settings(), 2, {}, &partialSave, "2 180 1 1 0"},
        {"no save state in rooms of type 4", settings(), 4, {}, &save, "2 270 1 1 0"},
        {"no save state in rooms of type 0", settings(), 0, {}, &save, "2 270 1 1 0"},
        {"a carried player ignores the save", settings(), 2, PreviousPlayer{carried, true}, &save, "5 270 1 1 1"},
        {"a room without maximum health", settings({{"mh", data::PropertyValue()}}), 2, {}, nullptr, "2 270 - - 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty optional becomes a null pointer, which means that no player came from another
        // room.
        const PlayerStart p = loadPlayerState(c.i, c.type, c.previous ? &*c.previous : nullptr, c.save);
        EXPECT_EQ(show(p), c.want);
        EXPECT_EQ(p.og, c.i.og) << "oxygen, shooting and stepping always come from the room";
        EXPECT_EQ(p.cs, c.i.cs);
    }
}

TEST(PlayerState, RoomSettingsGiveOxygenShootingAndStepping) {
    const data::PlayerSettings i = settings({{"og", -1.0}, {"cs", 1.0}, {"ad", 1.0}});
    // A carried player is passed along to show that it does not replace the room's values for
    // these three settings.
    const PreviousPlayer prev{PlayerState{1.0, 270.0, 1.0, 1.0, 0.0}, true};
    const PlayerStart p = loadPlayerState(i, 2, &prev, nullptr);
    EXPECT_EQ(p.og, -1);
    EXPECT_EQ(p.cs, 1);
    EXPECT_EQ(p.ad, 1);
}

TEST(PlayerState, OlderDocuments) {
    // The save's `$j`, `$g`, `$d`.
    PlayerState save;
    // Health is left unset in this save, and both health values come from the document in the
    // cases below.
    save.jp = 4.0, save.gd = 90.0, save.dk = 1.0;
    // The last two arguments are version 2 and room type 3. The old names feed the same fields as
    // the current ones: `life` 5 gives both maximum and current health.
    const auto older = settings({{"jump", 3.0}, {"gravDir", 180.0}, {"life", 5.0}, {"conShoot", 1.0}, {"adMove", 1.0},
                                 {"sJump", 1.0}, {"sGravDir", 1.0}, {"sDk", 1.0}},
                                2, 3);
    struct Case {
        const char* name;
        data::PlayerSettings i;
        const PlayerState* save;
        const char* want;
    };
    const Case cases[] = {
        {"older keys", older, nullptr, "3 180 5 5 0"},
        {"saved values where the flags store them", older, &save, "4 90 5 5 1"},
        {"older save flags removed in a type 4 room", settings({{"jump", 3.0}, {"gravDir", 180.0}, {"sJump", 1.0}, {"sGravDir", 1.0}, {"sDk", 1.0}}, 2, 4),
         &save, "3 180 1 1 0"},
        {"keys the document lacks fall back to the current defaults", settings({}, 2), nullptr, "2 270 1 1 0"},
        {"no look at all reads 0", settings({{"dk", data::PropertyValue()}}, 2), nullptr, "2 270 1 1 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PlayerStart p = loadOlderPlayerState(c.i, c.save);
        EXPECT_EQ(show(p), c.want);
        EXPECT_EQ(p.og, 250);
    }
    const PlayerStart p = loadOlderPlayerState(older, nullptr);
    EXPECT_EQ(p.cs, 1);
    EXPECT_EQ(p.ad, 1);
    // olderGravity must agree with the full load above: the save's 90 when its flag is set, the
    // document's 180 without a save.
    EXPECT_EQ(olderGravity(older, &save), 90);
    EXPECT_EQ(olderGravity(older, nullptr), 180);
}

TEST(PlayerState, StartShiftByGravity) {
    struct Case {
        std::optional<double> gd;
        double x, y;
    };
    // Gravity 90 moves the start up by 14, gravity 0 by (6, -8) and gravity 180 by (-8, -6). The
    // normal 270, an angle off the four directions and a missing value leave it alone.
    const Case cases[] = {{270.0, 100, 100}, {90.0, 100, 86}, {0.0, 106, 92}, {180.0, 92, 94}, {45.0, 100, 100},
                          {std::nullopt, 100, 100}};
    for (const Case& c : cases) {
        // shiftStart changes the coordinates in place, so each case starts again from 100, 100.
        double x = 100, y = 100;
        shiftStart(c.gd, x, y);
        EXPECT_EQ(x, c.x) << "gravity " << c.gd.value_or(-1);
        EXPECT_EQ(y, c.y) << "gravity " << c.gd.value_or(-1);
    }
}

}  // namespace
}  // namespace ztr
