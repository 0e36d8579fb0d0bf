#include "platform/AtomicFile.h"

#include "platform/ErrorText.h"
#include "platform/FileDescriptor.h"
#include "platform/SystemCalls.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <fcntl.h>
#include <limits>
#include <optional>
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

fs::path folderOf(const fs::path& target) {
    return target.parent_path().empty() ? fs::path(".") : target.parent_path();
}

std::string temporaryPrefix(const fs::path& target) {
    return "." + target.filename().string() + ".tmp-";
}

// A name beside the target that no other writer in this or another process picks.
fs::path temporaryBeside(const fs::path& target) {
    static std::atomic<unsigned> counter = 0;
    return target.parent_path() /
           (temporaryPrefix(target) + std::to_string(::getpid()) + "-" + std::to_string(counter++));
}

// The process id in the rest of a temporary's name ("<pid>-<counter>"); nullopt for another name.
std::optional<long> processOfTemporary(std::string_view rest) {
    long pid = 0;
    unsigned long counter = 0;
    const char* last = rest.data() + rest.size();
    auto [afterPid, pidError] = std::from_chars(rest.data(), last, pid);
    if (pidError != std::errc() || afterPid == last || *afterPid != '-')
        return std::nullopt;
    auto [afterCounter, counterError] = std::from_chars(afterPid + 1, last, counter);
    if (counterError != std::errc() || afterCounter != last)
        return std::nullopt;
    return pid;
}

bool processGone(long pid) {
    return pid <= 0 || pid > std::numeric_limits<pid_t>::max() ||
           (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
}

// Temporary files of this target left by a save that never reached its rename (the process was
// killed): those of a process that no longer runs are removed. A save under way keeps its own.
void removeStaleTemporaries(const fs::path& target) {
    const std::string prefix = temporaryPrefix(target);
    std::error_code ec;
    for (fs::directory_iterator it(folderOf(target), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(prefix))
            continue;
        const auto pid = processOfTemporary(std::string_view(name).substr(prefix.size()));
        std::error_code removeError;
        if (pid && processGone(*pid) && it->is_regular_file(removeError))
            fs::remove(it->path(), removeError);
    }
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

// The rename reaches the disk only with the folder's entries: until then a power cut may bring back
// the old file after the user was told the save succeeded. A file system that cannot sync a folder
// (EINVAL) keeps its entries by other means, and a folder we may write but not read cannot be opened
// for it: the file is saved all the same. 0, or the error number.
int syncFolder(const fs::path& target) {
    FileDescriptor fd(sys::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd)
        return 0;
    const int error = sys::fsync(fd.get()) == 0 ? 0 : errno;
    return error == EINVAL ? 0 : error;
}

} // namespace

AtomicFile::AtomicFile(fs::path path) : path_(std::move(path)) {}

bool AtomicFile::fail(int error) {
    // A failure must never read as "no error".
    error_ = error != 0 ? error : EIO;
    return false;
}

bool AtomicFile::refuse(std::string reason) {
    error_ = EINVAL;
    ownReason_ = std::move(reason);
    return false;
}

std::string AtomicFile::reason() const {
    if (!ownReason_.empty())
        return ownReason_;
    return error_ ? platform::errorText(error_) : std::string();
}

bool AtomicFile::canWrite() {
    error_ = 0;
    ownReason_.clear();
    const fs::path target = finalTarget(path_);
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0) {
        // Renamed over, a device node, a FIFO or a terminal would become a plain file.
        if (!S_ISREG(existing.st_mode))
            return refuse("not a regular file");
        // The rename needs only the folder: a file the user made read-only would be replaced all the
        // same. A file without any write permission counts as read-only for root too.
        if ((existing.st_mode & 0222) == 0)
            return fail(EACCES);
        if (::access(target.c_str(), W_OK) != 0)
            return fail(errno);
    } else if (errno != ENOENT) {
        return fail(errno);
    }
    const fs::path folder = folderOf(target);
    struct stat folderStatus {};
    if (::stat(folder.c_str(), &folderStatus) != 0)
        return fail(errno);
    if (!S_ISDIR(folderStatus.st_mode))
        return fail(ENOTDIR);
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return fail(errno);
    return true;
}

std::string AtomicFile::errorText() const {
    return error_ ? path_.string() + ": " + reason() : std::string();
}

bool AtomicFile::write(std::string_view contents) {
    if (!canWrite())
        return false;
    const fs::path target = finalTarget(path_);
    removeStaleTemporaries(target);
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
    const int error = syncFolder(target);
    return error == 0 || fail(error);
}

bool canReplaceFile(const fs::path& path, std::string* errorText) {
    AtomicFile file(path);
    if (file.canWrite())
        return true;
    if (errorText)
        *errorText = file.errorText();
    return false;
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
