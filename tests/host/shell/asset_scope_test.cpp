/*
 * Checks which local files, asset URLs, page origins, script policies, icons, bridge calls and
 * MIME types the shell's helpers accept, mostly by tables of input and expected answer. The
 * fixture builds a new temporary tree for each test, then opens a scope on two of its folders, and
 * its tests send paths through serve, which turns a descriptor into file bytes or nullopt. These
 * tests run once per Beneath mode, so an expectation must hold for both or name the mode it
 * depends on. The other tests work on strings alone.
 */
#include "asset_scope.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <optional>
#include <thread>

#include "bridge_call.h"

namespace fs = std::filesystem;
using namespace ztr::shell;

namespace {

// $RESOURCE/data and $APPCACHE in a temporary tree, with files, links and neighbours that
// share a name prefix with the roots.
class AssetScopeTest : public ::testing::TestWithParam<Beneath> {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X in place, so the template has to be a writable array, and
        // base can be set only after the call.
        char tmpl[] = "/tmp/ztr-scope-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        base = tmpl;
        // An ofstream does not create folders, so every parent must exist before the file loop
        // below; create_directories also makes the levels in between, such as app and cache.
        for (auto d : {"app/data/sound", "app/data2", "cache/ztr-runner/sub", "other"})
            fs::create_directories(base / d);
        for (auto f : {"app/data/game.json", "app/data/sound/a b.ogg", "app/data2/x", "app/secret",
                       "cache/ztr-runner/game", "cache/ztr-runner/sub/uv", "other/file"})
            std::ofstream(base / f) << "x";
        fs::create_symlink(base / "other/file", base / "app/data/out");       // leaves data
        fs::create_symlink(base / "app/data/game.json", base / "app/data/abs");  // inside, absolute
        fs::create_symlink("game.json", base / "app/data/in");                // inside, relative
        fs::create_symlink("../secret", base / "app/data/up");                // leaves by ..
        fs::create_symlink(base / "other", base / "app/data/otherdir");
        fs::create_symlink("/proc/self/cwd", base / "app/data/magic");
        // The cache root reached through a link still counts as the cache.
        fs::create_symlink(base / "cache/ztr-runner", base / "cachelink");
        // The roots are added last, once the tree is complete. The rename test depends on this
        // moment: the folder found under app/data here is the one that must go on being served.
        scope = std::make_unique<AssetScope>(GetParam());
        scope->addRoot(base / "app/data");
        scope->addRoot(base / "cachelink");
    }
    // remove_all deletes a symbolic link itself and does not follow it. That matters here, since
    // the tree holds links to /proc/self/cwd and, in one test, to the root folder.
    void TearDown() override { fs::remove_all(base); }

    // The bytes of the file the scope opens, or nullopt when it refuses.
    std::optional<std::string> serve(const fs::path& p) const {
        // A negative descriptor is the scope's refusal. Otherwise serve owns the descriptor and
        // has to close it, which counts in the race test with its 6000 requests.
        int fd = scope->open(p);
        if (fd < 0) return std::nullopt;
        // One read into 256 bytes is enough because the files made here hold "x" or "LEAK". A test
        // with longer content would see it cut.
        std::string out(256, '\0');
        ssize_t n = ::read(fd, out.data(), out.size());
        ::close(fd);
        // A failed read gives an empty string, not nullopt, so it still counts as served: the
        // scope did open something. A read of one byte trims the 256 zeros to "x".
        out.resize(n > 0 ? std::size_t(n) : 0);
        return out;
    }

    fs::path base;
    std::unique_ptr<AssetScope> scope;
};

TEST_P(AssetScopeTest, ServesOnlyFilesInsideTheTwoFolders) {
    struct Case {
        std::string path;  // below base, or absolute when it starts with '/'
        bool allowed;
        bool linked = false;  // reached through a link inside: served by openat2 only
    };
    const Case cases[] = {
        {"app/data/game.json", true},
        {"app/data/sound/a b.ogg", true},
        {"app/data//sound/./a b.ogg", true},  // duplicate separators and `.`
        {"app/data/sound/../game.json", true},
        {"app/data/in", true, true},  // a relative link that stays inside
        {"cache/ztr-runner/game", true},
        {"cachelink/sub/uv", true},
        {"app/data/abs", false},        // an absolute link, even one pointing inside
        {"app/data/up", false},         // a link out by `..`
        {"app/data/magic/app/data/game.json", false},  // a magic link
        {"app/data/../secret", false},  // `..` out of data
        {"app/data/sound/../../secret", false},
        {"app/data/out", false},              // a link out of data
        {"app/data/otherdir/file", false},    // a folder link out of data
        {"app/data2/x", false},               // a neighbour that shares the prefix
        {"app/data", false},                  // the folder itself is no file
        {"app/data/sound", false},
        {"app/data/missing", false},
        {"other/file", false},
        {"/etc/hostname", false},
        {"/proc/self/environ", false},
    };
    for (const auto& c : cases) {
        // The leading slash is tested on the text, so "/etc/hostname" goes to the scope unchanged
        // while "app/data2/x" is placed below base.
        fs::path p = c.path[0] == '/' ? fs::path(c.path) : base / c.path;
        // Only "app/data/in" sets linked, so it is wanted under Beneath::best and refused under
        // Beneath::walk. The other rows expect the same answer in both modes.
        bool want = c.allowed && !(c.linked && GetParam() == Beneath::walk);
        EXPECT_EQ(serve(p).has_value(), want) << c.path;
    }
    EXPECT_FALSE(serve("app/data/game.json")) << "relative paths are refused";
}

// Each URL takes the path a page request would: assetUrlPath decodes it, then the scope decides.
// An encoded backslash acts as a separator, so data + "%5Csound%5Ca%20b.ogg" must reach
// data/sound/a b.ogg.
TEST_P(AssetScopeTest, AssetUrlsRoundTripAndEncodedTraversalStaysOut) {
    // The encoded folder has no separator at its end, which is why the rows built on it start
    // their suffix with %5C.
    const std::string data = fileAssetUrl((base / "app/data").string());
    struct Case {
        std::string url;
        bool allowed;
    };
    const Case cases[] = {
        {data + "%5Cgame.json", true},
        {data + "%5Csound%5Ca%20b.ogg", true},
        {data + "%5Csound%5Ca b.ogg", true},
        {fileAssetUrl((base / "app/data/game.json").string()) + "?v=1#x", true},
        {data + "%5C..%5Csecret", false},
        {data + "%5C%2e%2e%5Csecret", false},
        {data + "%5C%2E%2E%2Fsecret", false},
        {data + "%5C..%2F..%2Fother%2Ffile", false},
        {data + "%5C%252e%252e%5Csecret", false},  // double-encoded stays a name
        {data + "%5Cgame.json%00.png", false},      // encoded NUL
        {data + "%5Cgame.json%", false},            // broken escape
        {data + "%5Cgame.json%zz", false},
        {std::string(kAssetOrigin) + "/" + "relative%2Fpath", false},
        {"ztr://app/" + data, false},
        {std::string(kAssetOrigin) + ".evil/%2Fetc%2Fhostname", false},
    };
    for (const auto& c : cases) {
        // Either stage may refuse: assetUrlPath by returning nothing, or the scope by not opening
        // the path. The short circuit keeps an empty result from being dereferenced, and the test
        // does not record which stage said no.
        auto p = assetUrlPath(c.url);
        EXPECT_EQ(p && serve(*p), c.allowed) << c.url;
    }
}

TEST_P(AssetScopeTest, ARootReplacedByALinkAfterStartStillServesTheOpenedFolder) {
    // The attack: `data` renamed away and a link to / put in its place.
    fs::rename(base / "app/data", base / "app/data.old");
    // The rename changes the folder's name but not the folder, so a root held open stays valid. A
    // scope that looked up the name again would now start from the root of the file system.
    fs::create_directory_symlink("/", base / "app/data");
    // An empty optional compares unequal to "x", so this asks for both an opened file and the
    // right content.
    EXPECT_EQ(serve(base / "app/data/game.json"), "x");  // still the folder opened at start
    // Through the new link this path would be /etc/hostname; in the folder opened at the start
    // there is no etc, so it must fail.
    EXPECT_FALSE(serve(base / "app/data/etc/hostname"));
}

TEST_P(AssetScopeTest, AFolderSwappedForALinkDuringRequestsNeverLeaksAnOutsideFile) {
    // One thread swaps data/sound between the real folder and a link to a folder outside that
    // holds a file of the same name; the other requests that file a few thousand times.
    fs::create_directories(base / "outside");
    // The outside file has the same name but other content, so the bytes alone tell which folder a
    // request reached.
    std::ofstream(base / "outside/a b.ogg") << "LEAK";
    // The link is prepared inside data so that each swap is a plain rename within one folder.
    fs::create_symlink(base / "outside", base / "app/data/swap-link");
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        const fs::path sound = base / "app/data/sound", keep = base / "app/data/sound.real";
        const fs::path link = base / "app/data/swap-link";
        // One round moves the real folder aside, puts the link in its place and undoes both steps,
        // so the layout is whole again after four renames. Between them the name sound may be
        // missing or be the link, so a refused request is a normal result.
        while (!stop) {
            ::rename(sound.c_str(), keep.c_str());
            ::rename(link.c_str(), sound.c_str());
            ::rename(sound.c_str(), link.c_str());
            ::rename(keep.c_str(), sound.c_str());
        }
    });
    int served = 0, leaked = 0;
    for (int i = 0; i < 6000; ++i) {
        auto got = serve(base / "app/data/sound/a b.ogg");
        // The comparisons add 0 or 1. A refusal raises neither counter, and a leaked file would
        // raise both.
        served += got.has_value();
        leaked += got == "LEAK";
    }
    // The flag must be set before join, or join would wait forever. No ASSERT may stand between
    // the thread's start and the join, since its early return would destroy a joinable thread and
    // end the program.
    stop = true;
    swapper.join();
    EXPECT_EQ(leaked, 0);
    EXPECT_GT(served, 0) << "the real folder was never seen: the race did not run";
}

// The generator supplies readable suffixes, so a failure reads openat2 or walk instead of an
// index.
INSTANTIATE_TEST_SUITE_P(Kernel, AssetScopeTest, ::testing::Values(Beneath::best, Beneath::walk),
                         [](const auto& info) { return info.param == Beneath::best ? "openat2" : "walk"; });

TEST(AssetUrl, EncodesTheWholePathAsOneComponent) {
    EXPECT_EQ(fileAssetUrl("/home/a b/data"), "ztr-asset://localhost/%2Fhome%2Fa%20b%2Fdata");
    // Escapes are made per UTF-8 byte in upper-case hex, so é gives %C3%A9, while the marks after
    // it stay as they are, as with JavaScript's encodeURIComponent.
    EXPECT_EQ(fileAssetUrl("/x/\xC3\xA9~'()*!-_."), "ztr-asset://localhost/%2Fx%2F%C3%A9~'()*!-_.");
    EXPECT_EQ(assetUrlPath(fileAssetUrl("/home/a b/data") + "%5Csound%5Cj.ogg"),
              fs::path("/home/a b/data/sound/j.ogg"));
}

TEST(PageOrigin, MatchesExactly) {
    // The scheme must match and the host must end right after app, at a slash or the end of the
    // text. A longer or shorter host, a port or a user part each makes it another origin.
    const std::pair<const char*, bool> cases[] = {
        {"ztr://app/index.html", true}, {"ztr://app", true},          {"ztr://app.evil/", false},
        {"ztr://app:80/", false},       {"ztr://apps/", false},        {"ztr://ap/", false},
        {"ztr-asset://app/", false},    {"https://app/", false},       {"ztr://evil@app/", false},
    };
    for (auto [uri, want] : cases) EXPECT_EQ(isPageOrigin(uri), want) << uri;
}

TEST(ContentSecurityPolicy, NamesEveryOutsideOriginAndNothingWiderForScripts) {
    struct Case {
        const char* gameServer;
        const char* extra;  // after the service domain's two sources
    };
    // An accepted server adds two sources, itself and its WebSocket twin on the same port: https
    // gives wss and http gives ws. A dropped one adds nothing, leaving the rest of the policy
    // intact.
    const Case cases[] = {
        {"", ""},
        {"https://play.example.net:8443", " https://play.example.net:8443 wss://play.example.net:8443"},
        {"http://127.0.0.1:3000", " http://127.0.0.1:3000 ws://127.0.0.1:3000"},
        // Anything that could widen the list is dropped.
        {"https://*", ""},
        {"https://a.net; script-src *", ""},
        {"https://a.net/path", ""},
        {"wss://a.net", ""},
        {"https://", ""},
    };
    for (const auto& c : cases) {
        std::string csp = contentSecurityPolicy({"'sha256-AAA='", "'sha256-BBB='"}, "example.org", c.gameServer);
        // The full text is compared, so order and spacing are fixed too. It also shows that the
        // game server goes into default-src alone, while script-src gains just the two hashes, in
        // the order given.
        EXPECT_EQ(csp,
                  std::string("default-src 'self' data: blob: ztr-asset://localhost "
                              "https://*.example.org:* wss://*.example.org:*") +
                      c.extra +
                      "; style-src 'self' 'unsafe-inline'; "
                      "script-src 'self' 'wasm-unsafe-eval' 'sha256-AAA=' 'sha256-BBB='")
            << c.gameServer;
    }
}

TEST(WindowIcon, OnlyBoundedPngAndIcoReachADecoder) {
    // PNG stores its numbers with the high byte first: 256 becomes 00 00 01 00.
    auto be32 = [](uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    // Only the signature and the header chunk are built, with a zero checksum and no pixels. The
    // accepted rows therefore need checkIcon to judge by the header fields without verifying the
    // checksum.
    auto png = [&](uint32_t w, uint32_t h) {
        return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + "IHDR" + be32(w) + be32(h) +
               std::string("\x08\x06\0\0\0", 5) + be32(0);
    };
    // An ICO with one directory entry whose picture is the given bytes.
    auto ico = [](const std::string& picture) {
        // The explicit lengths are needed because the bytes contain zeros, where a plain C string
        // would stop. Six header bytes plus one 16-byte entry put the picture at offset 22.
        std::string dir("\0\0\1\0\1\0", 6);
        dir += std::string("\0\0\0\0\1\0\x20\0", 8);
        uint32_t size = uint32_t(picture.size()), offset = 22;
        for (uint32_t v : {size, offset})
            for (int i = 0; i < 4; ++i) dir += char(v >> (8 * i));
        return dir + picture;
    };
    struct Case {
        const char* name;
        std::string bytes;
        const char* loader;  // nullptr: refused
        const char* error;
    };
    const Case cases[] = {
        {"a PNG", png(256, 256), "png", ""},
        {"a PNG at the limit", png(1024, 1024), "png", ""},
        {"a PNG of 8000 x 8000", png(8000, 8000), nullptr, "larger than 1024 x 1024 pixels"},
        {"a PNG of 1 x 1025", png(1, 1025), nullptr, "larger than 1024 x 1024"},
        {"a PNG of width 0", png(0, 16), nullptr, "or empty"},
        {"a PNG without its header chunk", std::string("\x89PNG\r\n\x1a\n", 8) + be32(0) + "IEND" + be32(0) + be32(0), nullptr, "damaged PNG"},
        {"a PNG over 1 MiB", png(16, 16) + std::string(1 << 20, '\0'), nullptr, "larger than 1048576 bytes"},
        {"an ICO", ico(std::string(40, '\0')), "ico", ""},
        {"an ICO holding a huge PNG", ico(png(8000, 8000)), nullptr, "larger than 1024"},
        {"an ICO whose directory does not fit", std::string("\0\0\1\0\5\0", 6), nullptr, "damaged ICO"},
        {"an SVG", "<svg xmlns='http://www.w3.org/2000/svg' width='9000' height='9000'/>", nullptr, "not a PNG or ICO"},
        {"a TGA", std::string("\0\0\2\0\0\0\0\0\0\0\0\0\x10\0\x10\0\x20\0", 18), nullptr, "not a PNG or ICO"},
        {"nothing", "", nullptr, "not a PNG or ICO"},
    };
    for (const auto& c : cases) {
        IconKind k = checkIcon(c.bytes);
        // EXPECT_STREQ treats two null pointers as equal, so refused rows can be compared in the
        // same way as accepted ones.
        EXPECT_STREQ(k.loader, c.loader) << c.name;
        EXPECT_NE(k.error.find(c.error), std::string::npos) << c.name << ": " << k.error;
    }
}

TEST(BridgeCall, ReadsCallsWithinTheLimitsAndAnswersTheRest) {
    struct Case {
        const char* name;
        std::string text;
        const char* error;  // "" when read
    };
    // The outer object counts as a level too, so kMaxCallDepth - 1 brackets reach the limit
    // exactly and one more passes it.
    auto nested = [](std::size_t depth) {
        return R"({"id":1,"op":"appName","args":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
    };
    const Case cases[] = {
        {"a call", R"({"id":1,"op":"windowSetTitle","args":["a"]})", ""},
        {"blanks around it", " \n{\"op\":\"x\",\"args\":[]}\t", ""},
        {"nested to the limit", nested(kMaxCallDepth - 1), ""},
        {"one level deeper", nested(kMaxCallDepth), "nested too deeply"},
        // The attack: a million brackets, unclosed and closed.
        {"a million open brackets", R"({"id":1,"op":"appName","args":)" + std::string(1000000, '['), "nested too deeply"},
        {"a million closed brackets", nested(400000), "nested too deeply"},
        {"too large", R"({"op":"windowSetTitle","args":[")" + std::string(kMaxCallBytes, 'a') + R"("]})", "call too large"},
        {"not JSON", "{", "malformed call"},
        {"trailing text", R"({"op":"x","args":[]} x)", "malformed call"},
        {"args not an array", R"({"op":"x","args":{}})", "malformed call"},
        {"no op", R"({"args":[]})", "malformed call"},
        {"an array", "[]", "malformed call"},
    };
    for (const auto& c : cases) {
        BridgeCall call = parseCall(c.text);
        EXPECT_NE(call.error.find(c.error), std::string::npos) << c.name << ": " << call.error;
        // An empty expected text is found in any error, so the line above proves nothing for calls
        // that should be read. This one makes both sides agree on whether there is an error.
        EXPECT_EQ(call.error.empty(), std::string(c.error).empty()) << c.name << ": " << call.error;
        if (call.error.empty()) EXPECT_TRUE(call.args && call.args->IsArray()) << c.name;
    }
    BridgeCall ok = parseCall(R"({"id":7,"op":"messageBox","args":["t\u00e9xt","",1.5]})");
    ASSERT_EQ(ok.error, "");
    EXPECT_EQ(ok.op, "messageBox");
    EXPECT_STREQ((*ok.args)[0].GetString(), "t\xC3\xA9xt");
    EXPECT_EQ((*ok.args)[2].GetDouble(), 1.5);
}

TEST(BridgeCall, ShownTextsAreCutAtACharacterBoundary) {
    const std::string e = "\xC3\xA9", euro = "\xE2\x82\xAC", clef = "\xF0\x9D\x84\x9E";
    struct Case {
        std::string text;
        std::size_t max;
        std::string want;
    };
    // The limit counts bytes, and the cut moves back to the start of a character. Two euro signs
    // take six bytes; a limit of 5 falls inside the second, so three bytes remain. The four-byte
    // clef at limit 3 leaves nothing.
    const Case cases[] = {
        {"abc", 3, "abc"},
        {"abcd", 3, "abc"},
        {"a" + e, 2, "a"},          // é would be cut in two
        {"a" + e, 3, "a" + e},
        {euro + euro, 5, euro},
        {clef, 3, ""},
        {clef + "x", 4, clef},
        {"", 0, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(clampUtf8(c.text, c.max), c.want) << c.text << " " << c.max;
    // A title of 20 MiB of é comes back whole characters only, within the limit.
    std::string big;
    // The shift binds tighter than the comparison, so this runs 10485760 times and two bytes per
    // round make 20 MiB.
    for (int i = 0; i < 10 << 20; ++i) big += e;
    std::string cut = clampUtf8(big, kMaxShownBytes);
    // Reaching the limit exactly relies on kMaxShownBytes being even, as each character here takes
    // two bytes.
    EXPECT_EQ(cut.size(), kMaxShownBytes);
    EXPECT_EQ(cut.substr(cut.size() - 2), e);
}

TEST(MimeType, ByExtension) {
    // Only a dot in the last path component counts, so "/d.e/noext" falls back to the general
    // type. Case is ignored, and a backslash path is understood as well.
    const std::pair<const char*, const char*> cases[] = {
        {"/index.html", "text/html; charset=utf-8"}, {"/core.wasm", "application/wasm"},
        {"/a/UI.CSS", "text/css; charset=utf-8"},    {"/x.js", "text/javascript; charset=utf-8"},
        {"/c/game", "application/octet-stream"},     {"/d.e/noext", "application/octet-stream"},
        {"C:\\a\\b.png", "image/png"},
    };
    for (auto [p, want] : cases) EXPECT_STREQ(mimeType(p), want) << p;
}

}  // namespace
