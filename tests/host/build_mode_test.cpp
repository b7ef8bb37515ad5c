#include "build_mode.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "host/host_fixture.h"

namespace ztr::host {
namespace {

namespace fs = std::filesystem;
using test::pattern;
using test::readBytes;
using test::writeBytes;

TEST(BuildMode, OnlyAnExactLastArgumentSelectsIt) {
    struct Case {
        std::vector<const char*> args;  // after the program name
        bool build;
    };
    const Case cases[] = {
        {{}, false},
        {{"--build"}, true},
        {{"game", "--build"}, true},
        {{"--build", "game"}, false},
        {{"--BUILD"}, false},
        {{"--build "}, false},
        {{"-build"}, false},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv{"ztr-runner"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(isBuildCommand(static_cast<int>(argv.size()), argv.data()), c.build)
            << (c.args.empty() ? "(none)" : c.args.back());
    }
}

// A copy of the real executable in a temporary folder, beside its own data folder.
struct Runner : ::testing::Test {
    test::TempDir root;
    fs::path exe = root.path / "ztr-runner";
    fs::path data = root.path / "data";
    GameFiles plain{pattern(5000, 1), pattern(200000, 2), pattern(999, 3)};
    std::string err;

    void SetUp() override {
        fs::copy_file(ZTR_RUNNER_EXE, exe);
        resetData();
    }

    // The plain files of an author's game, and nothing else.
    void resetData() {
        fs::remove_all(data);
        fs::create_directories(data / "sound");
        writeBytes(data / "game", plain.game);
        writeBytes(data / "texture", plain.texture);
        writeBytes(data / "uv", plain.uv);
        writeBytes(data / "icon", pattern(64, 4));
        writeBytes(data / "sound" / "jump", pattern(32, 5));
    }

    // Runs the copy with these arguments and a cache folder inside root; keeps its stderr.
    // A file size limit makes its writes fail past that many bytes, as on a full disk.
    int run(const std::vector<std::string>& args, rlim_t fileSizeLimit = RLIM_INFINITY) {
        fs::path errFile = root.path / "stderr.txt";
        pid_t pid = fork();
        if (pid == 0) {
            int fd = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(fd, 2);
            int null = ::open("/dev/null", O_WRONLY);
            dup2(null, 1);
            setenv("XDG_CACHE_HOME", (root.path / "cache").c_str(), 1);
            if (fileSizeLimit != RLIM_INFINITY) {
                signal(SIGXFSZ, SIG_IGN);  // stays ignored across exec: write() fails instead
                rlimit limit{fileSizeLimit, fileSizeLimit};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            std::vector<char*> argv{const_cast<char*>(exe.c_str())};
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(exe.c_str(), argv.data());
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        auto bytes = readBytes(errFile);
        err.assign(bytes.begin(), bytes.end());
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    }

    // Every file below data with its bytes: what "unchanged" compares.
    std::map<std::string, Bytes> snapshot() const {
        std::map<std::string, Bytes> files;
        for (const auto& e : fs::recursive_directory_iterator(data))
            if (e.is_regular_file()) files[fs::relative(e.path(), data)] = readBytes(e.path());
        return files;
    }
};

TEST_F(Runner, BuildSealsInPlaceAndStagingGivesTheSameBytesBack) {
    auto before = snapshot();
    ASSERT_EQ(run({"--build"}), 0) << err;
    auto after = snapshot();
    EXPECT_EQ(after.size(), before.size());  // no temporaries left behind
    EXPECT_EQ(after["icon"], before["icon"]);
    EXPECT_EQ(after["sound/jump"], before["sound/jump"]);
    EXPECT_EQ(after["game"].size(), plain.game.size() + 32);
    EXPECT_EQ(after["texture"].size(), plain.texture.size() + 36);
    EXPECT_EQ(after["uv"].size(), plain.uv.size() + 28);

    fs::path staging = root.path / "staged";
    stageGame(data, staging, compiledDataKey());
    EXPECT_EQ(readBytes(staging / "game"), plain.game);
    EXPECT_EQ(readBytes(staging / "texture"), plain.texture);
    EXPECT_EQ(readBytes(staging / "uv"), plain.uv);
    runCommand("f", staging, [] {});
}

TEST_F(Runner, ArgumentsOtherThanALastBuildStartNormally) {
    // The normal start tries to stage the still plain files and stops; nothing is sealed.
    auto before = snapshot();
    for (const auto& args : {std::vector<std::string>{"--build", "x"}, {"--BUILD"}, {}}) {
        EXPECT_NE(run(args), 0);
        EXPECT_EQ(snapshot(), before);
    }
    EXPECT_EQ(run({"x", "--build"}), 0) << err;
    EXPECT_NE(snapshot(), before);
}

TEST_F(Runner, AFailedBuildWritesNothing) {
    struct Case {
        const char* name;
        void (*damage)(const fs::path& data);
    };
    const Case cases[] = {
        {"uv missing", [](const fs::path& d) { fs::remove(d / "uv"); }},
        {"game missing", [](const fs::path& d) { fs::remove(d / "game"); }},
        {"texture unreadable (a folder)",
         [](const fs::path& d) {
             fs::remove(d / "texture");
             fs::create_directory(d / "texture");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        resetData();
        c.damage(data);
        auto before = snapshot();
        EXPECT_NE(run({"--build"}), 0);
        EXPECT_NE(err.find("cannot read"), std::string::npos) << err;
        EXPECT_EQ(snapshot(), before);
    }
}

TEST_F(Runner, AWriteFailureLeavesEveryPlainFileWhole) {
    // game fits under the limit, texture does not: not even game may be replaced.
    auto before = snapshot();
    EXPECT_NE(run({"--build"}, 100000), 0);
    EXPECT_NE(err.find("cannot write"), std::string::npos) << err;
    EXPECT_EQ(snapshot(), before);
}

}  // namespace
}  // namespace ztr::host
