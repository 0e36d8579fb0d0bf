#pragma once

#include "platform/FileDescriptor.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace platform {

// Turns chosen signals into readable events, so an event loop built on poll() handles them like any
// other input: the signals are blocked for the process and arrive through a descriptor instead.
class SignalChannel {
public:
    explicit SignalChannel(std::initializer_list<int> signals);

    bool ok() const { return fd_.valid(); }
    const std::string& error() const { return error_; }
    // Readable while signals are waiting.
    int fd() const { return fd_.get(); }
    // The signals that arrived since the last call, in order of arrival.
    std::vector<int> take();

    // A write to a closed pipe then fails with EPIPE instead of ending the process.
    static void ignoreBrokenPipe();

private:
    FileDescriptor fd_;
    std::string error_;
};

} // namespace platform
