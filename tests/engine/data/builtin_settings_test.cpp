// A game room's built-in kinds' settings: defaults, the room's overrides, the player's colours
// as channels and hue pairs, and the older save flags by version and room type.
#include "data/builtin_settings.h"

#include <gtest/gtest.h>

#include <functional>

#include "data/builtin.h"

namespace ztr::data {
namespace {

// Runs prepareBuiltinSettings on small rooms and checks the result in two forms: the typed player
// fields in ply and the merged record of a kind, looked up by name. roomWith and rec build the
// input, a room type plus override records, and the document version is passed beside it. A table
// pairs inputs with check functions; the last test prepares two rooms in turn to show that
// overrides and converted colours stay out of the shared defaults.
RoomRecord roomWith(int type, std::vector<std::pair<std::string, PropertyRecord>> bobj) {
    RoomRecord r;
    r.type = type;
    r.bobj = std::move(bobj);
    return r;
}

PropertyRecord rec(std::initializer_list<std::pair<const char*, PropertyValue>> kv) {
    PropertyRecord r;
    for (const auto& [k, v] : kv) r.set(k, v);
    return r;
}

// ASSERT_TRUE returns from this helper alone when the optional is empty, which keeps the
// dereference below from running; the calling test then goes on to its next check.
void expectTriple(const std::optional<color::Triple>& got, color::Triple want, const char* what) {
    ASSERT_TRUE(got) << what;
    for (size_t c = 0; c < 3; ++c) EXPECT_DOUBLE_EQ((*got)[c], want[c]) << what << " channel " << c;
}

TEST(BuiltinSettings, DefaultsOfAGameRoom) {
    const BuiltinSettings s = prepareBuiltinSettings(roomWith(2, {}), 10);
    const PlayerSettings& p = s.ply;
    EXPECT_EQ(p.jp, 2);
    EXPECT_EQ(p.gd, 270);
    EXPECT_EQ(p.mh, 1);
    EXPECT_EQ(p.og, 250);
    EXPECT_EQ(p.dk, 0);
    EXPECT_EQ(p.hpt, 50);
    EXPECT_EQ(p.fr, 0.5);
    // reset flags 0 1 1 1 0, save flags 1 1 0 0 1
    EXPECT_EQ((std::array<bool, 5>{p.rj, p.rg, p.rh, p.rn, p.rd}), (std::array<bool, 5>{false, true, true, true, false}));
    EXPECT_EQ((std::array<bool, 5>{p.sj, p.sg, p.sm, p.sn, p.sd}), (std::array<bool, 5>{true, true, false, false, true}));
    ASSERT_TRUE(p.dks);
    EXPECT_EQ((*p.dks)[1], 64);
    expectTriple(p.dkc, {1, 0, 0}, "dkc #f00");
    expectTriple(p.ocf, {0, 1, 0}, "ocf #0f0");
    expectTriple(p.hbc, {1, 1, 1}, "hbc #fff");
    EXPECT_FALSE(p.hcH) << "RGB mixing needs no hue pair";
    // The record itself holds the channels, not the text.
    const PropertyValue* dkc = s.record("ply")->find("dkc");
    // The defaults hold dkc as the text "#f00", so a list here shows that the converted channels
    // were written into this room's own record.
    ASSERT_TRUE(dkc && dkc->isList());
    EXPECT_EQ(dkc->list()[0].number(), 1);
    EXPECT_EQ(s.record("dth")->find("hd")->number(), 1);
    EXPECT_EQ(s.record("gov")->find("al")->number(), 0);
    EXPECT_EQ(s.record("gov")->find("txt1")->string(), "Game Over");
    // A name that is no built-in kind gives nullptr, not an empty record, so a caller has to test
    // the pointer before using find.
    EXPECT_EQ(s.record("nope"), nullptr);
}

TEST(BuiltinSettings, OverridesByCase) {
    struct Case {
        const char* name;
        int type;
        double version;
        std::vector<std::pair<std::string, PropertyRecord>> bobj;
        std::function<void(const BuiltinSettings&)> check;
    };
    const Case cases[] = {
        {"a value replaces the default", 2, 10, {{"ply", rec({{"jp", -1.0}, {"gd", 90.0}})}},
         [](const BuiltinSettings& s) {
             EXPECT_EQ(s.ply.jp, -1);
             EXPECT_EQ(s.ply.gd, 90);
         }},
        {"null removes the key", 2, 10, {{"ply", rec({{"mh", PropertyValue()}, {"dkc", PropertyValue()}})}},
         [](const BuiltinSettings& s) {
             // A null override takes the key out of the record: find gives nullptr, not a stored
             // null, and the typed field tests false.
             EXPECT_FALSE(s.ply.mh);
             EXPECT_EQ(s.record("ply")->find("mh"), nullptr);
             EXPECT_FALSE(s.ply.dkc);
             EXPECT_EQ(s.record("ply")->find("dkc"), nullptr);
         }},
        {"a flag turned off and one turned on", 2, 10, {{"ply", rec({{"rg", 0.0}, {"rj", true}})}},
         [](const BuiltinSettings& s) {
             EXPECT_FALSE(s.ply.rg);
             EXPECT_TRUE(s.ply.rj);
         }},
        {"six-digit colours and colour text that is no colour", 2, 10,
         {{"ply", rec({{"hcf", "#336699"}, {"hce", "red"}})}},
         [](const BuiltinSettings& s) {
             // Two hex digits make one channel out of 255: 0x33 is 51 and 51 / 255 = 0.2; in the
             // same way 0x66 gives 0.4 and 0x99 gives 0.6.
             expectTriple(s.ply.hcf, {0.2, 0.4, 0.6}, "hcf #336699");
             // Text that is no colour becomes black, which is a present value, unlike a null
             // override, which leaves the field empty.
             expectTriple(s.ply.hce, {0, 0, 0}, "hce red");
         }},
        {"health bar mixing around the hue, way 1", 2, 10,
         {{"ply", rec({{"hct", 1.0}, {"hcf", "#0f0"}, {"hce", "#f00"}})}},
         [](const BuiltinSettings& s) {
             // hct is 1 here, so the pair that the default settings lack must exist; the assertion
             // guards the dereference on the next line.
             ASSERT_TRUE(s.ply.hcH);
             const auto& [full, empty] = *s.ply.hcH;
             EXPECT_GT(full[1], 0);
             // Way 1 grows the hue from empty to full: the empty hue is lifted above the full one.
             EXPECT_LT(full[0], empty[0]);
             EXPECT_GE(empty[0], 6);
             // Only the health bar asked for a hue mix, so the oxygen bar must still be without a
             // pair.
             EXPECT_FALSE(s.ply.ocH);
             expectTriple(s.ply.hcf, {0, 1, 0}, "RGB form kept");
         }},
        {"oxygen bar around the hue, way 2, against a grey", 2, 10,
         {{"ply", rec({{"oct", 2.0}, {"ocf", "#888"}, {"oce", "#00f"}})}},
         [](const BuiltinSettings& s) {
             ASSERT_TRUE(s.ply.ocH);
             const auto& [full, empty] = *s.ply.ocH;
             // Compared exactly, so a small rounding remainder in the chroma would fail here.
             EXPECT_EQ(full[1], 0) << "grey has no chroma";
             EXPECT_EQ(full[0], empty[0]) << "grey takes the other colour's hue";
         }},
        {"other kinds are merged alike; unknown kinds ignored", 2, 10,
         {{"gov", rec({{"txt1", "Oops"}, {"fts2", PropertyValue()}})}, {"blt", rec({{"q", 3.0}})}, {"zzz", rec({{"a", 1.0}})}},
         [](const BuiltinSettings& s) {
             EXPECT_EQ(s.record("gov")->find("txt1")->string(), "Oops");
             EXPECT_EQ(s.record("gov")->find("fts2"), nullptr);
             EXPECT_EQ(s.record("blt")->find("q")->number(), 3);
         }},
        {"older document, type 4: older save flags removed", 4, 2,
         {{"ply", rec({{"sJump", 1.0}, {"sGravDir", 1.0}, {"sDk", 1.0}, {"jump", 3.0}})}},
         [](const BuiltinSettings& s) {
             // One surviving flag would make this expression true, so all three must be off; the
             // loop below then tells a removed key from one stored as 0.
             EXPECT_FALSE(s.ply.sJump || s.ply.sGravDir || s.ply.sDk);
             for (const char* k : {"sJump", "sGravDir", "sDk"}) EXPECT_EQ(s.record("ply")->find(k), nullptr) << k;
             EXPECT_EQ(s.ply.jump, 3);
         }},
        {"older document, type 3: older save flags kept", 3, 2,
         {{"ply", rec({{"sJump", 1.0}, {"sGravDir", 1.0}, {"sDk", 1.0}})}},
         [](const BuiltinSettings& s) { EXPECT_TRUE(s.ply.sJump && s.ply.sGravDir && s.ply.sDk); }},
        {"version 3, type 4: kept (only older documents lose them)", 4, 3,
         {{"ply", rec({{"sGravDir", 1.0}})}},
         [](const BuiltinSettings& s) { EXPECT_TRUE(s.ply.sGravDir); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(prepareBuiltinSettings(roomWith(c.type, c.bobj), c.version));
    }
}

TEST(BuiltinSettings, RoomsDoNotShareTheirRecords) {
    const BuiltinSettings a = prepareBuiltinSettings(roomWith(2, {{"ply", rec({{"jp", 5.0}})}}), 10);
    const BuiltinSettings b = prepareBuiltinSettings(roomWith(2, {}), 10);
    EXPECT_EQ(a.ply.jp, 5);
    EXPECT_EQ(b.ply.jp, 2);
    // Both rooms are prepared by now, so a write through to the defaults would show here as jp 5,
    // or below as a channel list in place of the colour text.
    EXPECT_EQ(builtinDefaults("ply")->find("jp")->number(), 2) << "the defaults never change";
    EXPECT_EQ(builtinDefaults("ply")->find("dkc")->string(), "#f00");
}

}  // namespace
}  // namespace ztr::data
