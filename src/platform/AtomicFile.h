#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// Replaces a file's contents so that a reader sees either the old file or the whole new one, never
// a truncated file: the bytes go to a temporary file in the same folder, reach the disk, and the
// temporary file is renamed over the target (a link is followed to the file it names). An existing
// file keeps its permissions. False with errorText ("<path>: <system message>") on failure, the
// target untouched.
bool writeFileAtomically(const std::filesystem::path& path, std::string_view contents,
                         std::string* errorText);

} // namespace platform
