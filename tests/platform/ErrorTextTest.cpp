/*
 * Checks that an errno number becomes the system's message text, and that an unknown number
 * becomes text that still shows it.
 */
#include "platform/ErrorText.h"

#include <gtest/gtest.h>

#include <cerrno>

TEST(ErrorText, GivesTheSystemsTextForTheNumber) {
    EXPECT_EQ(platform::errorText(ENOENT), "No such file or directory");
    EXPECT_EQ(platform::errorText(EACCES), "Permission denied");
    EXPECT_EQ(platform::errorText(ENOSPC), "No space left on device");
    EXPECT_NE(platform::errorText(987654).find("987654"), std::string::npos) << platform::errorText(987654);
}
