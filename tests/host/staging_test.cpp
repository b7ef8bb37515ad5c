#include "staging.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "container.h"
#include "host/host_fixture.h"

namespace ztr::host {
namespace {

namespace fs = std::filesystem;
using test::modeOf;
using test::pattern;
using test::readBytes;
using test::writeBytes;

const char* const kNames[] = {"game", "texture", "uv"};

// A sealed game in root/data and a staging folder that does not exist yet.
struct Staged : ::testing::Test {
    test::TempDir root;
    fs::path data = root.path / "data";
    fs::path staging = root.path / "cache" / "ztr-runner";
    GameFiles plain{pattern(3000, 1), pattern(70000, 2), pattern(600, 3)};

    void SetUp() override {
        fs::create_directories(data);
        GameFiles sealed = sealSet(plain, compiledDataKey(), osRandom);
        writeBytes(data / "game", sealed.game);
        writeBytes(data / "texture", sealed.texture);
        writeBytes(data / "uv", sealed.uv);
    }
    const Bytes& plainOf(int i) const { return i == 0 ? plain.game : i == 1 ? plain.texture : plain.uv; }
    bool staged(const char* name) const { return fs::exists(staging / name); }
};

TEST(StagingFolder, FollowsTheCacheFolderOfTheEnvironment) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* expect;  // nullptr: no usable folder
    };
    const Case cases[] = {
        {"/x/cache", "/h", "/x/cache/ztr-runner"},
        {nullptr, "/h", "/h/.cache/ztr-runner"},
        {"", "/h", "/h/.cache/ztr-runner"},
        {"relative/cache", "/h", "/h/.cache/ztr-runner"},
        {nullptr, nullptr, nullptr},
        {"", "relative", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + " / " + (c.home ? c.home : "(unset)"));
        test::ScopedEnv xdg("XDG_CACHE_HOME", c.xdg), home("HOME", c.home);
        if (c.expect)
            EXPECT_EQ(stagingFolder(), fs::path(c.expect));
        else
            EXPECT_THROW(stagingFolder(), HostError);
    }
}

TEST_F(Staged, WritesPlainFilesReadableByTheUserOnlyAndReplacesOldOnes) {
    // Leftovers of an earlier run that ended before "f": longer, and readable by others.
    fs::create_directories(staging);
    for (const char* n : kNames) {
        writeBytes(staging / n, pattern(100000, 9));
        fs::permissions(staging / n, fs::perms(0644));
    }
    stageGame(data, staging, compiledDataKey());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(readBytes(staging / kNames[i]), plainOf(i)) << kNames[i];
        EXPECT_EQ(modeOf(staging / kNames[i]), 0600u) << kNames[i];
    }
    ASSERT_TRUE(runCommand("f", staging, [] {}).ok);
    // Nothing but the lock file is left: no plain text, no half-written temporaries.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(staging)) left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"staging.lock"});
}

TEST_F(Staged, CreatesAMissingFolderPrivately) {
    stageGame(data, staging, compiledDataKey());
    EXPECT_EQ(modeOf(staging), 0700u);
    EXPECT_TRUE(staged("uv"));
    runCommand("f", staging, [] {});
}

TEST_F(Staged, ADamagedUvLeavesGameAndTextureStaged) {
    Bytes uv = readBytes(data / "uv");
    uv.back() ^= 1;
    writeBytes(data / "uv", uv);
    try {
        stageGame(data, staging, compiledDataKey());
        ADD_FAILURE() << "staged a damaged uv";
    } catch (const HostError& e) {
        EXPECT_NE(std::string(e.what()).find("uv"), std::string::npos) << e.what();
    }
    EXPECT_EQ(readBytes(staging / "game"), plain.game);
    EXPECT_EQ(readBytes(staging / "texture"), plain.texture);
    EXPECT_FALSE(staged("uv"));
}

TEST_F(Staged, AMissingSealedFileStagesNothing) {
    fs::remove(data / "texture");
    try {
        stageGame(data, staging, compiledDataKey());
        ADD_FAILURE() << "staged without a texture";
    } catch (const HostError& e) {
        EXPECT_NE(std::string(e.what()).find("texture"), std::string::npos) << e.what();
    }
    for (const char* n : kNames) EXPECT_FALSE(staged(n)) << n;
}

TEST_F(Staged, CommandsAnswerByExactName) {
    stageGame(data, staging, compiledDataKey());
    struct Case {
        const char* name;
        bool ok;
        const char* error;
        int dialogs;
        bool deletes;
    };
    const Case cases[] = {
        {"F", false, "command F not found", 0, false},
        {"ff", false, "command ff not found", 0, false},
        {"", false, "command  not found", 0, false},
        {"e ", false, "command e  not found", 0, false},
        {"e", true, "", 1, false},
        {"f", true, "", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int dialogs = 0;
        CommandAnswer a = runCommand(c.name, staging, [&] { ++dialogs; });
        EXPECT_EQ(a.ok, c.ok);
        EXPECT_EQ(a.error, c.error);
        EXPECT_EQ(dialogs, c.dialogs);
        for (const char* n : kNames) EXPECT_EQ(staged(n), !c.deletes) << n;
    }
}

TEST_F(Staged, DeleteStopsAtTheFirstMissingFileInOrder) {
    stageGame(data, staging, compiledDataKey());
    fs::remove(staging / "texture");
    EXPECT_THROW(runCommand("f", staging, [] {}), HostError);
    EXPECT_FALSE(staged("game"));
    EXPECT_TRUE(staged("uv"));
}

// What a second instance sees: its own open of the lock file.
bool lockIsFree(const fs::path& folder) {
    int fd = ::open((folder / "staging.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot open the lock file");
    bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

TEST_F(Staged, AnInstanceHoldsTheFolderFromStagingUntilDelete) {
    fs::create_directories(staging);
    // Another instance is loading: this one waits, then stops without touching its files.
    int other = ::open((staging / "staging.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    writeBytes(staging / "game", Bytes{1, 2, 3});
    try {
        stageGame(data, staging, compiledDataKey(), std::chrono::milliseconds(100));
        ADD_FAILURE() << "staged over another instance";
    } catch (const HostError& e) {
        EXPECT_NE(std::string(e.what()).find("another ztr-runner"), std::string::npos) << e.what();
    }
    EXPECT_EQ(readBytes(staging / "game"), (Bytes{1, 2, 3}));
    ::close(other);

    stageGame(data, staging, compiledDataKey(), std::chrono::milliseconds(100));
    EXPECT_FALSE(lockIsFree(staging));
    runCommand("e", staging, [] {});
    EXPECT_FALSE(lockIsFree(staging));
    runCommand("f", staging, [] {});
    EXPECT_TRUE(lockIsFree(staging));
}

}  // namespace
}  // namespace ztr::host
