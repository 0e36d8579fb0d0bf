#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// Replaces a file's contents so that a reader sees either the old file or the whole new one, never
// a truncated file: the bytes go to a temporary file in the same folder, reach the disk, the
// temporary file is renamed over the target (a link is followed to the file it names) and the
// folder's new entry reaches the disk too. An existing file keeps its permissions. A write that fails
// before the rename leaves the target untouched; every failure keeps the system's reason, for the
// message that tells the user why the save failed. What is not a regular file (a device node, a
// FIFO, a terminal) is never replaced. Temporary files of the target that a save killed before its
// rename left behind are removed by the next write.
class AtomicFile {
public:
    explicit AtomicFile(std::filesystem::path path);

    // Whether write could replace or create the file: the target is a regular file that may be
    // written or does not exist, and its folder exists and may be written. False with the reason
    // kept, as after a failed write.
    bool canWrite();
    // False on failure.
    bool write(std::string_view contents);
    // The error number of the last failed write; 0 after a success or before any write.
    int error() const { return error_; }
    // The system's text of that error ("No space left on device"), or "not a regular file"; empty when
    // there is none.
    std::string reason() const;
    // "<path>: <reason>"; empty when there is no error.
    std::string errorText() const;

private:
    bool fail(int error);
    bool refuse(std::string reason);

    std::filesystem::path path_;
    int error_ = 0;
    // A reason of our own, where no error number says it.
    std::string ownReason_;
};

// One AtomicFile write. False with errorText ("<path>: <system message>") on failure.
bool writeFileAtomically(const std::filesystem::path& path, std::string_view contents,
                         std::string* errorText);
// AtomicFile::canWrite; false with errorText as above.
bool canReplaceFile(const std::filesystem::path& path, std::string* errorText);

} // namespace platform
