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

// The tool's own files. A portable tool (an unpacked folder with "lib/cfg" beside the program) keeps
// them in the program's folder while it may write there; an installed one (no "lib/cfg" beside it)
// never writes into its bin folder, whoever runs it, and keeps them in the user's folders:
// settings in $XDG_CONFIG_HOME/tessaline, default configurations in $XDG_DATA_HOME/tessaline and
// error logs in $XDG_STATE_HOME/tessaline, the journal of writes in $XDG_DATA_HOME/tessaline (each
// below $HOME when unset). TESSALINE_APP_DIR overrides all of them, for tests.
enum class OwnFiles { Settings, DefaultConfigurations, ErrorLogs, Journal };
std::filesystem::path ownFolder(OwnFiles kind, const std::filesystem::path& programDir);

// The folder of the default configurations, created on demand.
std::filesystem::path appDataDir();
// The folder of the read and write error logs, created on demand.
std::filesystem::path errorLogDir();

// The journal of every write to a device, "journal.csv" in its folder, which is created on demand.
std::filesystem::path journalFile();

// The settings file: "<program name>.ini" in the settings folder, created on demand.
std::filesystem::path settingsFile();

} // namespace platform
