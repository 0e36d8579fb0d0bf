/*
 * Checks the per-user instance lock: its file lies in XDG_RUNTIME_DIR when that is set, and
 * otherwise in TMPDIR under the name with the effective user id appended. A second lock of the
 * same name sees the first one as held. A folder, a link or another user's locked file at that
 * place leaves the lock Unavailable.
 */
#include "platform/InstanceLock.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

using platform::InstanceLock;

TEST(InstanceLock, OneInstancePerUserInTheRuntimeFolderOrUnderTheUserIdInTheTemporaryOne) {
    TempDir runtime, temporary;
    ScopedEnv tmpdir("TMPDIR", temporary.path().string());
    {
        ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime.path().string());
        InstanceLock first("$myprogram$");
        EXPECT_EQ(first.path(), runtime.path() / "$myprogram$");
        EXPECT_EQ(first.state(), InstanceLock::State::Acquired);
        // A second lock of the same name, even in this same process, finds the first one holding
        // it.
        EXPECT_EQ(InstanceLock("$myprogram$").state(), InstanceLock::State::HeldByOtherInstance);
    }
    ScopedEnv noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    // With no runtime folder the lock falls back to the temporary one, and its name carries the
    // effective user id.
    InstanceLock shared("$myprogram$");
    EXPECT_EQ(shared.path(), temporary.path() / ("$myprogram$-" + std::to_string(::geteuid())));
    EXPECT_TRUE(shared.acquired());
    EXPECT_TRUE(InstanceLock("$myprogram$").heldByOtherInstance());
}

// Whatever else stands at the lock's place, the tool starts without a lock rather than not at all:
// anyone could otherwise keep everyone else out by making that file.
TEST(InstanceLock, ALockThatIsNotThisUsersOwnLetsTheToolStart) {
    TempDir temporary;
    ScopedEnv tmpdir("TMPDIR", temporary.path().string());
    ScopedEnv noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    const auto place = temporary.path() / ("$myprogram$-" + std::to_string(::geteuid()));

    std::filesystem::create_directory(place);
    // A folder at the lock's place is neither taken nor reported as another instance.
    EXPECT_EQ(InstanceLock("$myprogram$").state(), InstanceLock::State::Unavailable) << "a folder";
    std::filesystem::remove(place);

    std::filesystem::create_symlink(temporary.path() / "elsewhere", place);
    EXPECT_EQ(InstanceLock("$myprogram$").state(), InstanceLock::State::Unavailable) << "a link";
    // The link's target was never created, so the lock does not follow a link to make its file.
    EXPECT_FALSE(std::filesystem::exists(temporary.path() / "elsewhere"));
    std::filesystem::remove(place);

    // Another user's file, locked by its owner: only the superuser can stage it here.
    const passwd* other = ::getpwnam("nobody");
    const int planted = ::open(place.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(planted, 0);
    // Changing a file's owner needs the superuser, so without it the last case is skipped.
    if (!other || ::fchown(planted, other->pw_uid, other->pw_gid) != 0) {
        ::close(planted);
        GTEST_SKIP() << "another user's file needs the superuser";
    }
    // The planted file is locked exclusively through its own descriptor, so it looks held, yet it
    // belongs to another user.
    ASSERT_EQ(::flock(planted, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(InstanceLock("$myprogram$").state(), InstanceLock::State::Unavailable) << "another user's";
    ::close(planted);
}
