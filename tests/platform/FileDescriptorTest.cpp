/*
 * Checks the wrapper that owns a descriptor: moving hands ownership over and leaves the source at
 * -1, assigning or resetting closes what was held, release gives it up without closing it, and
 * destruction closes it.
 */
#include "platform/FileDescriptor.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

using platform::FileDescriptor;

namespace {

int openNull() {
    return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

bool isOpen(int fd) {
    // F_GETFD fails on a number with no open descriptor behind it, so this tells closed from open
    // without reading.
    return ::fcntl(fd, F_GETFD) != -1;
}

} // namespace

TEST(FileDescriptor, ClosesWhatItOwnsWhenItGoesOrIsReplaced) {
    const int first = openNull();
    const int second = openNull();
    {
        FileDescriptor owner(first);
        FileDescriptor moved(std::move(owner));
        EXPECT_FALSE(owner.valid());
        EXPECT_EQ(owner.get(), -1);
        EXPECT_EQ(moved.get(), first);

        FileDescriptor assigned(second);
        assigned = std::move(moved); // closes second, takes first
        EXPECT_FALSE(isOpen(second));
        EXPECT_EQ(assigned.get(), first);
        EXPECT_TRUE(isOpen(first));
    }
    EXPECT_FALSE(isOpen(first));
}

TEST(FileDescriptor, ReleaseGivesUpAndResetReplaces) {
    const int fd = openNull();
    FileDescriptor owner(fd);
    // release hands the number back and leaves the owner empty, so the descriptor stays open for
    // reset to take again.
    EXPECT_EQ(owner.release(), fd);
    EXPECT_FALSE(owner);
    owner.reset(fd);
    EXPECT_TRUE(isOpen(fd));
    // The error that made a caller give the descriptor up survives the close.
    errno = EBUSY;
    owner.reset();
    EXPECT_EQ(errno, EBUSY);
    EXPECT_FALSE(isOpen(fd));
}
