/*
 * Works out where the program finds its shipped data and where it keeps its own files. The data
 * root lives in a function-local static and reads as "." until it is set.
 * useInstalledDataWhenAbsent() switches it to share/tessaline beside the binary's folder when the
 * root has no lib/cfg. Own files go to TESSALINE_APP_DIR when it is set. Otherwise they go to the
 * program folder when it holds lib/cfg and is writable, else to an XDG folder chosen by kind.
 */
#include "platform/AppPaths.h"

#include <cstdlib>
#include <pwd.h>
#include <system_error>
#include <unistd.h>

namespace platform {
namespace {

// An empty path means no root was set, so dataRoot() gives ".".
std::filesystem::path& dataRootStorage() {
    static std::filesystem::path root;
    return root;
}

std::filesystem::path executablePath() {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    // When the link cannot be read, the bare name has no parent, so executableDir() is empty and
    // installedDataDir() becomes the relative share/tessaline.
    return ec ? std::filesystem::path("tessaline") : path;
}

// $HOME, or the home folder of the account when it is unset (a service, a bare "env -i").
std::filesystem::path homeDir() {
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    const passwd* account = ::getpwuid(::geteuid());
    return account && account->pw_dir && *account->pw_dir ? account->pw_dir : "/";
}

// With XDG_CONFIG_HOME unset and HOME=/home/u, ("XDG_CONFIG_HOME", ".config") gives
// /home/u/.config/tessaline.
std::filesystem::path xdgDir(const char* variable, const char* fallbackBelowHome) {
    if (const char* value = std::getenv(variable); value && *value)
        return std::filesystem::path(value) / "tessaline";
    return homeDir() / fallbackBelowHome / "tessaline";
}

std::filesystem::path overrideDir() {
    const char* value = std::getenv("TESSALINE_APP_DIR");
    return value && *value ? std::filesystem::path(value) : std::filesystem::path();
}

bool writable(const std::filesystem::path& dir) {
    return ::access(dir.c_str(), W_OK) == 0;
}

// Creation errors are ignored; the path is returned even if the folder could not be made.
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
    // A root that already holds lib/cfg wins over the installed copy.
    if (std::filesystem::is_directory(dataRoot() / "lib" / "cfg", ec))
        return;
    if (const auto installed = installedDataDir();
        std::filesystem::is_directory(installed / "lib" / "cfg", ec))
        setDataRoot(installed);
}

std::filesystem::path executableDir() {
    return executablePath().parent_path();
}

std::filesystem::path ownFolder(OwnFiles kind, const std::filesystem::path& programDir) {
    if (auto dir = overrideDir(); !dir.empty())
        return dir;
    std::error_code ec;
    if (std::filesystem::is_directory(programDir / "lib" / "cfg", ec) && writable(programDir))
        return programDir;
    switch (kind) {
    case OwnFiles::Settings:
        return xdgDir("XDG_CONFIG_HOME", ".config");
    case OwnFiles::DefaultConfigurations:
    case OwnFiles::Journal:
        return xdgDir("XDG_DATA_HOME", ".local/share");
    case OwnFiles::ErrorLogs:
        break;
    }
    // ErrorLogs, and any kind the switch does not return for, land in the state folder.
    return xdgDir("XDG_STATE_HOME", ".local/state");
}

std::filesystem::path appDataDir() {
    return ensured(ownFolder(OwnFiles::DefaultConfigurations, executableDir()));
}

std::filesystem::path errorLogDir() {
    return ensured(ownFolder(OwnFiles::ErrorLogs, executableDir()));
}

std::filesystem::path journalFile() {
    return ensured(ownFolder(OwnFiles::Journal, executableDir())) / "journal.csv";
}

std::filesystem::path settingsFile() {
    // A binary named tessaline reads tessaline.ini.
    return ensured(ownFolder(OwnFiles::Settings, executableDir())) /
           (executablePath().filename().string() + ".ini");
}

} // namespace platform
