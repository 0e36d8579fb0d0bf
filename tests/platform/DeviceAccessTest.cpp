/*
 * Checks how access to a device node is reported: the group that owns it, the advice that names
 * that group, and which errno values mean access was refused.
 */
#include "platform/DeviceAccess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <grp.h>
#include <unistd.h>

TEST(DeviceAccess, GroupOwningTheNode) {
    EXPECT_EQ(platform::deviceGroup("/dev/null"), "root");
    // A missing node has no group and reads as an empty string.
    EXPECT_EQ(platform::deviceGroup("/dev/tessaline-no-such-port"), "");
    // A node handed to another group reports that group, as a serial adapter's "dialout" would be.
    TempDir dir;
    const auto node = dir.write("ttyFAKE", "");
    const group* other = ::getgrnam("nogroup");
    // uid -1 keeps the owner and changes only the group; if that group is absent or the change is
    // not permitted, the check is left out.
    if (other && ::chown(node.c_str(), static_cast<uid_t>(-1), other->gr_gid) == 0) {
        EXPECT_EQ(platform::deviceGroup(node.string()), "nogroup");
    }
}

TEST(DeviceAccess, AdviceNamesTheGroupToJoinAndToLogInAgain) {
    EXPECT_EQ(platform::accessAdvice("/dev/null"),
              "Your user must be a member of the group \"root\" to use it: add it to the group (for example: "
              "sudo usermod -aG root $USER) and log in again.");
    // With no node to look at, the advice still names "dialout".
    const std::string unknown = platform::accessAdvice("/dev/tessaline-no-such-port");
    EXPECT_NE(unknown.find("\"dialout\""), std::string::npos) << unknown;
    EXPECT_NE(unknown.find("log in again"), std::string::npos) << unknown;
    EXPECT_TRUE(platform::accessRefused(EACCES));
    EXPECT_TRUE(platform::accessRefused(EPERM));
    EXPECT_FALSE(platform::accessRefused(EBUSY));
}
