/*
 * Finds the definition data folder and reads from it, allowing for names whose case differs from
 * the files on disk. A folder set by setCfgFolder or useDataFolder replaces dataRoot()/lib/cfg for
 * every lookup. findCfgFile tries the exact path first and only then walks it with
 * matchIgnoringCase, which lists each folder through sortedEntries and takes the first
 * case-insensitive match in caseInsensitiveLess order; readCfgLines reads what findCfgFile finds.
 */
#include "platform/DataFiles.h"

#include "platform/AppPaths.h"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace platform {
namespace {

// Empty means no folder of its own, so cfgFolder and matchIgnoringCase start from dataRoot()
// instead.
std::filesystem::path& cfgFolderStorage() {
    static std::filesystem::path folder;
    return folder;
}

char lowered(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowered(x) == lowered(y); });
}

// Empty only when the folder cannot be opened; an error while iterating ends the listing with the
// names gathered so far. "." and ".." are added by hand, since directory_iterator never yields
// them, and are sorted with the rest.
std::vector<std::string> sortedEntries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec), end;
    if (ec)
        return names;
    names = {".", ".."};
    for (; it != end; it.increment(ec)) {
        if (ec)
            break;
        // A link that leads nowhere is no file: listed, it would pass for a model that cannot load.
        std::error_code statusError;
        if (!std::filesystem::exists(it->status(statusError)))
            continue;
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end(), caseInsensitiveLess);
    return names;
}

bool isRegularFile(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

bool pathExists(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

// Follows the relative path folder by folder, taking each name exactly when it exists, otherwise the
// first entry that matches it case-insensitively.
std::filesystem::path matchIgnoringCase(const std::filesystem::path& relative) {
    // Without a folder of its own, the walk starts at the data root and matches "lib" and "cfg"
    // case-insensitively too. A path ending in "/" yields an empty last part, which is skipped
    // like ".".
    const bool ownFolder = !cfgFolderStorage().empty();
    std::filesystem::path current = ownFolder ? cfgFolderStorage() : dataRoot();
    const auto below = ownFolder ? relative : std::filesystem::path("lib") / "cfg" / relative;
    for (const auto& part : below) {
        const std::string name = part.string();
        if (name.empty() || name == ".")
            continue;
        // A name that exists is taken as written, so an exact match always wins. Example: for
        // "dev/Model.INI" with only "dev/model.ini" on disk, "dev" is taken as it is and
        // "Model.INI" is matched to "model.ini"; one part without any match makes the whole path
        // unknown.
        if (pathExists(current / part) || name == "..") {
            current /= part;
            continue;
        }
        auto entries = sortedEntries(current);
        auto match = std::find_if(entries.begin(), entries.end(),
                                  [&](const std::string& entry) { return sameIgnoringCase(entry, name); });
        if (match == entries.end())
            return {};
        current /= *match;
    }
    return current;
}

} // namespace

std::filesystem::path cfgFolder() {
    const auto& folder = cfgFolderStorage();
    return folder.empty() ? dataRoot() / "lib" / "cfg" : folder;
}

void setCfgFolder(const std::filesystem::path& folder) {
    cfgFolderStorage() = folder;
}

bool useDataFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    if (std::filesystem::is_directory(folder / "lib" / "cfg", ec)) {
        setDataRoot(folder);
        setCfgFolder({});
        return true;
    }
    if (!std::filesystem::is_directory(folder / "dev", ec))
        return false;
    setCfgFolder(folder);
    // A trailing slash leaves an empty file name, which is dropped: "/data/lib/cfg/" gives
    // "/data/lib/cfg", and "/data" becomes the data root. The cfg folder itself stays as the user
    // gave it.
    auto absolute = std::filesystem::absolute(folder, ec).lexically_normal();
    if (absolute.filename().empty())
        absolute = absolute.parent_path();
    // A cfg folder in its usual place also gives the data root (pictures live beside lib/).
    if (!ec && absolute.filename() == "cfg" && absolute.parent_path().filename() == "lib")
        setDataRoot(absolute.parent_path().parent_path());
    return true;
}

bool caseInsensitiveLess(const std::string& a, const std::string& b) {
    auto lessLowered = [](char x, char y) {
        return static_cast<unsigned char>(lowered(x)) < static_cast<unsigned char>(lowered(y));
    };
    // Strings that are equal without case fall back to byte order, which keeps the order strict
    // and total: "Abc" sorts before "abc".
    if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), lessLowered))
        return true;
    if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), lessLowered))
        return false;
    return a < b;
}

std::vector<std::string> listCfgFolder(const std::filesystem::path& relative) {
    auto folder = matchIgnoringCase(relative);
    return folder.empty() ? std::vector<std::string>{} : sortedEntries(folder);
}

std::filesystem::path findCfgFile(const std::filesystem::path& relative) {
    auto exact = cfgFolder() / relative;
    if (isRegularFile(exact))
        return exact;
    auto matched = matchIgnoringCase(relative);
    return !matched.empty() && isRegularFile(matched) ? matched : std::filesystem::path();
}

std::optional<std::vector<std::string>> readCfgLines(const std::filesystem::path& relative) {
    auto path = findCfgFile(relative);
    if (path.empty())
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::vector<std::string> lines;
    std::string line;
    // The file is read in binary, so a CR LF line keeps its CR until it is cut here (only one CR).
    // An empty file gives an empty list, not nothing; bad() tells a read error from the end of the
    // file.
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
    }
    if (in.bad())
        return std::nullopt;
    return lines;
}

} // namespace platform
