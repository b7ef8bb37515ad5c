// Prepared sprites, masks, and the `_s` keys of sprites, backgrounds and pre-rendered texts.
#include "data/sprites.h"

#include <gtest/gtest.h>

#include "data/builtin.h"
#include "data/game.h"
#include "data/roomcode.h"
#include "data/text.h"

using namespace ztr::data;

namespace {

// Builds small game documents from JSON text and checks how sprite records, frame lists and masks
// are prepared, and how sprite, background and text keys are resolved. The first tests call the
// helpers directly on one record or room. The later ones encode room entries into a document, run
// the whole of prepareGame on it and compare the sprite uses and problem lines it gathers. Those
// lists are compared as ordered vectors, so a change in the order of preparation fails the tests
// even when the same keys come out.
GameDocument doc(const std::string& extra, const std::string& rooms = "[]", const std::string& lib = "[]") {
    return GameDocument::parse(R"({"id":1,"N":"t","v":10,"_s":{},"_f":[],"_b":[],"_m":{},"R":)" + rooms +
                               R"(,"_o":)" + lib + (extra.empty() ? "" : "," + extra) + "}");
}

}  // namespace

TEST(Sprites, FrameIdsAndMasks) {
    // A text is a comma list that sets its own length: the count passed here is 1, yet three
    // frames come back. The empty slot becomes kNoPicture instead of being dropped, so later
    // frames keep their index.
    EXPECT_EQ(frameIds(PropertyValue("4,,6"), 1), (std::vector<int32_t>{4, kNoPicture, 6}));
    // A plain number is the first id of a run, so 10 with a count of 3 gives 10, 11, 12.
    EXPECT_EQ(frameIds(PropertyValue(10.0), 3), (std::vector<int32_t>{10, 11, 12}));
    // A leading space is accepted, while text, negative and fractional entries each turn into
    // kNoPicture.
    EXPECT_EQ(frameIds(PropertyValue(" 2,x,-1,1.5"), 1), (std::vector<int32_t>{2, kNoPicture, kNoPicture, kNoPicture}));
    // Each character yields six mask bits, highest first: "A" stands for 36, which is 100100.
    EXPECT_EQ(decodeMask("A"), (std::vector<uint8_t>{1, 0, 0, 1, 0, 0}));
    // The digit 0 gives six clear bits and ")" stands for 63, six set bits, so two characters make
    // twelve entries.
    EXPECT_EQ(decodeMask("0)"), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1}));
    // "z" is 35 (100011), one below "A", and "(" is 62 (111110), one below ")".
    EXPECT_EQ(decodeMask("z("), (std::vector<uint8_t>{1, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 0}));
    EXPECT_EQ(decodeMask("#"), (std::vector<uint8_t>(6, 1)));
}

TEST(Sprites, PreparedSpriteFromRecord) {
    GameDocument g = doc(R"("_s":{
        "a":{"_":5},
        "b":{"_":"1,2","n":2,"w":16,"h":20,"L":2,"T":4,"s":3,"p":"A,0","j":1,"k":2,"i":2,"m":1,"ci":{"0":1},"cw":{"0":8}},
        "c":{"_":7,"W":10,"H":12,"j":3,"cw":{"0":8}}}
    )");
    // The base document has "_s":{} first; a repeated key takes its last value.
    ASSERT_TRUE(g.sprite("a") && g.sprite("b") && g.sprite("c"));
    // With just "_" given, the frame count falls back to 1 and the size to 32, and the box covers
    // the full size.
    PreparedSprite a = prepareSprite(*g.sprite("a"), "a");
    EXPECT_EQ(a.name, "a");
    EXPECT_EQ(a.n, 1);
    EXPECT_EQ(a.w, 32);
    EXPECT_EQ(a.boxW, 32);
    EXPECT_EQ(a.boxH, 32);
    EXPECT_FALSE(a.px);
    EXPECT_FALSE(a.tile);
    EXPECT_EQ(a.frames, (std::vector<int32_t>{5}));

    PreparedSprite b = prepareSprite(*g.sprite("b"), "b");
    EXPECT_EQ(b.boxW, 14);  // w - L
    EXPECT_EQ(b.boxH, 16);
    EXPECT_EQ(b.bL, 2);
    EXPECT_EQ(b.ims, 3);
    EXPECT_TRUE(b.px);
    // The mask text "A,0" is split at the comma, one mask for each of the two frames.
    ASSERT_EQ(b.mask.size(), 2u);
    EXPECT_EQ(b.mask[0], decodeMask("A"));
    EXPECT_EQ(b.j, 0);  // scroll only for single-frame sprites
    EXPECT_TRUE(b.tile);
    EXPECT_TRUE(b.ci && b.cw);

    PreparedSprite c = prepareSprite(*g.sprite("c"), "c");
    // Explicit "W" and "H" set the box directly, where sprite b had its box derived from size and
    // offsets.
    EXPECT_EQ(c.boxW, 10);
    EXPECT_EQ(c.boxH, 12);
    // Sprite c has one frame, so its "j" survives, unlike that of b with two.
    EXPECT_EQ(c.j, 3);
    EXPECT_FALSE(c.cw);  // glyph widths only come with the glyph map
}

TEST(Sprites, KeyResolution) {
    GameDocument g = doc(R"("_t":{"ply":"mine","hero":"H1","coin":"C"})",
                         R"([{"id":2,"type":3,"w":1,"h":1,"obj":"","bg":{"m":0},"bgm":{"i":-2},
                              "col":{"_red":"x|hero","_blue":"hero|coin"}}])");
    const RoomRecord& room = g.R[0];
    EXPECT_EQ(spriteDataKey(g, "ply"), "1oZIHhXVJA");  // built in: _t cannot redefine it
    EXPECT_EQ(spriteDataKey(g, "hero"), "H1");
    // A name found neither among the built-in ones nor in "_t" gives an empty key.
    EXPECT_EQ(spriteDataKey(g, "ghost"), "");
    EXPECT_EQ(spriteKey(g, room, "hero"), "H1_red");  // the first suffix in map order
    // "coin" is listed under "_blue" alone, so its data key C takes that suffix.
    EXPECT_EQ(spriteKey(g, room, "coin"), "C_blue");
    EXPECT_EQ(spriteKey(g, room, "ghost"), "");
    // In "name:key" form the part after the colon replaces the data key, but the suffix is still
    // looked up by the name before it: coin gives "_blue", hence Other_blue and not C_blue.
    EXPECT_EQ(roomSpriteEntryKey(g, room, "coin:Other"), "Other_blue");
    EXPECT_EQ(roomSpriteEntryKey(g, room, "hero"), "H1_red");
    EXPECT_EQ(spriteBaseName("ply_r"), "ply");
    // A trailing underscore plus one character is cut off; the bare "_x" below stays whole, since
    // cutting it would leave nothing.
    EXPECT_EQ(spriteBaseName("tree_x"), "tree");
    EXPECT_EQ(spriteBaseName("ab"), "ab");
    EXPECT_EQ(spriteBaseName("_x"), "_x");
    BackgroundRecord bg;
    // Without an id a fixed key is returned; once an id is set, the key is the id followed by g.
    EXPECT_EQ(backgroundKey(bg), "J1F8YKKNuJ");
    bg.id = "sky";
    bg.g = "_n";
    EXPECT_EQ(backgroundKey(bg), "sky_n");
}

TEST(Sprites, TextKeysFollowPreparationOrder) {
    // Library: a kind-42 text (style A) and a kind-64 display. Room 0 (type 0) holds an instance
    // with style A (shared) and one overriding txt (new style); rooms 1 and 2 share a banner of
    // their own, rooms 3 to 5 show the built-in one.
    std::vector<RoomEntry> room0 = {{0, 0, 0, 0, {}}, {0, 0, 0, 0, {{"txt", PropertyValue("Bye")}}}, {0, 1, 0, 0, {}}};
    std::string code = utf16ToUtf8(encodeRoom(room0));
    std::string obj;
    // appendJsonString also writes the surrounding quotes, which is why the JSON below joins obj
    // in without any.
    appendJsonString(obj, utf8ToUtf16(code));
    GameDocument g = doc(
        "", R"([{"id":2,"type":0,"w":1,"h":1,"obj":)" + obj + R"(,"bg":{"m":3,"g":"000"},"bgm":{"i":-2}},
                {"id":3,"type":3,"w":1,"h":1,"obj":"","bg":{"m":3,"g":"000"},"bgm":{"i":-2},"bobj":{"gov":{"txt1":"Oops"}}},
                {"id":4,"type":2,"w":1,"h":1,"obj":"","bg":{"m":3,"g":"000"},"bgm":{"i":-2},"bobj":{"gov":{"txt1":"Oops"}}},
                {"id":5,"type":3,"w":1,"h":1,"obj":"","bg":{"m":3,"g":"000"},"bgm":{"i":-2}},
                {"id":6,"type":2,"w":1,"h":1,"obj":"","bg":{"m":3,"g":"000"},"bgm":{"i":-2},"bobj":{"ply":{"hp":3}}},
                {"id":7,"type":3,"w":1,"h":1,"obj":"","bg":{"m":3,"g":"000"},"bgm":{"i":-2},"bobj":{"gov":{}}}])",
        R"([{"ind":42,"add":{"txt":"Hi","w":64,"h":16,"ftc":"#fff"}},{"ind":64,"add":{"ftf":1}}])");
    std::vector<std::string> problems;
    // The document is moved in, so g must not be read after this call; the results are read from
    // p.
    PreparedGame p = prepareGame(std::move(g), &problems);
    // One text key per library entry, in library order.
    EXPECT_EQ(p.libraryText, (std::vector<std::string>{"txt0", "txt1"}));
    std::vector<std::string> textUses;
    for (const auto& u : p.sprites)
        if (u.key.rfind("txt", 0) == 0) textUses.push_back(u.key + " " + u.where());
    // The library is walked first, then the rooms in order, and a style gets the next number when
    // first met. "Bye" therefore becomes txt2, the "Oops" banner txt3 for both its rooms, and the
    // unchanged banner txt4. Room 0, of type 0, lists no game-over text.
    EXPECT_EQ(textUses, (std::vector<std::string>{"txt0 _o[0] text", "txt1 _o[1] text", "txt0 R[0] instance 0 text",
                                                  "txt2 R[0] instance 1 text", "txt1 R[0] instance 2 text",
                                                  "txt3 R[1] game-over text", "txt3 R[2] game-over text",
                                                  // the built-in banner: kept, or changed by nothing
                                                  "txt4 R[3] game-over text", "txt4 R[4] game-over text",
                                                  "txt4 R[5] game-over text"}));
    // Counts distinct styles, txt0 to txt4, not the ten uses above.
    EXPECT_EQ(p.textCount, 5);
    // Nothing in _s: every needed key is a problem line naming its user.
    EXPECT_FALSE(problems.empty());
    EXPECT_EQ(problems[0], "_o[0] text: no sprite record \"txt0\" in _s");
}

TEST(Sprites, GameOverTextMergesRoomOverrides) {
    RoomRecord room;
    // A room without a "gov" override gets the built-in record unchanged.
    EXPECT_EQ(mergedGameOverText(room), builtinGameOverText());
    PropertyRecord o;
    o.set("txt1", "Oops");
    o.set("fts2", PropertyValue());  // null removes the key
    room.bobj.emplace_back("gov", o);
    PropertyRecord gov = mergedGameOverText(room);
    EXPECT_EQ(gov.find("txt1")->string(), "Oops");
    EXPECT_EQ(gov.find("fts2"), nullptr);
    // The style is derived from the merged values, so an override leads to a different style and
    // thus to a text of its own.
    EXPECT_NE(TextKeys::gameOverStyle(gov), TextKeys::gameOverStyle(builtinGameOverText()));
}

TEST(Sprites, EntrySpritesAreListedOncePerRoom) {
    // Entries 0 and 1 share the sprite "crate"; entry 2 has "moss". Room 1 recolours "crate" ("_r").
    std::vector<RoomEntry> room0 = {{0, 0, 0, 0, {}}, {0, 1, 0, 0, {}}, {0, 2, 0, 0, {}}, {0, 0, 0, 0, {}}};
    std::vector<RoomEntry> room1 = {{0, 1, 0, 0, {}}, {0, 0, 0, 0, {}}};
    // Turns room entries into a quoted JSON string, ready to stand as the value of "obj".
    auto obj = [](std::vector<RoomEntry> entries) {
        std::string out;
        appendJsonString(out, encodeRoom(std::move(entries)));
        return out;
    };
    GameDocument g = doc(R"("_t":{"crate":"B","moss":"S"})", R"([{"id":2,"type":0,"w":1,"h":1,"obj":)" + obj(room0) + R"(,"bg":{"m":3,"g":"000"},"bgm":{"i":-2}},
                {"id":3,"type":0,"w":1,"h":1,"obj":)" + obj(room1) + R"(,"bg":{"m":3,"g":"000"},"bgm":{"i":-2},"col":{"_r":"crate"}}])",
                         R"([{"ind":1,"spr":"crate"},{"ind":1,"spr":"crate"},{"ind":1,"spr":"moss"}])");
    std::vector<std::string> problems;
    PreparedGame p = prepareGame(std::move(g), &problems);
    std::vector<std::string> uses;
    // Keeps the uses that come from room instances, leaving out those of the library and other
    // users.
    for (const auto& u : p.sprites)
        if (u.where().find("instance") != std::string::npos) uses.push_back(u.key + " " + u.where());
    // A repeated sprite is reported at its first instance: in room 0, instances 1 and 3 resolve to
    // B again and add nothing. The list starts afresh for room 1, where the suffix makes the key
    // B_r.
    EXPECT_EQ(uses, (std::vector<std::string>{"B R[0] instance 0", "S R[0] instance 2", "B_r R[1] instance 0"}));
    std::vector<std::string> lines;
    for (const auto& l : problems)
        if (l.find("instance") != std::string::npos) lines.push_back(l);
    // Problem lines follow the same rule, one per missing key and room, so a sprite placed many
    // times does not flood the list.
    EXPECT_EQ(lines, (std::vector<std::string>{"R[0] instance 0: no sprite record \"B\" in _s",
                                               "R[0] instance 2: no sprite record \"S\" in _s",
                                               "R[1] instance 0: no sprite record \"B_r\" in _s"}));
}
