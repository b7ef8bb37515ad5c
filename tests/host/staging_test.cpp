/*
 * Takes sealed game files through staging, use and deletion, and checks how the cache and game
 * data folders are chosen. The Staged fixture seals three known byte patterns; stageGame decrypts
 * them into the staging folder under a lock, and command "f" deletes them and gives the lock back.
 * The process holds that lock between the two calls, so a test that stages successfully has to end
 * with "f" or it would disturb later tests. Failures are checked by their message and by what
 * remains in the folder.
 */
#include "staging.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "container.h"
#include "host/host_fixture.h"

namespace ztr::host {
namespace {

namespace fs = std::filesystem;
using test::modeOf;
using test::pattern;
using test::readBytes;
using test::writeBytes;

// The order matches plainOf, where 0 is game, 1 is texture and 2 is uv. Loops that compare
// contents use one index for both.
const char* const kNames[] = {"game", "texture", "uv"};

// A sealed game in root/data and a staging folder that does not exist yet.
struct Staged : ::testing::Test {
    // root has to be declared first, because members are initialised in order and data and staging
    // are built from its path.
    test::TempDir root;
    fs::path data = root.path / "data";
    fs::path staging = root.path / "cache" / "ztr-runner";
    // The three contents differ in length and pattern, so files swapped during staging would not
    // compare equal.
    GameFiles plain{pattern(3000, 1), pattern(70000, 2), pattern(600, 3)};

    void SetUp() override {
        fs::create_directories(data);
        // Sealing uses the same compiledDataKey() that the tests later pass to stageGame; with
        // another key the files would not open.
        GameFiles sealed = sealSet(plain, compiledDataKey(), osRandom);
        writeBytes(data / "game", sealed.game);
        writeBytes(data / "texture", sealed.texture);
        writeBytes(data / "uv", sealed.uv);
    }
    const Bytes& plainOf(int i) const { return i == 0 ? plain.game : i == 1 ? plain.texture : plain.uv; }
    bool staged(const char* name) const { return fs::exists(staging / name); }
};

// What a second instance sees: its own open of the lock file.
bool lockIsFree(const fs::path& folder) {
    // flock belongs to the open file, not to the process. This separate open therefore conflicts
    // with a lock taken elsewhere in the same test program, just as another process would.
    int fd = ::open((folder / "staging.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot open the lock file");
    // LOCK_NB makes the probe answer at once instead of waiting. If it does get the lock, the
    // close below drops it again, so probing changes nothing.
    bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

TEST(StagingFolder, FollowsTheCacheFolderOfTheEnvironment) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* expect;  // nullptr: no usable folder
    };
    // XDG_CACHE_HOME counts only when it is an absolute path; unset, empty or relative, it gives
    // way to .cache below HOME. When HOME is no absolute path either, there is no folder to use
    // and the call throws.
    const Case cases[] = {
        {"/x/cache", "/h", "/x/cache/ztr-runner"},
        {nullptr, "/h", "/h/.cache/ztr-runner"},
        {"", "/h", "/h/.cache/ztr-runner"},
        {"relative/cache", "/h", "/h/.cache/ztr-runner"},
        {nullptr, nullptr, nullptr},
        {"", "relative", nullptr},
    };
    for (const auto& c : cases) {
        // A std::string cannot be built from a null pointer, so unset variables are given a
        // readable name here.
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
        // The 100000 old bytes exceed the longest new file, 70000. Writing over them without
        // truncation would leave a tail, and reusing the file would keep mode 0644; the checks
        // below catch both.
        writeBytes(staging / n, pattern(100000, 9));
        fs::permissions(staging / n, fs::perms(0644));
    }
    stageGame(data, staging, compiledDataKey());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(readBytes(staging / kNames[i]), plainOf(i)) << kNames[i];
        EXPECT_EQ(modeOf(staging / kNames[i]), 0600u) << kNames[i];
    }
    // The listing below makes sense only after a successful delete, so a failure here ends the
    // test.
    ASSERT_TRUE(runCommand("f", staging, [] {}).ok);
    // Nothing but the lock file is left: no plain text, no half-written temporaries.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(staging)) left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"staging.lock"});
}

TEST_F(Staged, CreatesAMissingFolderPrivately) {
    stageGame(data, staging, compiledDataKey());
    // Neither this folder nor its parent existed, so stageGame made both; the staging folder must
    // be closed to group and others from the start.
    EXPECT_EQ(modeOf(staging), 0700u);
    EXPECT_TRUE(staged("uv"));
    // This gives back the lock, which the process would otherwise carry into the next test.
    runCommand("f", staging, [] {});
}

// Every entry of the staging folder.
std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    // A directory is listed in no fixed order. Sorting lets the result be compared with a literal
    // list, in which names starting with a dot come first.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(Staged, AFailureRemovesWhatWasStagedWithEitherKindOfTemporary) {
    // A damaged texture: game was staged before it failed, uv never; the lock is free again.
    Bytes texture = readBytes(data / "texture");
    // Flipping one bit keeps the size unchanged, so the file can be rejected only when its content
    // is authenticated, after game has been handled.
    texture.back() ^= 1;
    writeBytes(data / "texture", texture);
    // The second round runs on the folder the first left behind, so it also needs the failed
    // attempt to have released its lock.
    for (bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed temporaries" : "named temporaries");
        try {
            stageGame(data, staging, compiledDataKey(), {.unnamedTemporaries = unnamed});
            ADD_FAILURE() << "staged a damaged texture";
        } catch (const HostError& e) {
            EXPECT_NE(std::string(e.what()).find("texture is damaged"), std::string::npos) << e.what();
        }
        EXPECT_EQ(entries(staging), std::vector<std::string>{"staging.lock"});
        // find returning 0 means the error starts with this text. After a failed staging the
        // process holds nothing, so "f" has nothing of its own to delete.
        EXPECT_TRUE(runCommand("f", staging, [] {}).error.find("no staged files") == 0);
    }
}

TEST_F(Staged, LeftoversOfAnEarlierRunAreRemovedBeforeStaging) {
    // What a run killed while staging or before "f" leaves: plain files and named temporaries.
    fs::create_directories(staging);
    // A named temporary is a dot, the file's name, another dot and six characters. Names that only
    // resemble this, like the longer suffix in the next list, must survive.
    const char* leftovers[] = {"game", "texture", ".game.Ab12Cd", ".texture.zzzzzz", ".uv.000000"};
    for (const char* n : leftovers) writeBytes(staging / n, pattern(5000, 7));
    // Not ours: kept.
    const char* others[] = {".game.toolongname", "gamex", "notes"};
    for (const char* n : others) writeBytes(staging / n, Bytes{1});
    for (bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed temporaries" : "named temporaries");
        stageGame(data, staging, compiledDataKey(), {.unnamedTemporaries = unnamed});
        // The want list is in sorted order because entries returns it so. All five leftovers are
        // gone or replaced, while the three foreign names remain beside the new files and the
        // lock.
        std::vector<std::string> want{".game.toolongname", "game", "gamex", "notes", "staging.lock",
                                      "texture", "uv"};
        EXPECT_EQ(entries(staging), want);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(readBytes(staging / kNames[i]), plainOf(i)) << kNames[i];
        ASSERT_TRUE(runCommand("f", staging, [] {}).ok);
        // The leftovers are put back so that the next round, with the other kind of temporary,
        // starts from the same state.
        for (const char* n : leftovers) writeBytes(staging / n, pattern(5000, 7));
    }
}

TEST_F(Staged, AFolderOthersCouldChangeIsRefused) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* expect;
    };
    const fs::path elsewhere = root.path / "elsewhere";
    const Case cases[] = {
        {"a link to a folder", [&](const fs::path& p) { fs::create_directories(elsewhere); fs::create_directory_symlink(elsewhere, p); }, "is a symbolic link"},
        {"writable by all", [](const fs::path& p) { fs::create_directory(p); fs::permissions(p, fs::perms(0777)); }, "other users can write to it (mode 777)"},
        {"writable by the group", [](const fs::path& p) { fs::create_directory(p); fs::permissions(p, fs::perms(0770)); }, "mode 770"},
        {"another user's", [](const fs::path& p) { fs::create_directory(p); fs::permissions(p, fs::perms(0700)); if (::chown(p.c_str(), 65534, 65534) != 0) throw std::runtime_error("chown"); }, "belongs to another user (uid 65534)"},
        {"a file", [](const fs::path& p) { writeBytes(p, Bytes{1}); }, "not a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Giving a folder to another user requires root, so an ordinary run skips this row before
        // anything is created.
        if (std::string(c.name) == "another user's" && ::geteuid() != 0) continue;  // needs chown
        // The rows use create_directory, which makes a single level, so the parent must be there
        // first.
        fs::create_directories(staging.parent_path());
        c.make(staging);
        try {
            stageGame(data, staging, compiledDataKey());
            ADD_FAILURE() << "staged into it";
        } catch (const HostError& e) {
            // The message has to name the folder as well as the reason, so both parts are looked
            // for separately.
            EXPECT_NE(std::string(e.what()).find("cannot use the staging folder " + staging.string()), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.expect), std::string::npos) << e.what();
        }
        // In the link row this shows that nothing was written through the link into its target.
        EXPECT_FALSE(fs::exists(elsewhere / "game"));
        // Removing a link leaves its target alone, so elsewhere needs its own removal before the
        // next row.
        fs::remove_all(staging);
        fs::remove_all(elsewhere);
    }
    // A private folder of the user's own is used.
    fs::create_directory(staging);
    // The mode is set explicitly because the one given by create_directory depends on the umask.
    fs::permissions(staging, fs::perms(0700));
    stageGame(data, staging, compiledDataKey());
    EXPECT_TRUE(runCommand("f", staging, [] {}).ok);
}

TEST_F(Staged, SealedFilesAboveTheLimitAreRefusedBeforeDecrypting) {
    // A sparse sealed texture far beyond the limit: refused at once, nothing staged.
    {
        int fd = ::open((data / "texture").c_str(), O_WRONLY | O_TRUNC);
        ASSERT_GE(fd, 0);
        // Extending an emptied file leaves a hole, so the 4 GiB take almost no disk space. The
        // off_t operand makes the shift 64 bits wide; in an int, 4 << 30 would overflow.
        ASSERT_EQ(::ftruncate(fd, off_t{4} << 30), 0);
        ::close(fd);
    }
    try {
        // The lowered limit of 1048576 bytes still admits the small sealed game, so the texture is
        // the file that is refused.
        stageGame(data, staging, compiledDataKey(), {.maxSealedSize = 1 << 20});
        ADD_FAILURE() << "staged a 4 GiB texture";
    } catch (const HostError& e) {
        EXPECT_NE(std::string(e.what()).find("sealed texture is too large (4294967296 bytes; this build opens at most 1048576)"), std::string::npos) << e.what();
    }
    EXPECT_EQ(entries(staging), std::vector<std::string>{"staging.lock"});
    // The memory test below depends on this default, since its 256 MiB file must pass the size
    // check and reach decryption.
    EXPECT_EQ(kMaxSealedSize, uint64_t{512} << 20) << "the default limit";
}

TEST_F(Staged, DecryptionMemoryDoesNotGrowWithTheFile) {
    // A 256 MiB sparse sealed game (under the limit) fails its tag; a child process stages it
    // and its peak resident memory is measured.
    {
        int fd = ::open((data / "game").c_str(), O_WRONLY | O_TRUNC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t{256} << 20), 0);
        ::close(fd);
    }
    // Peak memory is recorded per process and does not go down again, so a child keeps the tests
    // run earlier from adding their own peaks during the measurement.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must leave through _exit on each path. Returning would run the rest of the test
    // program twice and destroy the fixture the parent still uses.
    if (child == 0) {
        try {
            stageGame(data, staging, compiledDataKey());
        } catch (const HostError& e) {
            ::_exit(std::string(e.what()).find("game is damaged") != std::string::npos ? 0 : 2);
        }
        ::_exit(3);
    }
    int status = 0;
    struct rusage usage {};
    // wait4 reports the usage of this one child, unlike getrusage, which sums up or takes the
    // maximum over all children waited for.
    ASSERT_EQ(::wait4(child, &status, 0, &usage), child);
    // The exit codes separate the outcomes: 0 is the expected damage error, 2 another HostError
    // and 3 a staging that wrongly succeeded.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // Linux gives ru_maxrss in KiB, so the bound is 64 MiB, a quarter of the file. Loading the
    // whole file at once would exceed it.
    EXPECT_LT(usage.ru_maxrss, 64 * 1024) << "peak KiB";  // the file is 256 MiB
    for (const char* n : kNames) EXPECT_FALSE(staged(n)) << n;
}

TEST(GameDataFolder, OneFolderPerRealGameFolder) {
    test::TempDir root;
    fs::create_directories(root.path / "a" / "data");
    fs::create_directories(root.path / "b" / "data");
    fs::create_directory_symlink(root.path / "a", root.path / "link");
    test::ScopedEnv xdg("XDG_DATA_HOME", "/x/share"), home("HOME", "/h");
    const fs::path a = gameDataFolder(root.path / "a" / "data");
    EXPECT_EQ(a.parent_path(), fs::path("/x/share/ztr-runner"));
    // The folder's name is 32 characters long and depends on the resolved game folder, which is
    // why a and b differ while the link and the detour lead to the same one.
    EXPECT_EQ(a.filename().string().size(), 32u);
    EXPECT_NE(a, gameDataFolder(root.path / "b" / "data"));
    // The same folder reached through a link or a detour is the same game.
    EXPECT_EQ(a, gameDataFolder(root.path / "link" / "data"));
    EXPECT_EQ(a, gameDataFolder(root.path / "b" / ".." / "a" / "data"));
    // This inner setting overrides the earlier one. A relative XDG_DATA_HOME is ignored in favour
    // of HOME, and the unchanged last component shows that the name does not depend on where the
    // data folder lies.
    test::ScopedEnv noXdg("XDG_DATA_HOME", "relative");
    EXPECT_EQ(gameDataFolder(root.path / "a" / "data"), "/h/.local/share/ztr-runner" / a.filename());
}

TEST(GameDataFolder, StartsFromTheOlderSharedWebDataOnce) {
    test::TempDir root;
    const fs::path staging = root.path / "cache", older = staging / "webview";
    fs::create_directories(older / "databases" / "indexeddb");
    const auto text = [](std::string_view t) { return std::vector<uint8_t>(t.begin(), t.end()); };
    test::writeBytes(older / "databases" / "indexeddb" / "save.sqlite3", text("slots"));
    // The parents of this folder do not exist yet, so adopting the data has to create them too.
    const fs::path game = root.path / "share" / "ztr-runner" / "0123";
    EXPECT_TRUE(adoptOlderWebData(staging, game));
    EXPECT_EQ(test::readBytes(game / "databases" / "indexeddb" / "save.sqlite3"), text("slots"));
    EXPECT_EQ(test::modeOf(game), 0700u);
    EXPECT_TRUE(fs::exists(older)) << "other games started from it too";
    // A leftover .part folder next to the target would mean that the copy was not finished or not
    // tidied up.
    EXPECT_FALSE(fs::exists(game.string() + ".part"));
    // Once the game has its own folder, the older data never replaces it.
    test::writeBytes(game / "databases" / "indexeddb" / "save.sqlite3", text("newer"));
    // An existing game folder decides the answer: the call returns false and leaves the newer save
    // as it is, although the older data is still there.
    EXPECT_FALSE(adoptOlderWebData(staging, game));
    EXPECT_EQ(test::readBytes(game / "databases" / "indexeddb" / "save.sqlite3"), text("newer"));
    // Nothing older: nothing made.
    const fs::path other = root.path / "share" / "ztr-runner" / "4567";
    EXPECT_FALSE(adoptOlderWebData(root.path / "nothing", other));
    EXPECT_FALSE(fs::exists(other));
}

TEST_F(Staged, AMissingSealedFileStagesNothing) {
    fs::remove(data / "texture");
    try {
        stageGame(data, staging, compiledDataKey());
        ADD_FAILURE() << "staged without a texture";
    } catch (const HostError& e) {
        EXPECT_NE(std::string(e.what()).find("texture"), std::string::npos) << e.what();
    }
    // The sealed game is present and comes before the texture, yet it must not stay behind when
    // the set is incomplete.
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
    // Names are matched by case and in full, and an unknown one is put into the message unchanged,
    // so an empty name leaves two blanks. "f" has to be last, since the other rows expect the
    // files to be present.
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
        // The callback stands for showing a dialog; counting its calls proves that "e" runs it
        // once and the other names do not.
        CommandAnswer a = runCommand(c.name, staging, [&] { ++dialogs; });
        EXPECT_EQ(a.ok, c.ok);
        EXPECT_EQ(a.error, c.error);
        EXPECT_EQ(dialogs, c.dialogs);
        for (const char* n : kNames) EXPECT_EQ(staged(n), !c.deletes) << n;
    }
}

TEST_F(Staged, DeleteAnswersAMissingFileAndStillDeletesTheRest) {
    stageGame(data, staging, compiledDataKey());
    fs::remove(staging / "texture");
    CommandAnswer a = runCommand("f", staging, [] {});
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.error, "cannot delete " + (staging / "texture").string() + ": No such file or directory");
    // uv comes after the missing texture, so its absence shows that deletion went on past the
    // error.
    for (const char* n : kNames) EXPECT_FALSE(staged(n)) << n;
    // The lock is released even though the answer was an error, so another instance is not kept
    // waiting.
    EXPECT_TRUE(lockIsFree(staging));
}

TEST_F(Staged, DeleteActsOnlyWhileThisProcessHoldsTheLock) {
    // Before staging, and after its own "f", this process must not delete another's files.
    fs::create_directories(staging);
    for (const char* n : kNames) writeBytes(staging / n, Bytes{9});
    CommandAnswer before = runCommand("f", staging, [] {});
    EXPECT_FALSE(before.ok);
    // The same text answers both a process that has not staged yet and one that has already
    // deleted its files.
    EXPECT_EQ(before.error, "no staged files to delete: this runner's were deleted already");
    stageGame(data, staging, compiledDataKey());
    ASSERT_TRUE(runCommand("f", staging, [] {}).ok);
    // Another instance stages now (its files stand in for it) and holds the lock.
    for (const char* n : kNames) writeBytes(staging / n, Bytes{7});
    int other = ::open((staging / "staging.lock").c_str(), O_RDWR | O_CLOEXEC);
    // Getting the lock at once confirms that the "f" above released it. From here the folder
    // belongs to the other descriptor.
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    CommandAnswer again = runCommand("f", staging, [] {});
    EXPECT_FALSE(again.ok);
    EXPECT_EQ(again.error, before.error);
    // The files still hold the other instance's byte, so the refused command did not touch them
    // before answering.
    for (const char* n : kNames) EXPECT_EQ(readBytes(staging / n), Bytes{7}) << n;
    ::close(other);
}

TEST_F(Staged, AnInstanceHoldsTheFolderFromStagingUntilDelete) {
    fs::create_directories(staging);
    // Another instance is loading: this one waits, then stops without touching its files.
    int other = ::open((staging / "staging.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    writeBytes(staging / "game", Bytes{1, 2, 3});
    try {
        // The short wait makes the test give up after about 100 ms while the other descriptor
        // keeps the lock.
        stageGame(data, staging, compiledDataKey(), {.lockWait = std::chrono::milliseconds(100)});
        ADD_FAILURE() << "staged over another instance";
    } catch (const HostError& e) {
        EXPECT_NE(std::string(e.what()).find("another ztr-runner"), std::string::npos) << e.what();
    }
    // The name game is one that staging clears as a leftover, so its survival shows that the lock
    // is taken before any cleaning.
    EXPECT_EQ(readBytes(staging / "game"), (Bytes{1, 2, 3}));
    ::close(other);

    stageGame(data, staging, compiledDataKey(), {.lockWait = std::chrono::milliseconds(100)});
    // The lock outlives the stageGame call and also the "e" command; "f" is what ends it, as the
    // probes after each step show.
    EXPECT_FALSE(lockIsFree(staging));
    runCommand("e", staging, [] {});
    EXPECT_FALSE(lockIsFree(staging));
    runCommand("f", staging, [] {});
    EXPECT_TRUE(lockIsFree(staging));
}

}  // namespace
}  // namespace ztr::host
