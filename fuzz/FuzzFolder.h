#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// A folder of the fuzz target's own for the files it hands to the code under test, in memory where
// the system offers it, removed at exit.
class FuzzFolder {
public:
    FuzzFolder();
    ~FuzzFolder();
    FuzzFolder(const FuzzFolder&) = delete;
    FuzzFolder& operator=(const FuzzFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Writes a file below the folder, making its folders.
    void write(const std::filesystem::path& relative, std::string_view contents) const;

private:
    std::filesystem::path path_;
};
