/*
 * Checks where the program keeps its own files: the data root held by setDataRoot, the one folder
 * forced by TESSALINE_APP_DIR, and ownFolder's choice between the XDG user folders and the
 * program's own folder. ScopedEnv sets a variable, or removes it when given std::nullopt, for the
 * rest of its scope. Each test therefore sees only the variables it sets. TempDir gives each test
 * a fresh folder to point the paths at.
 */
#include "platform/AppPaths.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using platform::OwnFiles;

TEST(AppPaths, DataRootDefaultsToCurrentFolderAndCanBeSet) {
    // With nothing set the root is "."; setting it to an empty value brings that default back.
    EXPECT_EQ(platform::dataRoot(), ".");
    platform::setDataRoot("/somewhere/data");
    EXPECT_EQ(platform::dataRoot(), "/somewhere/data");
    platform::setDataRoot({});
    EXPECT_EQ(platform::dataRoot(), ".");
}

TEST(AppPaths, OverrideFolderHoldsSettingsAndLogs) {
    TempDir dir;
    {
        ScopedEnv appDir("TESSALINE_APP_DIR", (dir.path() / "app").string());
        // With the override set, the data, error-log and settings lookups all use that one folder,
        // and asking for it creates it.
        EXPECT_EQ(platform::appDataDir(), dir.path() / "app");
        EXPECT_EQ(platform::errorLogDir(), dir.path() / "app");
        EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "app"));
        EXPECT_EQ(platform::settingsFile(), dir.path() / "app" / "core_tests.ini");
    }
    // Without the override, the data folder is XDG_DATA_HOME with "tessaline" appended.
    ScopedEnv noAppDir("TESSALINE_APP_DIR", std::nullopt);
    ScopedEnv data("XDG_DATA_HOME", (dir.path() / "data").string());
    // The test program has no lib/cfg beside it: it is not a portable tool.
    EXPECT_EQ(platform::appDataDir(), dir.path() / "data" / "tessaline");
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "data" / "tessaline"));
}

// An installed program never writes into its bin folder, even when it may (run by the superuser);
// the portable layout keeps its files beside the program while it can write there.
TEST(AppPaths, InstalledProgramsWriteIntoTheUsersFoldersPortableOnesBesideThemselves) {
    TempDir dir;
    const auto installed = dir.path() / "usr" / "bin";
    const auto portable = dir.path() / "Tessaline";
    const auto readOnlyPortable = dir.path() / "ReadOnly";
    std::filesystem::create_directories(installed);
    std::filesystem::create_directories(portable / "lib" / "cfg");
    std::filesystem::create_directories(readOnlyPortable / "lib" / "cfg");
    ::chmod(readOnlyPortable.c_str(), 0555);
    // If the folder is still writable after chmod 0555, the process runs as superuser, and the
    // read-only case below cannot be tested.
    const bool superuser = ::access(readOnlyPortable.c_str(), W_OK) == 0;

    ScopedEnv noAppDir("TESSALINE_APP_DIR", std::nullopt);
    ScopedEnv config("XDG_CONFIG_HOME", "/home/u/cfg");
    ScopedEnv data("XDG_DATA_HOME", "/home/u/data");
    ScopedEnv state("XDG_STATE_HOME", "/home/u/state");
    struct Case {
        OwnFiles kind;
        std::filesystem::path programDir;
        std::filesystem::path expected;
    };
    // An installed program gets settings under XDG_CONFIG_HOME, default configurations under
    // XDG_DATA_HOME and error logs under XDG_STATE_HOME, each with "tessaline" appended. A
    // portable folder, one with lib/cfg, gets all three itself.
    std::vector<Case> cases = {
        {OwnFiles::Settings, installed, "/home/u/cfg/tessaline"},
        {OwnFiles::DefaultConfigurations, installed, "/home/u/data/tessaline"},
        {OwnFiles::ErrorLogs, installed, "/home/u/state/tessaline"},
        {OwnFiles::Settings, portable, portable},
        {OwnFiles::DefaultConfigurations, portable, portable},
        {OwnFiles::ErrorLogs, portable, portable},
    };
    if (!superuser)
        cases.push_back({OwnFiles::ErrorLogs, readOnlyPortable, "/home/u/state/tessaline"});
    for (const Case& c : cases)
        EXPECT_EQ(platform::ownFolder(c.kind, c.programDir), c.expected) << c.programDir;

    ScopedEnv noState("XDG_STATE_HOME", std::nullopt);
    ScopedEnv home("HOME", "/home/u");
    // With XDG_STATE_HOME unset, the state folder falls back to HOME/.local/state.
    EXPECT_EQ(platform::ownFolder(OwnFiles::ErrorLogs, installed), "/home/u/.local/state/tessaline");
    ::chmod(readOnlyPortable.c_str(), 0755);
}
