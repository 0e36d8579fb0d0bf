#include "platform/AtomicFile.h"
#include "InjectedFaults.h"
#include "platform/ErrorText.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> namesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(AtomicFile, ShorterContentsReplaceTheWholeFile) {
    TempDir dir;
    const auto path = dir.write("a.kxc", "a long line that is longer than the next contents\r\n");
    std::string error;
    ASSERT_TRUE(platform::writeFileAtomically(path, "short\r\n", &error)) << error;
    EXPECT_EQ(dir.read("a.kxc"), "short\r\n");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"a.kxc"});
}

TEST(AtomicFile, FailedRenameLeavesTargetAndNoTemporaryFile) {
    TempDir dir;
    fs::create_directory(dir.path() / "busy");
    dir.write("busy/inside", "kept");
    std::string error;
    EXPECT_FALSE(platform::writeFileAtomically(dir.path() / "busy", "x", &error));
    EXPECT_NE(error.find("busy: "), std::string::npos) << error;
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"busy"});
    EXPECT_EQ(dir.read("busy/inside"), "kept");
}

TEST(AtomicFile, InterruptedAndShortWritesStillSaveTheWholeContents) {
    TempDir dir;
    const auto path = dir.write("a.kxc", "old\r\n");
    const std::string contents = "[Device]\r\nAddress=17\r\nTag=FT-101\r\n";
    InjectedFaults faults;
    faults.limitWrites(5);
    faults.failNext(InjectedFaults::Call::Write, EINTR);
    faults.failNext(InjectedFaults::Call::Fsync, EINTR);
    platform::AtomicFile file(path);
    ASSERT_TRUE(file.write(contents)) << file.errorText();
    EXPECT_EQ(file.error(), 0);
    EXPECT_EQ(dir.read("a.kxc"), contents);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"a.kxc"});
}

TEST(AtomicFile, AFailedSaveKeepsTheSystemsReasonAndTheOldFile) {
    using Call = InjectedFaults::Call;
    struct Case {
        Call call;
        int error;
    };
    const Case cases[] = {
        {Call::Open, EACCES}, {Call::Write, ENOSPC}, {Call::Write, EIO},
        {Call::Fsync, EIO},   {Call::Close, EDQUOT}, {Call::Rename, EXDEV},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::errorText(c.error));
        TempDir dir;
        const auto path = dir.write("a.kxc", "old\r\n");
        InjectedFaults faults;
        faults.failNext(c.call, c.error);
        platform::AtomicFile file(path);
        EXPECT_FALSE(file.write("new contents\r\n"));
        EXPECT_EQ(file.error(), c.error);
        EXPECT_EQ(file.reason(), platform::errorText(c.error));
        EXPECT_EQ(file.errorText(), path.string() + ": " + platform::errorText(c.error));
        EXPECT_EQ(dir.read("a.kxc"), "old\r\n");
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"a.kxc"});
    }
}

TEST(AtomicFile, AFolderThatIsNotThereGivesItsReasonThroughBothInterfaces) {
    TempDir dir;
    const auto path = dir.path() / "missing" / "a.kxc";
    platform::AtomicFile file(path);
    EXPECT_FALSE(file.write("x"));
    EXPECT_EQ(file.error(), ENOENT);
    EXPECT_EQ(file.reason(), "No such file or directory");

    std::string error;
    EXPECT_FALSE(platform::writeFileAtomically(path, "x", &error));
    EXPECT_EQ(error, path.string() + ": No such file or directory");
}

namespace {

// Renames nothing: the process dies where the new file is on disk under its temporary name and the
// rename has not yet happened, as a killed program or a power cut leaves it.
class DieBeforeRename : public platform::SystemCalls {
public:
    int rename(const char*, const char*) override {
        ::raise(SIGKILL);
        return -1;
    }
};

} // namespace

TEST(AtomicFile, AProcessKilledBetweenWriteAndRenameLeavesTheOldFileWhole) {
    TempDir dir;
    const auto path = dir.write("settings.ini", "[Modbus]\r\nPort=3\r\n");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        DieBeforeRename dying;
        platform::SystemCalls::Override inUse(dying);
        platform::AtomicFile(path).write(std::string(100000, 'x'));
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child died at the rename";
    EXPECT_EQ(dir.read("settings.ini"), "[Modbus]\r\nPort=3\r\n");
}
