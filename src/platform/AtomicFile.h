#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// Replaces a file's contents so that a reader sees either the old file or the whole new one, never
// a truncated file: the bytes go to a temporary file in the same folder, reach the disk, and the
// temporary file is renamed over the target (a link is followed to the file it names). An existing
// file keeps its permissions. A failed write leaves the target untouched and keeps the system's
// reason, for the message that tells the user why the save failed.
class AtomicFile {
public:
    explicit AtomicFile(std::filesystem::path path);

    // False on failure.
    bool write(std::string_view contents);
    // The error number of the last failed write; 0 after a success or before any write.
    int error() const { return error_; }
    // The system's text of that error ("No space left on device"); empty when there is none.
    std::string reason() const;
    // "<path>: <reason>"; empty when there is no error.
    std::string errorText() const;

private:
    bool fail(int error);

    std::filesystem::path path_;
    int error_ = 0;
};

// One AtomicFile write. False with errorText ("<path>: <system message>") on failure.
bool writeFileAtomically(const std::filesystem::path& path, std::string_view contents,
                         std::string* errorText);

} // namespace platform
