#pragma once

#include <string>
#include <utility>

// How a device operation ended. The kind says what happened; the message is the text the user is
// shown for it (empty on success), so no caller reads a meaning into the text's length.
class DeviceResult {
public:
    enum Kind {
        Success,
        // The run went through, but some values failed: they are in the error log.
        ValuesFailed,
        // The device on the bus is not the session's.
        WrongDevice,
        // No device answered.
        NoDevice,
        // The port itself failed; the message says why.
        PortFailed,
        // The device did not take a command, or no port is selected.
        CommandFailed,
        // Write all sent nothing: values are outside the limits the pages keep.
        OutsideLimits,
    };

    DeviceResult() = default;
    DeviceResult(Kind kind, std::string message, std::string logPath = {})
        : kind_(kind), message_(std::move(message)), logPath_(std::move(logPath)) {}

    Kind kind() const { return kind_; }
    const std::string& message() const { return message_; }
    // The error log of a run whose values failed.
    const std::string& logPath() const { return logPath_; }
    bool succeeded() const { return kind_ == Success; }
    // The run went through to its end, every value tried.
    bool ranThrough() const { return kind_ == Success || kind_ == ValuesFailed; }

private:
    Kind kind_ = Success;
    std::string message_;
    std::string logPath_;
};
