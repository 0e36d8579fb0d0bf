#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The definition data below the data root ("lib/cfg/..."). The data files come from a case-insensitive
// platform: listings are sorted case-insensitively, and a name that is not found exactly is matched
// case-insensitively.
namespace platform {

// The folder that holds "dev/" and "lists.ini": dataRoot()/lib/cfg unless set otherwise.
std::filesystem::path cfgFolder();
// Points the definition data at a folder of its own (empty: back to dataRoot()/lib/cfg).
void setCfgFolder(const std::filesystem::path& folder);

// Points the data at a folder given by the user: either the folder that holds "lib/cfg" (it becomes
// the data root) or a "cfg" folder that holds "dev/". False when it is neither.
bool useDataFolder(const std::filesystem::path& folder);

// The names of all entries of a folder below cfgFolder() (sub-folders, "." and ".." included), sorted
// case-insensitively; a symbolic link that leads nowhere is left out. Empty when the folder cannot be
// read.
std::vector<std::string> listCfgFolder(const std::filesystem::path& relative);

// The path of an existing regular file below cfgFolder(): the exact name, otherwise the first name
// that matches it case-insensitively, folder by folder. Empty when there is none.
std::filesystem::path findCfgFile(const std::filesystem::path& relative);

// The lines of a file below cfgFolder() (found as findCfgFile finds it) without their line ends
// (LF or CR LF). Nothing when the file cannot be found or read.
std::optional<std::vector<std::string>> readCfgLines(const std::filesystem::path& relative);

// The case-insensitive order of the listings: ASCII letters compared without case, ties by bytes.
bool caseInsensitiveLess(const std::string& a, const std::string& b);

} // namespace platform
