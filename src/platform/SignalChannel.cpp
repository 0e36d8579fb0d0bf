/*
 * Blocks the chosen signals for the whole process and collects them from a non-blocking signalfd;
 * take() reads one record per signal until a read comes back short or fails, which ends it once
 * the queue is empty.
 */
#include "platform/SignalChannel.h"

#include "platform/ErrorText.h"
#include "platform/SystemCalls.h"

#include <csignal>
#include <sys/signalfd.h>

namespace platform {

SignalChannel::SignalChannel(std::initializer_list<int> signals) {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : signals)
        sigaddset(&set, signal);
    // Blocking comes first, because a signal left unblocked is delivered the usual way and never
    // reaches the descriptor.
    if (::sigprocmask(SIG_BLOCK, &set, nullptr) != 0) {
        error_ = "sigprocmask: " + errorText(errno);
        return;
    }
    fd_.reset(::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC));
    if (!fd_)
        error_ = "signalfd: " + errorText(errno);
}

std::vector<int> SignalChannel::take() {
    std::vector<int> arrived;
    signalfd_siginfo info;
    for (;;) {
        const ssize_t n = sys::read(fd_.get(), &info, sizeof info);
        if (n != static_cast<ssize_t>(sizeof info))
            return arrived;
        arrived.push_back(static_cast<int>(info.ssi_signo));
    }
}

void SignalChannel::ignoreBrokenPipe() {
    ::signal(SIGPIPE, SIG_IGN);
}

} // namespace platform
