#include "platform/DeviceAccess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <unistd.h>

TEST(DeviceAccess, GroupOwningTheNode) {
    EXPECT_EQ(platform::deviceGroup("/dev/null"), "root");
    EXPECT_EQ(platform::deviceGroup("/dev/tessaline-no-such-port"), "");
    // A node handed to another group reports that group, as a serial adapter's "dialout" would be.
    TempDir dir;
    const auto node = dir.write("ttyFAKE", "");
    const group* other = ::getgrnam("nogroup");
    if (other && ::chown(node.c_str(), static_cast<uid_t>(-1), other->gr_gid) == 0) {
        EXPECT_EQ(platform::deviceGroup(node.string()), "nogroup");
    }
}
