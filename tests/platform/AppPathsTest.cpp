#include "platform/AppPaths.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(AppPaths, DataRootDefaultsToCurrentFolderAndCanBeSet) {
    EXPECT_EQ(platform::dataRoot(), ".");
    platform::setDataRoot("/somewhere/data");
    EXPECT_EQ(platform::dataRoot(), "/somewhere/data");
    platform::setDataRoot({});
    EXPECT_EQ(platform::dataRoot(), ".");
}

TEST(AppPaths, OverrideFolderHoldsSettingsAndLogs) {
    TempDir dir;
    ::setenv("TESSALINE_APP_DIR", (dir.path() / "app").c_str(), 1);
    EXPECT_EQ(platform::appDataDir(), dir.path() / "app");
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "app"));
    EXPECT_EQ(platform::settingsFile(), dir.path() / "app" / "core_tests.ini");
    ::unsetenv("TESSALINE_APP_DIR");
    EXPECT_EQ(platform::appDataDir(), platform::executableDir());
}
