// `ztr check` and `ztr room` through the built tool: a good game folder passes, each broken
// variant (scripts included) fails with its own line, and `ztr room` prints instances or the
// decoder's error.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <rapidjson/document.h>
#include <rapidjson/pointer.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "data/roomcode.h"
#include "data/text.h"
#include "tool_run.h"

namespace fs = std::filesystem;
using namespace ztr::data;

namespace {

using ztr::test::runZtr;
using ztr::test::ToolRun;

void write(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

std::string roomCode(const std::vector<RoomEntry>& entries) {
    std::string s;
    appendJsonString(s, encodeRoom(entries));
    return s;
}

// A small game: one untimed room with two blocks, the built-in pictures it needs, a sound, a
// track and a font of two files. uv holds four frames of a 64 by 64 atlas.
std::string goodGame() {
    std::string obj = roomCode({{3, 0, 64, 96, {}}, {3, 0, 96, 96, {{"ctp", PropertyValue(2.0)}}}, {7, 1, 100, 200, {}}});
    return R"({"id":"demo","N":"Demo","v":10,
      "R":[{"id":2,"type":3,"w":800,"h":608,"obj":)" + obj + R"(,"bg":{"m":0},"bgm":{"i":1}}],
      "_o":[{"ind":3,"spr":"blk","add":{"ctp":1}},{"ind":0,"add":{}}],
      "_s":{"NnEXoRM7le":{"_":0},"1oZIHhXVJA":{"_":0,"n":4,"i":0,"W":4,"H":6,"p":"((((,((((,((((,(((("},
            "ah1R8UkWDi":{"_":"1,,2"},"J1F8YKKNuJ":{"_":3,"w":64,"h":64},"txt0":{"_":3}},
      "_f":["0-Pix-2"],"_b":[{"i":1,"d":"theme.ogg"}],"_m":{"jump":"jump.wav"}})";
}

std::string uvTable(int frames) {
    std::string uv;
    for (int f = 0; f < frames; ++f)
        for (int v : {(f % 2) * 32, (f / 2) * 32, 32, 32}) {
            uv.push_back(char(v & 0xFF));
            uv.push_back(char(v >> 8));
        }
    return uv;
}

std::string png(uint32_t w, uint32_t h) {
    std::string s = "\x89PNG\r\n\x1a\n";
    s += std::string("\0\0\0\x0dIHDR", 8);
    for (uint32_t v : {w, h})
        for (int sh = 24; sh >= 0; sh -= 8) s.push_back(char((v >> sh) & 0xFF));
    s += std::string("\x08\x06\0\0\0", 5);
    return s;
}

struct Folder {
    fs::path dir;
    explicit Folder(const std::string& name) : dir(fs::temp_directory_path() / ("ztr-check-" + name + "-" + std::to_string(getpid()))) {
        fs::remove_all(dir);
        write(dir / "game", goodGame());
        write(dir / "texture", png(64, 64));
        write(dir / "uv", uvTable(4));
        write(dir / "sound/jump.wav", "RIFF");
        write(dir / "music/theme.ogg", "OggS");
        write(dir / "font/Pix0", "font");
        write(dir / "font/Pix1", "font");
    }
    ~Folder() { fs::remove_all(dir); }

    // Changes one value of the game document (JSON pointer; "-" removes it).
    void edit(const char* pointer, const char* json) {
        rapidjson::Document d;
        d.Parse(goodGame().c_str());
        if (std::string(json) == "-") rapidjson::Pointer(pointer).Erase(d);
        else {
            rapidjson::Document v(&d.GetAllocator());
            v.Parse(json);
            rapidjson::Pointer(pointer).Set(d, v);
        }
        rapidjson::StringBuffer b;
        rapidjson::Writer<rapidjson::StringBuffer> w(b);
        d.Accept(w);
        write(dir / "game", b.GetString());
    }
};

}  // namespace

TEST(ZtrCheck, AcceptsAGoodFolder) {
    Folder f("good");
    ToolRun r = runZtr("check " + f.dir.string());
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "");
}

TEST(ZtrCheck, RejectsBrokenVariantsWithClearLines) {
    struct Case {
        const char* name;
        std::function<void(Folder&)> breakIt;
        std::string line;
    };
    const Case cases[] = {
        {"sound", [](Folder& f) { fs::remove(f.dir / "sound/jump.wav"); }, "_m[\"jump\"]: missing file sound/jump.wav"},
        {"font", [](Folder& f) { fs::remove(f.dir / "font/Pix1"); }, "_f[0]: missing file font/Pix1"},
        {"music", [](Folder& f) { f.edit("/_b/0/d", "\"../../etc/passwd\""); },
         "_b[0]: file name \"../../etc/passwd\" does not stay inside music/"},
        {"sprite", [](Folder& f) { f.edit("/_s/NnEXoRM7le", "-"); },
         "R[0] instance 0: no sprite record \"NnEXoRM7le\" in _s"},
        {"background", [](Folder& f) { f.edit("/R/0/bg/id", "\"sky\""); }, "R[0] background: no sprite record \"sky\" in _s"},
        {"text", [](Folder& f) { f.edit("/_s/txt0", "-"); }, "R[0] game-over text: no sprite record \"txt0\" in _s"},
        {"roomcode", [](Folder& f) { f.edit("/R/0/obj", "\"-\\u0080\\u0080\\u0080~\\u0081\\u007fab\""); },
         "R[0] obj: decode str at pos 9"},
        {"uv-size", [](Folder& f) { write(f.dir / "uv", uvTable(4) + "x"); }, "uv: 33 bytes is not a whole number of frames (8 bytes each)"},
        {"frame", [](Folder& f) { f.edit("/_s/NnEXoRM7le/_", "9"); },
         "_s[\"NnEXoRM7le\"]: frame 0 is uv entry 9, but uv holds 4"},
        {"atlas", [](Folder& f) { write(f.dir / "texture", png(32, 64)); },
         "_s[\"1oZIHhXVJA\"]: uv entry 1 lies outside the 32x64 texture"},
        {"png", [](Folder& f) { write(f.dir / "texture", "GIF89a"); }, "texture: not a PNG image"},
        {"mask", [](Folder& f) { f.edit("/_s/1oZIHhXVJA/p", "\"((,((((,((((,((((\""); },
         "_s[\"1oZIHhXVJA\"]: mask 0 holds 12 bits, the collision area needs 24"},
        {"json", [](Folder& f) { write(f.dir / "game", "{\"id\":"); }, "game: game document is not valid JSON:"},
        {"missing-key", [](Folder& f) { f.edit("/R/0/bgm", "-"); }, "game: R[0]: missing key \"bgm\""},
    };
    for (const auto& c : cases) {
        Folder f(c.name);
        c.breakIt(f);
        ToolRun r = runZtr("check " + f.dir.string());
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_NE(r.out.find(c.line), std::string::npos) << c.name << "\nwant: " << c.line << "\ngot:  " << r.out;
    }
}

TEST(ZtrRoom, PrintsInstancesOrTheDecoderError) {
    Folder f("room");
    ToolRun r = runZtr("room " + (f.dir / "game").string() + " 0");
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "[{\"layer\":3,\"x\":64,\"y\":96,\"cid\":0,\"add\":{\"ctp\":1,\"dep\":3}},\n"
              "{\"layer\":3,\"x\":96,\"y\":96,\"cid\":0,\"add\":{\"ctp\":2,\"dep\":3}},\n"
              "{\"layer\":7,\"x\":100,\"y\":200,\"cid\":1,\"add\":{\"dep\":7}}]\n");
    f.edit("/R/0/obj", "\"-\\u0080\\u0080\\u0080~\\u007f\"");
    r = runZtr("room " + (f.dir / "game").string() + " 0");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "decode key -1\n");
    EXPECT_EQ(runZtr("room " + (f.dir / "game").string() + " 1").status, 1);
    EXPECT_EQ(runZtr("room " + (f.dir / "game").string() + " x").status, 2);
}

// A folder sealed by `ztr-runner --build`: its game begins with 50 4B 03 04, its texture with the
// PNG signature, and neither is readable by the tools. Every command that reads a game folder
// or file says so and names the plain folder to use, instead of a JSON parse error.
TEST(ZtrSealed, CommandsNameThePlainFolderInsteadOfAJsonError) {
    Folder f("sealed");
    write(f.dir / "game", std::string("PK\x03\x04\xa7\x13", 6) + std::string(90, '\x5c'));
    write(f.dir / "texture", png(64, 64) + std::string(40, '\x11'));
    write(f.dir / "uv", std::string(60, '\x22'));
    const std::string d = f.dir.string();
    const struct {
        std::string args;
        std::string prefix;
    } rows[] = {
        {"check " + d, ""},
        {"run " + d + " --room 0 --steps 1", "ztr run: "},
        {"render " + d + " 0 " + d + "/out.png", "ztr render: "},
        {"room " + d + "/game 0", "ztr room: "},
    };
    for (const auto& row : rows) {
        ToolRun r = runZtr(row.args, true);
        EXPECT_EQ(r.status, 1) << row.args;
        EXPECT_EQ(r.out.find("not valid JSON"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.rfind(row.prefix + d, 0), 0u) << r.out;
        EXPECT_NE(r.out.find(" is sealed (the output of `ztr-runner --build`)"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("plain folder `ztr pack` wrote"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("build/demo-data"), std::string::npos) << r.out;
    }
    EXPECT_FALSE(fs::exists(f.dir / "out.png"));
    // a plain game that is merely broken JSON still gets the parse error
    write(f.dir / "game", "PK");
    EXPECT_NE(runZtr("check " + d).out.find("game: game document is not valid JSON"), std::string::npos);
}

// The scripts go through the runner's own preparation: every problem it reports is one line
// with its place, the game fails, and the packed demo, whose title room is scripted, passes.
TEST(ZtrCheck, ListsEveryScriptProblemWithItsPlace) {
    Folder f("scripts");
    // Object 0 (both blocks) carries the lists; the library entry is prepared before the rooms.
    f.edit("/_o/0/add", R"({"ctp": 1,
        "trg": [[1, [[3.21, 0, 1, [1, 2, [23, 1]]], [1.99], [3.09, 4, 7], [0.04, 0, [[7.99, 0]], [[4.05, "x"]]]]],
                7,
                [9, []]],
        "tml": [[1, [[0.01, 0, ["a"]], [0.02]]]]})");
    ToolRun r = runZtr("check " + f.dir.string());
    EXPECT_EQ(r.status, 1);
    // Both instances share object 0's lists, which are prepared (and reported) once, by entry.
    EXPECT_EQ(r.out,
              "_o[0] tml[0] action 0 argument 2: the opcode must be a number, found the string \"a\"\n"
              "_o[0] tml[0] action 1: a loop needs [0.02, node, count]\n"
              "_o[0] trg[0] action 0 argument 3 at [2]: opcode 23 is not assigned\n"
              "_o[0] trg[0] action 1: code 1.99 is not assigned\n"
              "_o[0] trg[0] action 2: action 3.09 (CounterPair): argument 2 is not a pair [op, value]\n"
              "_o[0] trg[0] action 3 condition 0: code 7.99 is not a condition\n"
              "_o[0] trg[0] action 3 then action 0 argument 1: expected a number or an [opcode, "
              "operands...] list, found the string \"x\"\n"
              "_o[0] trg[1]: a trigger must be [kind 0 to 5, actions]\n"
              "_o[0] trg[2]: a trigger must be [kind 0 to 5, actions]\n");

    const fs::path demo = fs::temp_directory_path() / ("ztr-check-demo-" + std::to_string(getpid()));
    fs::remove_all(demo);
    ToolRun pack = runZtr(std::string("pack ") + ZTR_DEMO_DIR + " " + (demo / "data").string());
    ASSERT_EQ(pack.status, 0) << pack.out;
    ToolRun clean = runZtr("check " + (demo / "data").string(), true);
    EXPECT_EQ(clean.status, 0) << clean.out;
    EXPECT_EQ(clean.out.rfind("ok: ", 0), 0u) << clean.out;
    fs::remove_all(demo);
}
