#pragma once

#include "platform/PseudoTerminal.h"

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// A field device played by a test on a pseudo-terminal: every request that arrives is recorded and
// answered with the next scripted reply (silence when none is left).
class ScriptedDevice {
public:
    struct Reply {
        std::optional<std::string> bytes; // nullopt: stay silent
        int delayMs = 0;
        // Runs on the device's thread when the request arrives, before the reply.
        std::function<void()> onRequest;
        // Sends the reply a byte at a time with this gap, like a slow line.
        int byteGapMs = 0;
    };

    ScriptedDevice();
    ~ScriptedDevice();
    ScriptedDevice(const ScriptedDevice&) = delete;
    ScriptedDevice& operator=(const ScriptedDevice&) = delete;

    bool ok() const { return pty_ && pty_->ok(); }
    // The node the tool opens.
    const std::string& path() const { return path_; }

    void script(std::vector<Reply> replies);
    void answer(const std::string& bytes) { script({Reply{bytes, 0, nullptr}}); }
    // Writes bytes to the tool at once, unasked.
    bool send(const std::string& bytes);
    std::vector<std::string> requests() const;
    // Stops serving and closes the device side, so the tool's writes fail.
    void hangUp();

private:
    void serve();

    std::unique_ptr<platform::PseudoTerminal> pty_;
    std::string path_;
    mutable std::mutex mutex_;
    std::deque<Reply> replies_;
    std::vector<std::string> requests_;
    std::atomic<bool> stop_ = false;
    std::thread thread_;
};

// Binary test frames in both framings: the checksum appended (RTU) or the whole frame encoded (ASCII).
std::string rtuFrame(const std::vector<uint8_t>& bytes);
std::string asciiFrame(const std::vector<uint8_t>& bytes);
