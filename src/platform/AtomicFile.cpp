#include "platform/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

namespace fs = std::filesystem;

// The file a path names, through any links, so the rename replaces the file and keeps the link.
fs::path finalTarget(const fs::path& path) {
    std::error_code ec;
    fs::path resolved = fs::canonical(path, ec);
    return ec ? path : resolved;
}

// A name beside the target that no other writer in this or another process picks.
fs::path temporaryBeside(const fs::path& target) {
    static std::atomic<unsigned> counter = 0;
    return target.parent_path() / ("." + target.filename().string() + ".tmp-" + std::to_string(::getpid()) +
                                   "-" + std::to_string(counter++));
}

bool writeAll(int fd, std::string_view contents) {
    while (!contents.empty()) {
        const ssize_t n = ::write(fd, contents.data(), contents.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        contents.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// The temporary file: closed, and removed unless it was renamed over the target, on every way out.
struct TemporaryFile {
    fs::path path;
    int fd;

    explicit TemporaryFile(fs::path name)
        : path(std::move(name)), fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666)) {
        if (fd < 0)
            path.clear();
    }
    ~TemporaryFile() {
        const int error = errno;
        close();
        if (!path.empty())
            ::unlink(path.c_str());
        errno = error;
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // False when the last writes did not reach the file (errno set).
    bool close() {
        const int result = fd >= 0 ? ::close(fd) : 0;
        fd = -1;
        return result == 0;
    }
};

bool report(const fs::path& path, int error, std::string* errorText) {
    if (errorText)
        *errorText = path.string() + ": " + std::strerror(error);
    return false;
}

} // namespace

bool writeFileAtomically(const fs::path& path, std::string_view contents, std::string* errorText) {
    const fs::path target = finalTarget(path);
    TemporaryFile temporary(temporaryBeside(target));
    if (temporary.fd < 0)
        return report(path, errno, errorText);
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0)
        ::fchmod(temporary.fd, existing.st_mode & 07777);
    if (!writeAll(temporary.fd, contents) || ::fsync(temporary.fd) != 0 || !temporary.close())
        return report(path, errno, errorText);
    if (::rename(temporary.path.c_str(), target.c_str()) != 0)
        return report(path, errno, errorText);
    temporary.path.clear();
    return true;
}

} // namespace platform
