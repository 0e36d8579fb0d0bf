#include "platform/InstanceLock.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// The runtime folder belongs to the user alone; the temporary folder is shared, so the name there
// carries the user id.
std::filesystem::path lockPath(const std::string& name) {
    if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir && *dir)
        return std::filesystem::path(dir) / name;
    std::error_code ec;
    auto dir = std::filesystem::temp_directory_path(ec);
    if (ec)
        dir = "/tmp";
    return dir / (name + "-" + std::to_string(::geteuid()));
}

bool ownedByThisUser(int fd) {
    struct stat file {};
    return ::fstat(fd, &file) == 0 && S_ISREG(file.st_mode) && file.st_uid == ::geteuid();
}

} // namespace

InstanceLock::InstanceLock(const std::string& name) : path_(lockPath(name)), state_(take()) {}

InstanceLock::State InstanceLock::take() {
    // Not following a link: in a shared folder it could lead anywhere another user chose.
    FileDescriptor fd(::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd || !ownedByThisUser(fd.get()))
        return State::Unavailable;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? State::HeldByOtherInstance : State::Unavailable;
    file_.reset(fd.release());
    return State::Acquired;
}

} // namespace platform
