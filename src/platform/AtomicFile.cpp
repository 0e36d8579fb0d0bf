#include "platform/AtomicFile.h"

#include "platform/ErrorText.h"
#include "platform/FileDescriptor.h"
#include "platform/SystemCalls.h"

#include <atomic>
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

// The temporary file: closed, and removed unless it was renamed over the target, on every way out.
struct TemporaryFile {
    fs::path path;
    FileDescriptor fd;

    explicit TemporaryFile(fs::path name)
        : path(std::move(name)), fd(sys::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666)) {
        if (!fd)
            path.clear();
    }
    ~TemporaryFile() {
        const int error = errno;
        fd.reset();
        if (!path.empty())
            sys::unlink(path.c_str());
        errno = error;
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // False when the last writes did not reach the file (errno set).
    bool close() { return !fd || sys::close(fd.release()) == 0; }
};

} // namespace

AtomicFile::AtomicFile(fs::path path) : path_(std::move(path)) {}

bool AtomicFile::fail(int error) {
    // A failure must never read as "no error".
    error_ = error != 0 ? error : EIO;
    return false;
}

std::string AtomicFile::reason() const {
    return error_ ? platform::errorText(error_) : std::string();
}

std::string AtomicFile::errorText() const {
    return error_ ? path_.string() + ": " + reason() : std::string();
}

bool AtomicFile::write(std::string_view contents) {
    error_ = 0;
    const fs::path target = finalTarget(path_);
    TemporaryFile temporary(temporaryBeside(target));
    if (!temporary.fd)
        return fail(errno);
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0)
        sys::fchmod(temporary.fd.get(), existing.st_mode & 07777);
    if (!sys::writeAll(temporary.fd.get(), contents.data(), contents.size()) ||
        sys::fsync(temporary.fd.get()) != 0 || !temporary.close())
        return fail(errno);
    if (sys::rename(temporary.path.c_str(), target.c_str()) != 0)
        return fail(errno);
    temporary.path.clear();
    return true;
}

bool writeFileAtomically(const fs::path& path, std::string_view contents, std::string* errorText) {
    AtomicFile file(path);
    if (file.write(contents))
        return true;
    if (errorText)
        *errorText = file.errorText();
    return false;
}

} // namespace platform
