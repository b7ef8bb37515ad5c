// The engine's share of the loading count: each resource counted once, with the page asked to
// load what only it can load, and the total matching the counts.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/port/recording_port.h"
#include "runtime/resource_load.h"

namespace ztr {
namespace {

using test::RecordingPort;

// How many calls start with `prefix`.
size_t calls(const RecordingPort& p, const std::string& prefix) {
    return size_t(std::count_if(p.calls.begin(), p.calls.end(),
                                [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
}

const char* kGame = R"({
  "id": "g", "N": "G", "v": 10,
  "_s": {"blk": {"_": 1}, "hills": {"_": "4,,6", "w": 64}},
  "_t": {"block": "blk"}, "_f": [],
  "_b": [{"i": 1, "d": "a.ogg"}, {"i": 2, "d": "b.ogg"}, {"i": 3, "d": "a.ogg"}],
  "_m": {"jp": "jump.wav", "dth": "death.wav", "zz": "other.wav"},
  "_o": [{"ind": 4, "spr": "block"}],
  "R": [
    {"id": 0, "type": 0, "w": 800, "h": 608, "obj": "", "bgm": {}, "bg": {"m": 4, "g": "30:ff0000 1,00ff00 0"}},
    {"id": 1, "type": 0, "w": 800, "h": 608, "obj": "", "bgm": {}, "bg": {"m": 0, "id": "hills"}},
    {"id": 2, "type": 0, "w": 800, "h": 608, "obj": "", "bgm": {}, "bg": {"m": 3, "g": "123456"}}
  ]
})";

TEST(ResourceLoad, CountsEveryResourceOnceAndTellsThePageTheTotal) {
    RecordingPort port;
    ResourceLoad load(port);
    load.begin();
    auto game = data::prepareGame(data::GameDocument::parse(kGame));
    countGameResources(game, load, "asset/data%5C");
    // a sprite key the walk already met, the repeated music file and a font counted once each
    load.sprite("hills", true);
    load.font(2);
    load.font(2);
    load.font(0);
    int total = load.finish();

    EXPECT_EQ(calls(port, "resetLoading"), 1u);
    EXPECT_EQ(port.calls.front(), "resetLoading");
    EXPECT_EQ(port.calls.back(), "setResourceTotal " + std::to_string(total));
    // hills (the picture background), 2 gradients, 2 music files, 2 player sounds, 1 font
    EXPECT_EQ(total, 8);
    EXPECT_EQ(calls(port, "countResource 10 20"), 1u);
    EXPECT_EQ(calls(port, "countResource 2 10"), 2u);
    EXPECT_EQ(calls(port, "loadBackground 4 30:ff0000 1,00ff00 0"), 1u);
    EXPECT_EQ(calls(port, "loadBackground 3 123456"), 1u);
    EXPECT_EQ(calls(port, "loadSound jp jump.wav"), 1u);
    EXPECT_EQ(calls(port, "loadSound dth death.wav"), 1u);
    EXPECT_EQ(calls(port, "loadSound"), 2u);  // st and wj have no file; zz is not a player sound
    EXPECT_EQ(calls(port, "loadFont 2"), 1u);
    EXPECT_EQ(calls(port, "loadFont"), 1u);
    EXPECT_EQ(calls(port, "resourceFailed"), 0u);
    // every count the page will make is in the total
    size_t pageCounts = calls(port, "countResource") + calls(port, "loadBackground") + calls(port, "loadSound") +
                        calls(port, "loadFont");
    EXPECT_EQ(pageCounts, size_t(total));
    ASSERT_NE(load.musicAddress("a.ogg"), nullptr);
    EXPECT_EQ(*load.musicAddress("a.ogg"), "asset/data%5Cmusic%5Ca.ogg");
    EXPECT_EQ(load.musicAddress("c.ogg"), nullptr);
}

TEST(ResourceLoad, SecondPreparationReusesSoundsAndMusicButCountsSpritesAgain) {
    RecordingPort port;
    ResourceLoad load(port);
    auto game = data::prepareGame(data::GameDocument::parse(kGame));
    load.begin();
    countGameResources(game, load, "u/");
    load.finish();
    port.calls.clear();
    load.begin();
    countGameResources(game, load, "u/");
    EXPECT_EQ(load.finish(), 3);  // the picture background and two gradients
    EXPECT_EQ(calls(port, "loadSound"), 0u);
    EXPECT_EQ(calls(port, "countResource 2 10"), 0u);
    EXPECT_EQ(calls(port, "countResource 10 20"), 1u);
}

// Fonts come from the font entries (6.09) of `css` style lists: library entries and the built-in
// settings of game rooms; a title room's settings are never prepared.
TEST(ResourceLoad, CountsEachFontOfTheStyleListsOnce) {
    const char* game = R"({
      "id": "g", "N": "G", "v": 10, "_f": ["0-A-1", "1-B-2", "2-C-1"], "_b": [], "_m": {},
      "_s": {"1oZIHhXVJA": {"_": 1, "i": 0, "n": 16}, "ah1R8UkWDi": {"_": 17}, "txt0": {"_": 18}},
      "_o": [{"ind": 63, "add": {"css": [[6.1, 3, 0], [6.09, 2, 16, 1], [6.09, 0, 12, 0]]}},
             {"ind": 63, "add": {"css": [[6.09, 2, 20, 0], [6.09, 1.5, 9, 0], "x", [6.09]]}}],
      "R": [
        {"id": 10, "type": 0, "w": 800, "h": 608, "obj": "", "bgm": {}, "bg": {"m": 3, "g": "000"},
         "bobj": {"bui": {"css": [[6.09, 3, 16, 0]]}}},
        {"id": 11, "type": 2, "w": 800, "h": 608, "obj": "", "bgm": {}, "bg": {"m": 3, "g": "000"}, "x": 0, "y": 0,
         "bobj": {"bui": {"css": [[6.12, 0, "#000", 12], [6.09, 1, 16, 0]]}}}
      ]
    })";
    RecordingPort port;
    ResourceLoad load(port);
    load.begin();
    countGameResources(data::prepareGame(data::GameDocument::parse(game)), load, "u/");
    load.font(1);  // a script naming a font the style lists already counted
    EXPECT_EQ(load.finish(), 7);  // ply, blt, game-over text, two colour backgrounds, fonts 2 and 1
    EXPECT_EQ(calls(port, "loadFont"), 2u);
    EXPECT_EQ(calls(port, "loadFont 2"), 1u);
    EXPECT_EQ(calls(port, "loadFont 1"), 1u);
    // the next preparation asks again; the page counts a family it has at once
    port.calls.clear();
    load.begin();
    countGameResources(data::prepareGame(data::GameDocument::parse(game)), load, "u/");
    EXPECT_EQ(calls(port, "loadFont"), 2u);
}

TEST(ResourceLoad, MissingSpriteRecordFailsAndKeepsTheTotalOutOfReach) {
    RecordingPort port;
    ResourceLoad load(port);
    load.begin();
    load.sprite("blk", true);
    load.sprite("gone", false);
    load.sprite("gone", false);
    EXPECT_EQ(load.finish(), 2);
    EXPECT_EQ(calls(port, "countResource"), 1u);
    ASSERT_EQ(calls(port, "resourceFailed"), 1u);
    EXPECT_NE(std::find(port.calls.begin(), port.calls.end(), "resourceFailed no sprite record \"gone\""), port.calls.end());
}

}  // namespace
}  // namespace ztr
