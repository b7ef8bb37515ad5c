// `ztr pack` over a small source folder made here with known pictures: every coordinate-table
// entry addresses exactly the source frame's pixels, rooms read back through the engine's
// decoder, texts get their keys in preparation order, and broken sources give one clear line
// while the previous output stays as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <rapidjson/document.h>

#include "data/document.h"
#include "data/roomcode.h"
#include "data/text.h"
#include "image.h"
#include "pack.h"

namespace fs = std::filesystem;
using ztr::tool::Image;

namespace {

// Creates the parent folders first. The temporary stream closes at the end of its statement, so
// the file is complete when this returns; binary mode keeps the bytes as given.
void writeFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// Returns the raw bytes. A file that cannot be opened gives an empty string and no test failure.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A picture whose every pixel is distinct: (x, y, seed, alpha), so a wrong coordinate shows.
Image pattern(int w, int h, uint8_t seed) {
    Image img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = img.at(x, y);
            // The third byte carries the seed, so pixels taken from another sprite at the same
            // position also show. Alpha starts at 255, and the fixture then sets it to 0 wherever
            // a picture needs a hole.
            p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = seed, p[3] = 255;
        }
    return img;
}

// The ASSERT ends only this helper; the fixture's constructor carries on after a failed write.
void writePic(const fs::path& p, const Image& img) {
    fs::create_directories(p.parent_path());
    ASSERT_EQ(ztr::tool::writePng(p.string(), img), "");
}

// The order under "objects" gives the library indexes the tests rely on: start 0, box 1, mark 2,
// label 3, shot 4. Moving an entry changes the expected cid values, the _o positions and the "7:4"
// in _i. The trailing commas are there on purpose, as sources may have them.
const char* kGame = R"({
  "id": "t", "N": "Test", "v": 10,
  "_m": {"jp": "j.wav"},
  "_b": [{"i": 1, "d": "m.wav"}],
  // comments are allowed in sources
  "objects": {
    "start": {"ind": 0},
    "box":   {"ind": 4, "spr": "box", "add": {"cm": 2, "a": 1, "b": 2}},
    "mark":  {"ind": 8, "spr": "strip", "layer": 6},
    "label": {"ind": 42, "add": {"txt": "Hi", "w": 64, "h": 20}},
    "shot":  {"ind": 8, "spr": "blt", "oid": 7},
  }
})";

// Holds one placement of each kind: a fractional and a negative coordinate, a box that changes,
// adds and deletes properties, and a label with its own text. In the map row "@.#" the columns are
// 32 wide, so the start lands at x 0, the dot places nothing and the second box lands at x 64, all
// at y 544.
const char* kRoom = R"({
  "id": 5, "type": 2, "w": 800, "h": 608,
  "instances": [
    {"o": "mark", "x": 12.5, "y": -3},
    {"o": "box", "x": 64, "y": 96, "set": {"a": "x", "c": [1, 2]}, "del": ["b"]},
    {"o": "label", "x": 0, "y": 0, "set": {"txt": "Yo"}}
  ],
  "map": {"cell": 32, "y": 544, "legend": {"#": "box", "@": "start"}, "rows": ["@.#"]}
})";

// A complete source folder under a fresh temporary directory, removed again by the destructor. The
// source pictures stay in memory so that tests can compare the packed atlas with them.
struct Fixture {
    fs::path dir;
    fs::path src, out;
    Image box, strip, grid, blt, wave, ply;

    Fixture() {
        char tmpl[] = "/tmp/ztr-pack-test-XXXXXX";
        dir = mkdtemp(tmpl);
        src = dir / "src";
        // The output sits one level down, in a parent of its own, so a test can list that parent
        // and see anything left beside "data".
        out = dir / "out" / "data";
        writeFile(src / "game.json", kGame);
        writeFile(src / "rooms" / "00-a.json", kRoom);
        writeFile(src / "sound" / "j.wav", "RIFF");
        writeFile(src / "music" / "m.wav", "RIFF");
        // box: 3x2 with the mask pattern 101 / 011
        box = pattern(3, 2, 1);
        // Clearing alpha at (1, 0) and (0, 1) is what makes the mask rows 101 and 011.
        box.at(1, 0)[3] = 0, box.at(0, 1)[3] = 0;
        writePic(src / "sprites" / "box.png", box);
        writeFile(src / "sprites" / "box.json", R"({"mask": true})");
        // strip: three 4x4 frames, the middle one empty
        strip = pattern(12, 4, 2);
        // Clears columns 4 to 7, exactly the second 4x4 frame, so that frame 1 has no visible
        // pixel.
        for (int y = 0; y < 4; ++y)
            for (int x = 4; x < 8; ++x) strip.at(x, y)[3] = 0;
        writePic(src / "sprites" / "strip.png", strip);
        writeFile(src / "sprites" / "strip.json", R"({"w": 4, "h": 4, "s": 3})");
        // grid: 2x2 cells of 5x3, three frames used
        grid = pattern(10, 6, 3);
        writePic(src / "sprites" / "grid.png", grid);
        // The sheet has four cells, but n stops at three, so the last cell must not become a
        // frame.
        writeFile(src / "sprites" / "grid.json", R"({"w": 5, "h": 3, "n": 3, "x": 2})");
        blt = pattern(2, 2, 4);
        writePic(src / "sprites" / "blt.png", blt);
        // wave: one frame with texture scroll, stored as 2x2 copies
        wave = pattern(4, 2, 5);
        writePic(src / "sprites" / "wave.png", wave);
        writeFile(src / "sprites" / "wave.json", R"({"j": 1})");
        // 512x32 makes the 16 frames of 32x32 that the packer demands of the player sheet.
        ply = pattern(512, 32, 6);
        writePic(src / "sprites" / "ply.png", ply);
        writeFile(src / "sprites" / "ply.json", R"({"i": 0, "w": 32, "h": 32, "x": 17, "y": 23})");
    }
    ~Fixture() { fs::remove_all(dir); }
};

// The output folder read back without the packer's own structures: the game as JSON, the atlas as
// an image and the coordinate table as 16-bit numbers, four to an entry (x, y, width, height).
struct Packed {
    rapidjson::Document game;
    Image texture;
    std::vector<uint16_t> uv;

    explicit Packed(const fs::path& out) {
        std::string text = readFile(out / "game");
        game.Parse<rapidjson::kParseFullPrecisionFlag>(text.c_str());
        EXPECT_FALSE(game.HasParseError());
        EXPECT_EQ(ztr::tool::readPng((out / "texture").string(), texture), "");
        std::string bytes = readFile(out / "uv");
        // Values are stored low byte first: 2C 01 reads as 0x2C + 0x01 * 256 = 300. The casts to
        // uint8_t matter because a plain char of 0x80 or more may be negative and would spill sign
        // bits into the result.
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            uv.push_back(uint16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8));
    }
    // The key must exist, as RapidJSON asserts on a missing member; use HasMember first where that
    // is in doubt.
    const rapidjson::Value& sprite(const char* key) { return game["_s"][key]; }
};

// Frame ids of a record: a number (consecutive frames) or a comma list with empty items.
std::vector<int> frameIds(const rapidjson::Value& rec) {
    // A record without "n" has a single frame.
    int n = rec.HasMember("n") ? rec["n"].GetInt() : 1;
    std::vector<int> ids;
    if (rec["_"].IsNumber()) {
        // The number is the first entry and the rest follow it: 5 with n 3 gives 5, 6, 7.
        for (int k = 0; k < n; ++k) ids.push_back(rec["_"].GetInt() + k);
        return ids;
    }
    // An empty item becomes -1, the mark for a frame without a picture: "1,,2" gives 1, -1, 2.
    std::string list = rec["_"].GetString();
    std::stringstream s(list);
    std::string item;
    while (std::getline(s, item, ',')) ids.push_back(item.empty() ? -1 : std::stoi(item));
    // getline yields nothing after a final comma, so "4," would lose its empty last frame without
    // this line.
    if (!list.empty() && list.back() == ',') ids.push_back(-1);
    return ids;
}

// The atlas rectangle of entry id holds exactly the w x h pixels of src at (sx, sy).
void expectPixels(const Packed& p, int id, const Image& src, int sx, int sy, int w, int h) {
    // Makes sure all four numbers of the entry exist before they are read: entry 2 uses indexes 8
    // to 11, so the table needs at least 12 values.
    ASSERT_LT(size_t(id) * 4 + 3, p.uv.size());
    int x = p.uv[id * 4], y = p.uv[id * 4 + 1];
    // The size is settled before the pixels, so a wrong size is reported as such and not as a
    // pixel mismatch. A failed ASSERT leaves this helper only, and the caller goes on to the next
    // frame.
    ASSERT_EQ(p.uv[id * 4 + 2], w);
    ASSERT_EQ(p.uv[id * 4 + 3], h);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(p.texture.at(x + i, y + j)[c], src.at(sx + i, sy + j)[c]) << "entry " << id << " pixel " << i << "," << j;
}

}  // namespace

// Cuts each source sheet into frames the way the engine numbers them, left to right and then down,
// and compares every frame with the atlas area its entry names.
TEST(Pack, EveryFrameAddressesItsOwnPixels) {
    Fixture f;
    ASSERT_EQ(ztr::tool::packGame(f.src.string(), f.out.string()), "");
    Packed p(f.out);
    struct Case {
        const char* key;
        const Image* img;
        int fw, fh;
        std::vector<int> empty;  // frames without a picture
    };
    std::vector<Case> cases = {
        {"box", &f.box, 3, 2, {}},
        {"strip", &f.strip, 4, 4, {1}},
        {"grid", &f.grid, 5, 3, {}},
        {"ah1R8UkWDi", &f.blt, 2, 2, {}},   // built-in id "blt" is stored under its key
        {"1oZIHhXVJA", &f.ply, 32, 32, {}}, // and so is the player sheet "ply"
        {"wave", &f.wave, 4, 2, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_TRUE(p.game["_s"].HasMember(c.key));
        const auto& rec = p.sprite(c.key);
        EXPECT_EQ(rec["w"].GetInt(), c.fw);
        EXPECT_EQ(rec["h"].GetInt(), c.fh);
        auto ids = frameIds(rec);
        // Frames per row of the source sheet. For the grid this is 10 / 5 = 2, so frame 2 is
        // column 0, row 1, and its pixels start at (0, 3).
        int cols = c.img->w / c.fw;
        for (size_t k = 0; k < ids.size(); ++k) {
            bool empty = std::find(c.empty.begin(), c.empty.end(), int(k)) != c.empty.end();
            EXPECT_EQ(ids[k] < 0, empty) << "frame " << k;
            // An empty frame has no table entry to compare; -1 must not reach the index
            // arithmetic.
            if (ids[k] < 0) continue;
            EXPECT_GT(ids[k], 0) << "entry 0 is kept blank";
            expectPixels(p, ids[k], *c.img, int(k % cols) * c.fw, int(k / cols) * c.fh, c.fw, c.fh);
        }
    }
    EXPECT_TRUE(p.sprite("strip")["_"].IsString()) << "an empty frame needs the list form";
    // The loop above only visits the ids it finds, so the frame count needs its own check.
    EXPECT_EQ(frameIds(p.sprite("grid")).size(), 3u);
    EXPECT_EQ(p.sprite("grid")["x"].GetInt(), 2);
    EXPECT_EQ(p.sprite("strip")["s"].GetInt(), 3);

    // A scrolled sprite's picture repeats to its right and below, for the scroll windows.
    int w0 = p.sprite("wave")["_"].GetInt();
    int x0 = p.uv[w0 * 4], y0 = p.uv[w0 * 4 + 1];
    // Reads 8x4 pixels, twice the 4x2 frame each way. The remainders fold every position back into
    // the source: atlas offset (5, 3) must equal source pixel (1, 1).
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 8; ++i)
            ASSERT_EQ(std::memcmp(p.texture.at(x0 + i, y0 + j), f.wave.at(i % 4, j % 2), 4), 0) << i << "," << j;

    // No two entries share a pixel.
    size_t n = p.uv.size() / 4;
    for (size_t a = 0; a < n; ++a)
        for (size_t b = a + 1; b < n; ++b) {
            auto* A = &p.uv[a * 4];
            auto* B = &p.uv[b * 4];
            // The 16-bit values are widened to int before the additions, so a sum cannot wrap
            // round.
            bool overlap = A[0] < B[0] + B[2] && B[0] < A[0] + A[2] && A[1] < B[1] + B[3] && B[1] < A[1] + A[3];
            bool tiledNeighbour = int(a) == w0 || int(b) == w0;
            EXPECT_TRUE(!overlap || tiledNeighbour) << "entries " << a << " and " << b;
        }
}

TEST(Pack, RecordsMasksSpriteMapsAndFiles) {
    Fixture f;
    ASSERT_EQ(ztr::tool::packGame(f.src.string(), f.out.string()), "");
    Packed p(f.out);
    // 101 / 011 -> bits 101011 = 43 -> "H"
    EXPECT_STREQ(p.sprite("box")["p"].GetString(), "H");
    const auto& t = p.game["_t"];
    EXPECT_STREQ(t["box"].GetString(), "box");
    EXPECT_FALSE(t.HasMember("blt")) << "built-in ids resolve without _t";
    // Object id 7 belongs to "shot", the fifth library entry, which has index 4.
    EXPECT_STREQ(p.game["_i"].GetString(), "7:4");
    EXPECT_EQ(readFile(f.out / "sound" / "j.wav"), "RIFF");
    EXPECT_EQ(readFile(f.out / "music" / "m.wav"), "RIFF");
    const auto& room = p.game["R"][0];
    std::vector<std::string> spr;
    for (auto& s : room["spr"].GetArray()) spr.push_back(s.GetString());
    // The box is placed twice but listed once, and "strip" comes second although its instance
    // stands first in the source.
    EXPECT_EQ(spr, (std::vector<std::string>{"box", "strip"}));
    // The box names no layer and gets 4; the mark below asks for 6.
    EXPECT_EQ(p.game["_o"][1]["add"]["dep"].GetInt(), 4) << "default layer";
    EXPECT_EQ(p.game["_o"][2]["add"]["dep"].GetInt(), 6) << "entry layer";
}

TEST(Pack, RoomsReadBackThroughTheDecoder) {
    Fixture f;
    // -60.25 is written as one unit in the surrogate range, escaped in the JSON text: the
    // engine's own document parser must read it back unit for unit.
    writeFile(f.src / "rooms" / "01-b.json",
              R"({"id": 6, "type": 0, "w": 800, "h": 608, "instances": [{"o": "mark", "x": -60.25, "y": 7}]})");
    ASSERT_EQ(ztr::tool::packGame(f.src.string(), f.out.string()), "");
    std::vector<ztr::data::PropertyRecord> lib(5);
    lib[1].set("a", 1.0), lib[1].set("b", 2.0);
    auto doc = ztr::data::GameDocument::parse(readFile(f.out / "game"));
    const std::string& code = doc.R[0].obj;
    // The decoder asks for an entry's library values through this callback. The sign is tested
    // before the cast, as a negative cid would turn into a huge size_t; an index outside the
    // library gives null.
    auto insts = ztr::data::decodeRoom(code, u"", [&](int cid) -> const ztr::data::PropertyRecord* {
        return cid >= 0 && size_t(cid) < lib.size() ? &lib[cid] : nullptr;
    });
    // The mark comes first in the source but last here, since layer 6 follows layer 4. The two
    // boxes share layer and entry, so the listed one at (64, 96) stays ahead of the map's at (64,
    // 544).
    struct Want {
        int layer, cid;
        double x, y;
    };
    // Layer order, then library order within a layer, then source order.
    std::vector<Want> want = {{4, 0, 0, 544}, {4, 1, 64, 96}, {4, 1, 64, 544}, {4, 3, 0, 0}, {6, 2, 12.5, -3}};
    // Must stop the test on a mismatch, because the loop and the checks after it index both lists.
    ASSERT_EQ(insts.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(insts[i].layer, want[i].layer);
        EXPECT_EQ(insts[i].cid, want[i].cid);
        EXPECT_EQ(insts[i].x, want[i].x);
        EXPECT_EQ(insts[i].y, want[i].y);
    }
    // This is the box at (64, 96): "set" turned a from 1 into "x" and added the list c, and "del"
    // removed b, which must not come back from the library.
    const auto& add = insts[1].add;
    EXPECT_EQ(add.find("a")->string(), "x");
    EXPECT_EQ(add.find("b"), nullptr);
    ASSERT_TRUE(add.find("c")->isList());
    EXPECT_EQ(add.find("c")->list().size(), 2u);
    EXPECT_EQ(insts[2].add.find("b")->number(), 2) << "no overrides: the library's values";

    // 01-b.json sorts after 00-a.json, so its room is R[1].
    auto second = ztr::data::decodeRoom(doc.R[1].obj, u"", [&](int cid) -> const ztr::data::PropertyRecord* {
        return cid >= 0 && size_t(cid) < lib.size() ? &lib[cid] : nullptr;
    });
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].x, -60.25);
    EXPECT_EQ(second[0].y, 7);
}

TEST(Pack, TextsTakeKeysInPreparationOrder) {
    Fixture f;
    ASSERT_EQ(ztr::tool::packGame(f.src.string(), f.out.string()), "");
    Packed p(f.out);
    // txt0: the library's label; txt1: the room's overridden label; txt2: the game-over banner.
    EXPECT_EQ(p.sprite("txt0")["w"].GetInt(), 64);
    EXPECT_EQ(p.sprite("txt0")["h"].GetInt(), 20);
    EXPECT_EQ(p.sprite("txt1")["w"].GetInt(), 64);
    const auto& gov = p.sprite("txt2");
    EXPECT_GT(gov["w"].GetInt(), 300) << "the banner's 80-pixel first line";
    // The banner's origin is its centre, with odd sizes rounded down.
    EXPECT_EQ(gov["x"].GetInt(), gov["w"].GetInt() / 2);
    EXPECT_EQ(gov["y"].GetInt(), gov["h"].GetInt() / 2);
    // Three texts make three keys; a fourth would mean that one of them was prepared twice.
    EXPECT_FALSE(p.game["_s"].HasMember("txt3"));
    // The texts differ, so their pictures do too.
    Image a, b;
    int i0 = p.sprite("txt0")["_"].GetInt(), i1 = p.sprite("txt1")["_"].GetInt();
    bool differ = false;
    // Both loops stop at the first difference. Without that test a later equal pixel would set
    // differ back to false.
    for (int y = 0; y < 20 && !differ; ++y)
        for (int x = 0; x < 64 && !differ; ++x)
            differ = std::memcmp(p.texture.at(p.uv[i0 * 4] + x, p.uv[i0 * 4 + 1] + y),
                                 p.texture.at(p.uv[i1 * 4] + x, p.uv[i1 * 4 + 1] + y), 4) != 0;
    EXPECT_TRUE(differ);
}

// An output path is refused when it holds foreign files, is the source folder or contains it. The
// checks after the loop confirm that the refusals came before anything was deleted.
TEST(Pack, NeverReplacesAFolderThatIsNotAGameFolder) {
    Fixture f;
    struct Case {
        const char* name;
        fs::path out;
        const char* message;
    };
    writeFile(f.dir / "docs" / "notes.txt", "mine");
    std::vector<Case> cases = {
        {"a folder with other files", f.dir / "docs", "holds notes.txt"},
        {"the sources themselves", f.src, "would replace the source folder"},
        {"a folder holding the sources", f.dir, "would replace the source folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(ztr::tool::packGame(f.src.string(), c.out.string()).find(c.message), std::string::npos);
    }
    EXPECT_EQ(readFile(f.dir / "docs" / "notes.txt"), "mine");
    EXPECT_TRUE(fs::exists(f.src / "game.json"));
}

TEST(Pack, BrokenSourcesGiveOneLineAndKeepThePreviousOutput) {
    struct Case {
        const char* name;
        std::function<void(Fixture&)> breakIt;
        const char* message;
    };
    // Builds a step that replaces the first match of `from` in one source file. Everything is
    // captured by value, because the step runs long after this call has returned. The ASSERT
    // catches a pattern that no longer occurs in the fixture, which would otherwise leave the
    // sources unbroken.
    auto edit = [](const char* file, std::string from, std::string to) {
        return [=](Fixture& f) {
            std::string text = readFile(f.src / file);
            size_t at = text.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            writeFile(f.src / file, text.replace(at, from.size(), to));
        };
    };
    std::vector<Case> cases = {
        {"bad JSON", [](Fixture& f) { writeFile(f.src / "game.json", "{\n  \"id\": }"); }, "game.json:2:9: bad JSON"},
        {"no game.json", [](Fixture& f) { fs::remove(f.src / "game.json"); }, "game.json: missing"},
        {"missing sprite", edit("game.json", "\"spr\": \"box\"", "\"spr\": \"boxx\""), "unknown sprite \"boxx\""},
        {"unknown library entry", edit("rooms/00-a.json", "\"o\": \"mark\"", "\"o\": \"ghost\""), "unknown library entry \"ghost\""},
        {"character not in legend", edit("rooms/00-a.json", "\"@.#\"", "\"@.%\""), "character '%' is not in the legend"},
        {"frames do not divide", edit("sprites/grid.json", "\"w\": 5", "\"w\": 4"), "not a whole number of 4x3 frames"},
        {"missing sound", [](Fixture& f) { fs::remove(f.src / "sound" / "j.wav"); }, "sound file sound/j.wav is missing"},
        {"file outside its folder", edit("game.json", "\"j.wav\"", "\"../game.json\""), "must be a plain name inside sound/"},
        {"missing music", [](Fixture& f) { fs::remove(f.src / "music" / "m.wav"); }, "music file music/m.wav is missing"},
        {"reserved room id", edit("rooms/00-a.json", "\"id\": 5", "\"id\": 1"), "kept for warps"},
        {"duplicate room id", [](Fixture& f) { writeFile(f.src / "rooms" / "01-b.json", kRoom); }, "used by another room"},
        {"map value in a room", edit("rooms/00-a.json", "\"c\": [1, 2]", "\"c\": {\"d\": 1}"), "only numbers, texts and lists"},
        {"not a PNG", [](Fixture& f) { writeFile(f.src / "sprites" / "box.png", "GIF89a"); }, "box.png: not a PNG"},
        {"no player start", edit("rooms/00-a.json", "\"@.#\"", "\"..#\""), "needs a player start"},
        {"missing background", edit("rooms/00-a.json", "\"type\": 2,", "\"type\": 2, \"bg\": {\"m\": 2, \"id\": \"sky\"},"),
         "background picture \"sky\" is missing"},
        {"broken gradient", edit("rooms/00-a.json", "\"type\": 2,", "\"type\": 2, \"bg\": {\"m\": 4, \"g\": \"ff0000X0,00ff00X1\"},"),
         "bg: \"g\" is not a gradient"},
        {"player sheet size", [](Fixture& f) { writeFile(f.src / "sprites" / "ply.json", R"({"i": 0, "w": 32, "h": 16})"); },
         "needs 16 frames of 32x32"},
        {"record field of the wrong type", [](Fixture& f) { writeFile(f.src / "sprites" / "box.json", R"({"s": "fast"})"); },
         "box.json: \"s\" must be a number"},
        {"unknown sprite field", [](Fixture& f) { writeFile(f.src / "sprites" / "box.json", R"({"speed": 2})"); },
         "unknown key \"speed\""},
        {"key too long", edit("rooms/00-a.json", "\"a\": \"x\"", "\"abcde\": \"x\""), "property key \"abcde\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case, so the damage never adds up.
        Fixture f;
        // The intact sources are packed first, to have an output that the failing run could harm.
        ASSERT_EQ(ztr::tool::packGame(f.src.string(), f.out.string()), "");
        std::string before = readFile(f.out / "game");
        c.breakIt(f);
        std::string err = ztr::tool::packGame(f.src.string(), f.out.string());
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_EQ(err.find('\n'), std::string::npos) << "one line";
        EXPECT_EQ(readFile(f.out / "game"), before) << "the previous output stays";
        // Only "data" may remain in the parent folder, so a failed run has to clear away whatever
        // it made beside the output.
        for (auto& e : fs::directory_iterator(f.out.parent_path()))
            EXPECT_EQ(e.path().filename(), "data") << "left behind: " << e.path();
    }
}
