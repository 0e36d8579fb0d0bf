#pragma once

#include <filesystem>

// Where the tool finds its data and keeps its own files.
namespace platform {

// The folder that holds "lib/cfg" and "img": the current directory unless set otherwise
// (the command-line tool's --cfg-dir, the tests).
std::filesystem::path dataRoot();
void setDataRoot(const std::filesystem::path& root);

// The data folder of an installed tool: "share/tessaline" beside the executable's "bin".
std::filesystem::path installedDataDir();
// When the data root holds no "lib/cfg" but the installed data folder does, the data root becomes
// the installed folder: the current folder first, then the installation.
void useInstalledDataWhenAbsent();

// The folder of the running executable.
std::filesystem::path executableDir();

// Where the tool writes the files that live beside the executable on the original platform
// (default configurations, error logs): the executable's folder when it is writable, otherwise
// $XDG_DATA_HOME/tessaline (created on demand). TESSALINE_APP_DIR overrides both, for tests.
std::filesystem::path appDataDir();

// The settings file: the executable's path with ".ini" when its folder is writable, otherwise
// $XDG_CONFIG_HOME/tessaline/<name>.ini. TESSALINE_APP_DIR overrides the folder.
std::filesystem::path settingsFile();

} // namespace platform
