#pragma once

#include "platform/FileDescriptor.h"

#include <filesystem>

namespace platform {

// One running instance per user session: an exclusive advisory lock on a file of the given name in
// the runtime directory ($XDG_RUNTIME_DIR, else the temporary folder). The lock goes with the object,
// or with the process when it dies.
class InstanceLock {
public:
    explicit InstanceLock(const std::string& name);

    // False when another holder has the lock (or the lock file cannot be made).
    bool acquired() const { return file_.valid(); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    FileDescriptor file_;
};

} // namespace platform
