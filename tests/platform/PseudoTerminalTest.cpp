/*
 * Opens the device path of a PseudoTerminal as a plain descriptor and checks that bytes, including
 * CR LF, zero and 0xff, pass unchanged both ways, with nothing echoed back to readFrame.
 */
#include "platform/PseudoTerminal.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

TEST(PseudoTerminal, BytesCrossBothWaysWithoutEcho) {
    platform::PseudoTerminal pty;
    ASSERT_TRUE(pty.ok()) << pty.error();
    int fd = ::open(pty.path().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "\x01\x03\r\n", 4), 4);
    EXPECT_EQ(pty.readFrame(1000, 20), std::string("\x01\x03\r\n", 4));
    ASSERT_TRUE(pty.write(std::string("\x00\xff", 2)));
    char back[2] = {};
    ASSERT_EQ(::read(fd, back, 2), 2);
    EXPECT_EQ(std::string(back, 2), std::string("\x00\xff", 2));
    // Nothing was echoed, so a short readFrame ends empty.
    EXPECT_EQ(pty.readFrame(50, 10), "");
    ::close(fd);
}
