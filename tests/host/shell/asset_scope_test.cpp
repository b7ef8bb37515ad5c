#include "asset_scope.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

namespace fs = std::filesystem;
using namespace ztr::shell;

namespace {

// $RESOURCE/data and $APPCACHE in a temporary tree, with files, links and neighbours that
// share a name prefix with the roots.
class AssetScopeTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/ztr-scope-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        base = tmpl;
        for (auto d : {"app/data/sound", "app/data2", "cache/ztr-runner/sub", "other"})
            fs::create_directories(base / d);
        for (auto f : {"app/data/game.json", "app/data/sound/a b.ogg", "app/data2/x", "app/secret",
                       "cache/ztr-runner/game", "cache/ztr-runner/sub/uv", "other/file"})
            std::ofstream(base / f) << "x";
        fs::create_symlink(base / "other/file", base / "app/data/out");       // leaves data
        fs::create_symlink(base / "app/data/game.json", base / "app/data/in");  // stays inside
        fs::create_symlink(base / "other", base / "app/data/otherdir");
        // The cache root reached through a link still counts as the cache.
        fs::create_symlink(base / "cache/ztr-runner", base / "cachelink");
        scope.roots = {base / "app/data", base / "cachelink"};
    }
    void TearDown() override { fs::remove_all(base); }

    fs::path base;
    AssetScope scope;
};

TEST_F(AssetScopeTest, ServesOnlyFilesInsideTheTwoFolders) {
    struct Case {
        std::string path;  // below base, or absolute when it starts with '/'
        bool allowed;
    };
    const Case cases[] = {
        {"app/data/game.json", true},
        {"app/data/sound/a b.ogg", true},
        {"app/data//sound/./a b.ogg", true},  // duplicate separators and `.`
        {"app/data/sound/../game.json", true},
        {"app/data/in", true},  // a link that stays inside
        {"cache/ztr-runner/game", true},
        {"cachelink/sub/uv", true},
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
        fs::path p = c.path[0] == '/' ? fs::path(c.path) : base / c.path;
        EXPECT_EQ(scope.resolve(p).has_value(), c.allowed) << c.path;
    }
    EXPECT_FALSE(scope.resolve("app/data/game.json")) << "relative paths are refused";
}

TEST_F(AssetScopeTest, AssetUrlsRoundTripAndEncodedTraversalStaysOut) {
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
        auto p = assetUrlPath(c.url);
        EXPECT_EQ(p && scope.resolve(*p), c.allowed) << c.url;
    }
}

TEST(AssetUrl, EncodesTheWholePathAsOneComponent) {
    EXPECT_EQ(fileAssetUrl("/home/a b/data"), "ztr-asset://localhost/%2Fhome%2Fa%20b%2Fdata");
    EXPECT_EQ(fileAssetUrl("/x/\xC3\xA9~'()*!-_."), "ztr-asset://localhost/%2Fx%2F%C3%A9~'()*!-_.");
    EXPECT_EQ(assetUrlPath(fileAssetUrl("/home/a b/data") + "%5Csound%5Cj.ogg"),
              fs::path("/home/a b/data/sound/j.ogg"));
}

TEST(PageOrigin, MatchesExactly) {
    const std::pair<const char*, bool> cases[] = {
        {"ztr://app/index.html", true}, {"ztr://app", true},          {"ztr://app.evil/", false},
        {"ztr://app:80/", false},       {"ztr://apps/", false},        {"ztr://ap/", false},
        {"ztr-asset://app/", false},    {"https://app/", false},       {"ztr://evil@app/", false},
    };
    for (auto [uri, want] : cases) EXPECT_EQ(isPageOrigin(uri), want) << uri;
}

TEST(ContentSecurityPolicy, HasTheDirectivesAndNothingWiderForScripts) {
    std::string csp = contentSecurityPolicy({"'sha256-AAA='", "'sha256-BBB='"}, "example.org");
    EXPECT_EQ(csp,
              "default-src 'self' data: blob: wss: ztr-asset://localhost https://*.example.org:*; "
              "style-src 'self' 'unsafe-inline'; "
              "script-src 'self' 'wasm-unsafe-eval' 'sha256-AAA=' 'sha256-BBB='");
}

TEST(MimeType, ByExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"/index.html", "text/html; charset=utf-8"}, {"/core.wasm", "application/wasm"},
        {"/a/UI.CSS", "text/css; charset=utf-8"},    {"/x.js", "text/javascript; charset=utf-8"},
        {"/c/game", "application/octet-stream"},     {"/d.e/noext", "application/octet-stream"},
        {"C:\\a\\b.png", "image/png"},
    };
    for (auto [p, want] : cases) EXPECT_STREQ(mimeType(p), want) << p;
}

}  // namespace
