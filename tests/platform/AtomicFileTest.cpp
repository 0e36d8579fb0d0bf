/*
 * Checks platform::AtomicFile and writeFileAtomically, which save a file by writing a temporary
 * beside it, syncing it, renaming it over the target and then syncing the folder. InjectedFaults
 * makes the next chosen system call fail with a given errno, or shortens writes, so the handling
 * of each step can be checked. DieAt kills a forked child at one step to show what a crash leaves
 * on disk. A failed save must keep the old file and leave no temporary. It reports the errno, the
 * system's reason text, and the path joined to that reason.
 */
#include "platform/AtomicFile.h"
#include "platform/ErrorText.h"
#include "support/InjectedFaults.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

TEST(AtomicFile, ShorterContentsReplaceTheWholeFile) {
    TempDir dir;
    // The old contents are longer than the new, so a save that wrote in place without truncating
    // would leave their tail behind.
    const auto path = dir.write("a.kxc", "a long line that is longer than the next contents\r\n");
    std::string error;
    ASSERT_TRUE(platform::writeFileAtomically(path, "short\r\n", &error)) << error;
    EXPECT_EQ(dir.read("a.kxc"), "short\r\n");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"a.kxc"});
}

TEST(AtomicFile, FailedRenameLeavesTargetAndNoTemporaryFile) {
    TempDir dir;
    fs::create_directory(dir.path() / "busy");
    dir.write("busy/inside", "kept");
    std::string error;
    // The target is a folder, so the rename over it fails; the error text names the path followed
    // by ": ".
    EXPECT_FALSE(platform::writeFileAtomically(dir.path() / "busy", "x", &error));
    EXPECT_NE(error.find("busy: "), std::string::npos) << error;
    EXPECT_EQ(dir.names(), std::vector<std::string>{"busy"});
    EXPECT_EQ(dir.read("busy/inside"), "kept");
}

TEST(AtomicFile, InterruptedAndShortWritesStillSaveTheWholeContents) {
    TempDir dir;
    const auto path = dir.write("a.kxc", "old\r\n");
    const std::string contents = "[Device]\r\nAddress=17\r\nTag=FT-101\r\n";
    InjectedFaults faults;
    // Writes are shortened, and the first write and the first fsync fail with EINTR. The save must
    // retry until every byte is written and synced.
    faults.limitWrites(5);
    faults.failNext(InjectedFaults::Call::Write, EINTR);
    faults.failNext(InjectedFaults::Call::Fsync, EINTR);
    platform::AtomicFile file(path);
    ASSERT_TRUE(file.write(contents)) << file.errorText();
    // error() is 0 after a success, even though interrupted calls happened along the way.
    EXPECT_EQ(file.error(), 0);
    EXPECT_EQ(dir.read("a.kxc"), contents);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"a.kxc"});
}

TEST(AtomicFile, AFailedSaveKeepsTheSystemsReasonAndTheOldFile) {
    using Call = InjectedFaults::Call;
    struct Case {
        Call call;
        int error;
    };
    // One injected failure per case, at each step of a save: open, write, fsync, close and rename.
    const Case cases[] = {
        {Call::Open, EACCES},  {Call::Open, EROFS},   {Call::Write, ENOSPC},
        {Call::Write, EIO},    {Call::Fsync, ENOSPC}, {Call::Fsync, EIO},
        {Call::Close, EDQUOT}, {Call::Rename, EXDEV}, {Call::Rename, EACCES},
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE puts the errno's text into any failure message, so the failing case can be
        // told apart.
        SCOPED_TRACE(platform::errorText(c.error));
        TempDir dir;
        const auto path = dir.write("a.kxc", "old\r\n");
        InjectedFaults faults;
        faults.failNext(c.call, c.error);
        platform::AtomicFile file(path);
        EXPECT_FALSE(file.write("new contents\r\n"));
        EXPECT_EQ(file.error(), c.error);
        EXPECT_EQ(file.reason(), platform::errorText(c.error));
        // errorText is the path, ": " and the reason, the same form writeFileAtomically returns.
        EXPECT_EQ(file.errorText(), path.string() + ": " + platform::errorText(c.error));
        EXPECT_EQ(dir.read("a.kxc"), "old\r\n");
        EXPECT_EQ(dir.names(), std::vector<std::string>{"a.kxc"});
    }
}

TEST(AtomicFile, AFolderThatIsNotThereGivesItsReasonThroughBothInterfaces) {
    TempDir dir;
    const auto path = dir.path() / "missing" / "a.kxc";
    platform::AtomicFile file(path);
    EXPECT_FALSE(file.write("x"));
    // A missing folder fails at open with ENOENT. The string interface reports it as the path, ":
    // " and the reason.
    EXPECT_EQ(file.error(), ENOENT);
    EXPECT_EQ(file.reason(), "No such file or directory");

    std::string error;
    EXPECT_FALSE(platform::writeFileAtomically(path, "x", &error));
    EXPECT_EQ(error, path.string() + ": No such file or directory");
}

namespace {

// Where a save's process dies, as a killed program or a power cut leaves it.
enum class DeathAt { HalfWritten, Fsync, Rename, FolderSync };

// Passes every call on to the real system calls except at the chosen step, where it kills the
// process with SIGKILL, so no cleanup code runs.
class DieAt : public platform::SystemCalls {
public:
    explicit DieAt(DeathAt at) : at_(at) {}
    ssize_t write(int fd, const void* data, size_t size) override {
        if (at_ == DeathAt::HalfWritten) {
            // Half of this write call's bytes reach the temporary before the kill, leaving a
            // partly written file behind.
            SystemCalls::write(fd, data, size / 2);
            ::raise(SIGKILL);
        }
        return SystemCalls::write(fd, data, size);
    }
    int fsync(int fd) override {
        // The first sync is the file's, the second the folder's after the rename.
        if ((at_ == DeathAt::Fsync && fsyncs_ == 0) || (at_ == DeathAt::FolderSync && fsyncs_ == 1))
            ::raise(SIGKILL);
        ++fsyncs_;
        return SystemCalls::fsync(fd);
    }
    int rename(const char* from, const char* to) override {
        if (at_ == DeathAt::Rename)
            ::raise(SIGKILL);
        return SystemCalls::rename(from, to);
    }

private:
    DeathAt at_;
    // Counts the syncs that went through; 0 means the next sync is the file's, 1 means it is the
    // folder's.
    int fsyncs_ = 0;
};

} // namespace

// Killed anywhere, a save leaves the old file or the whole new one; the next save clears what the
// dead one left behind.
TEST(AtomicFile, AProcessKilledAnywhereInASaveLeavesAWholeFile) {
    const std::string old = "[Modbus]\r\nPort=3\r\n";
    // Large contents, so a half write leaves something that differs from both the old and the new
    // file.
    const std::string replacement(100000, 'x');
    const struct {
        DeathAt at;
        bool renamed;
    } cases[] = {{DeathAt::HalfWritten, false},
                 {DeathAt::Fsync, false},
                 {DeathAt::Rename, false},
                 {DeathAt::FolderSync, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.at));
        TempDir dir;
        const auto path = dir.write("settings.ini", old);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            DieAt dying(c.at);
            // The override is installed only in the child, so the parent's own saves below use the
            // real calls.
            platform::SystemCalls::Override inUse(dying);
            platform::AtomicFile(path).write(replacement);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child died in the save";
        // Only a death after the rename, at the folder's sync, leaves the new contents; every
        // earlier one leaves the old.
        EXPECT_EQ(dir.read("settings.ini"), c.renamed ? replacement : old);
        std::string error;
        // The next save must succeed and remove what the dead one left, so only settings.ini
        // remains.
        ASSERT_TRUE(platform::writeFileAtomically(path, "next", &error)) << error;
        EXPECT_EQ(dir.names(), std::vector<std::string>{"settings.ini"});
    }
}

// After the rename the new file is in place, but until the folder is synced a power cut may bring
// the old one back: a failed sync is no success. A file system that cannot sync folders is no failure.
TEST(AtomicFile, TheFoldersSyncDecidesTheResult) {
    using Call = InjectedFaults::Call;
    for (const int error : {EIO, EINVAL}) {
        SCOPED_TRACE(platform::errorText(error));
        TempDir dir;
        const auto path = dir.write("a.kxc", "old\r\n");
        InjectedFaults faults;
        // The first sync, the file's, is given 0 so it goes through; only the second, the
        // folder's, fails with the case's error.
        faults.failNext(Call::Fsync, 0);
        faults.failNext(Call::Fsync, error);
        platform::AtomicFile file(path);
        // EINVAL counts as a file system that cannot sync folders: success, with error 0. EIO is a
        // failure even though the new contents are already in place.
        EXPECT_EQ(file.write("new\r\n"), error == EINVAL);
        EXPECT_EQ(file.error(), error == EINVAL ? 0 : error);
        // Both syncs were attempted in each case, whatever the result.
        EXPECT_EQ(faults.calls(Call::Fsync), 2);
        EXPECT_EQ(dir.read("a.kxc"), "new\r\n");
        EXPECT_EQ(dir.names(), std::vector<std::string>{"a.kxc"});
    }
}

// Renamed over, a FIFO, a device node or a terminal would become a plain file.
TEST(AtomicFile, WhatIsNoRegularFileIsNeverReplaced) {
    TempDir dir;
    const fs::path fifo = dir.path() / "pipe.kxc";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A symbolic link to the FIFO is refused as well, so the check looks at what the link points
    // to.
    fs::create_symlink(fifo, dir.path() / "link.kxc");
    for (const fs::path& path : {fifo, dir.path() / "link.kxc"}) {
        std::string error;
        // canReplaceFile gives the same refusal as a save would, without writing anything.
        EXPECT_FALSE(platform::canReplaceFile(path, &error));
        EXPECT_FALSE(platform::writeFileAtomically(path, "x", &error));
        EXPECT_EQ(error, path.string() + ": not a regular file");
    }
    // Neither the check nor the refused save turned the FIFO into a plain file.
    EXPECT_TRUE(fs::is_fifo(fifo));
    std::string error;
    // A path in a missing folder is refused with ENOENT, while a new file in an existing folder
    // may be made; the check creates nothing.
    EXPECT_FALSE(platform::canReplaceFile(dir.path() / "no-folder" / "a.kxc", &error));
    EXPECT_EQ(error, (dir.path() / "no-folder" / "a.kxc").string() + ": " + platform::errorText(ENOENT));
    EXPECT_TRUE(platform::canReplaceFile(dir.path() / "new.kxc", &error));
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"link.kxc", "pipe.kxc"}));
}

// The rename would replace a file the user made read-only: it is refused as a write to it would be.
TEST(AtomicFile, AReadOnlyFileIsNotReplaced) {
    TempDir dir;
    const auto path = dir.write("a.kxc", "kept\r\n");
    // Read-only for everyone, while the folder stays writable, so a rename would still succeed if
    // the save did not refuse it first.
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    std::string error;
    EXPECT_FALSE(platform::canReplaceFile(path, &error));
    EXPECT_EQ(error, path.string() + ": " + platform::errorText(EACCES));
    error.clear();
    EXPECT_FALSE(platform::writeFileAtomically(path, "new\r\n", &error));
    EXPECT_EQ(error, path.string() + ": " + platform::errorText(EACCES));
    EXPECT_EQ(dir.read("a.kxc"), "kept\r\n");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"a.kxc"});
}

// A save killed between writing and renaming leaves its temporary file; the next save of the same
// file removes it, but not the temporary of a save still under way in a running process.
TEST(AtomicFile, TemporariesOfSavesThatDiedAreRemoved) {
    TempDir dir;
    // A temporary named with this process's own id counts as a save still under way, so it is
    // kept.
    const std::string running = ".a.kxc.tmp-" + std::to_string(::getpid()) + "-999";
    // A temporary of this file named with a process id that no running process has, as a dead save
    // leaves it.
    dir.write(".a.kxc.tmp-2147483647-0", "half");
    dir.write(running, "in progress");
    // Temporaries of another file, and names not in the pid-number pattern, are left alone.
    dir.write(".b.kxc.tmp-2147483647-0", "another file's");
    dir.write(".a.kxc.tmp-notours", "not of our naming");
    std::string error;
    ASSERT_TRUE(platform::writeFileAtomically(dir.path() / "a.kxc", "new", &error)) << error;
    EXPECT_EQ(dir.names(),
              (std::vector<std::string>{running, ".a.kxc.tmp-notours", ".b.kxc.tmp-2147483647-0", "a.kxc"}));
}
