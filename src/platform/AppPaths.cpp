#include "platform/AppPaths.h"

#include <cstdlib>
#include <system_error>
#include <unistd.h>

namespace platform {
namespace {

std::filesystem::path& dataRootStorage() {
    static std::filesystem::path root;
    return root;
}

std::filesystem::path executablePath() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path("tessaline") : path;
}

std::filesystem::path xdgDir(const char* variable, const char* fallbackBelowHome) {
    if (const char* value = std::getenv(variable); value && *value)
        return std::filesystem::path(value) / "tessaline";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : "/tmp") / fallbackBelowHome / "tessaline";
}

std::filesystem::path overrideDir() {
    const char* value = std::getenv("TESSALINE_APP_DIR");
    return value && *value ? std::filesystem::path(value) : std::filesystem::path();
}

bool writable(const std::filesystem::path& dir) {
    return ::access(dir.c_str(), W_OK) == 0;
}

std::filesystem::path ensured(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return dir;
}

} // namespace

std::filesystem::path dataRoot() {
    const auto& root = dataRootStorage();
    return root.empty() ? std::filesystem::path(".") : root;
}

void setDataRoot(const std::filesystem::path& root) {
    dataRootStorage() = root;
}

std::filesystem::path installedDataDir() {
    return executableDir().parent_path() / "share" / "tessaline";
}

void useInstalledDataWhenAbsent() {
    std::error_code ec;
    if (std::filesystem::is_directory(dataRoot() / "lib" / "cfg", ec))
        return;
    if (const auto installed = installedDataDir();
        std::filesystem::is_directory(installed / "lib" / "cfg", ec))
        setDataRoot(installed);
}

std::filesystem::path executableDir() {
    return executablePath().parent_path();
}

std::filesystem::path appDataDir() {
    if (auto dir = overrideDir(); !dir.empty())
        return ensured(dir);
    if (auto dir = executableDir(); writable(dir))
        return dir;
    return ensured(xdgDir("XDG_DATA_HOME", ".local/share"));
}

std::filesystem::path settingsFile() {
    const auto name = executablePath().filename().string() + ".ini";
    if (auto dir = overrideDir(); !dir.empty())
        return ensured(dir) / name;
    if (auto dir = executableDir(); writable(dir))
        return dir / name;
    return ensured(xdgDir("XDG_CONFIG_HOME", ".config")) / name;
}

} // namespace platform
