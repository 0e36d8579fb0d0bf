/*
 * Turns a refused device open into advice that names the group owning the device node, with
 * general advice when that group cannot be found.
 */
#include "platform/DeviceAccess.h"

#include <cerrno>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

std::string deviceGroup(const std::string& devicePath) {
    struct stat node {};
    if (::stat(devicePath.c_str(), &node) != 0)
        return {};
    // sysconf gives -1 when there is no limit, and 16384 bytes are used then. A group entry too
    // big for the buffer makes getgrgid_r fail, and the result is then empty like an unknown
    // group.
    const long suggested = ::sysconf(_SC_GETGR_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 16384);
    group entry{};
    group* found = nullptr;
    if (::getgrgid_r(node.st_gid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return {};
    return found->gr_name;
}

std::string accessAdvice(const std::string& devicePath) {
    const std::string group = deviceGroup(devicePath);
    if (group.empty())
        return "Your user must be allowed to read and write this device (on Debian: a member of the group "
               "\"dialout\"); log in again after joining the group.";
    return "Your user must be a member of the group \"" + group + "\" to use it: add it to the group " +
           "(for example: sudo usermod -aG " + group + " $USER) and log in again.";
}

bool accessRefused(int errorNumber) {
    return errorNumber == EACCES || errorNumber == EPERM;
}

} // namespace platform
