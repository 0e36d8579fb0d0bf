#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// A file that only grows, one record a line (the journal of writes). Each append is one write on a
// descriptor opened for appending and reaches the disk before append returns: a program killed
// between two appends leaves every line it appended whole, and the next line never starts until the
// one before is safe.
class AppendFile {
public:
    explicit AppendFile(std::filesystem::path path) : path_(std::move(path)) {}

    // Appends whole lines (each ended by a line break). A new or empty file gets `header` first; a file
    // whose last line was cut off (a kill during a write, a full disk) gets a line break first, so
    // the cut line stays apart from the new one. False with the reason kept.
    bool append(std::string_view lines, std::string_view header = {});
    // "<path>: <reason>" of the last failed append; empty after a success.
    const std::string& errorText() const { return errorText_; }
    const std::filesystem::path& path() const { return path_; }

private:
    bool fail(int error);

    std::filesystem::path path_;
    std::string errorText_;
};

} // namespace platform
