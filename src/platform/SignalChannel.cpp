#include "platform/SignalChannel.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/signalfd.h>
#include <unistd.h>

namespace platform {

SignalChannel::SignalChannel(std::initializer_list<int> signals) {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : signals)
        sigaddset(&set, signal);
    if (::sigprocmask(SIG_BLOCK, &set, nullptr) != 0) {
        error_ = std::string("sigprocmask: ") + std::strerror(errno);
        return;
    }
    fd_ = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd_ < 0)
        error_ = std::string("signalfd: ") + std::strerror(errno);
}

SignalChannel::~SignalChannel() {
    if (fd_ >= 0)
        ::close(fd_);
}

std::vector<int> SignalChannel::take() {
    std::vector<int> arrived;
    signalfd_siginfo info;
    for (;;) {
        ssize_t n = ::read(fd_, &info, sizeof info);
        if (n < 0 && errno == EINTR)
            continue;
        if (n != static_cast<ssize_t>(sizeof info))
            return arrived;
        arrived.push_back(static_cast<int>(info.ssi_signo));
    }
}

void SignalChannel::ignoreBrokenPipe() {
    ::signal(SIGPIPE, SIG_IGN);
}

} // namespace platform
