#pragma once

#include "platform/FileDescriptor.h"

#include <filesystem>
#include <string>

namespace platform {

// One running instance per user: an exclusive advisory lock on a file of the given name in the
// user's runtime folder ($XDG_RUNTIME_DIR), or, when that is unset, on "<name>-<uid>" in the shared
// temporary folder. The lock goes with the object, or with the process when it dies.
class InstanceLock {
public:
    enum class State {
        Acquired,            // this is the only instance
        HeldByOtherInstance, // this user's other instance holds the lock
        Unavailable,         // no lock to be had (folder, file or owner not right): run without one
    };

    explicit InstanceLock(const std::string& name);

    State state() const { return state_; }
    bool acquired() const { return state_ == State::Acquired; }
    // Only a lock that this user's running instance really holds keeps another from starting: a file
    // that cannot be opened, or one that another user planted, must not lock anyone out.
    bool heldByOtherInstance() const { return state_ == State::HeldByOtherInstance; }
    const std::filesystem::path& path() const { return path_; }

private:
    State take();

    std::filesystem::path path_;
    FileDescriptor file_;
    State state_;
};

} // namespace platform
