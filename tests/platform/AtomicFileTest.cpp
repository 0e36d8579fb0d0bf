#include "platform/AtomicFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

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
