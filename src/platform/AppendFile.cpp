#include "platform/AppendFile.h"

#include "platform/ErrorText.h"
#include "platform/FileDescriptor.h"
#include "platform/SystemCalls.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// Whether the file's last byte ends a line; an empty file counts as ended.
bool endsWithLineBreak(int fd, off_t size) {
    char last = '\n';
    return size == 0 || ::pread(fd, &last, 1, size - 1) != 1 || last == '\n';
}

} // namespace

bool AppendFile::append(std::string_view lines, std::string_view header) {
    FileDescriptor file(sys::open(path_.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
    if (!file)
        return fail(errno);
    struct stat status {};
    if (::fstat(file.get(), &status) != 0)
        return fail(errno);
    // A device node or a FIFO would take the lines and keep none of them.
    if (!S_ISREG(status.st_mode)) {
        errorText_ = path_.string() + ": not a regular file";
        return false;
    }
    std::string text;
    if (status.st_size == 0)
        text = header;
    else if (!endsWithLineBreak(file.get(), status.st_size))
        text = "\r\n";
    text += lines;
    if (!sys::writeAll(file.get(), text.data(), text.size()))
        return fail(errno);
    if (sys::fsync(file.get()) != 0)
        return fail(errno);
    errorText_.clear();
    return true;
}

bool AppendFile::fail(int error) {
    errorText_ = path_.string() + ": " + platform::errorText(error);
    return false;
}

} // namespace platform
