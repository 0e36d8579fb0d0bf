#pragma once

#include <filesystem>
#include <string>
#include <vector>

// A fresh folder under the system's temporary folder, removed with everything in it at destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Writes a file below the folder (creating its parent folders) and returns its path.
    std::filesystem::path write(const std::string& relative, const std::string& contents) const;
    std::string read(const std::string& relative) const;
    // The names in a folder below this one ("" for this one), sorted: what a save left behind.
    std::vector<std::string> names(const std::string& relative = {}) const {
        return namesIn(path_ / relative);
    }
    // The names in any folder, sorted.
    static std::vector<std::string> namesIn(const std::filesystem::path& folder);

private:
    std::filesystem::path path_;
};
