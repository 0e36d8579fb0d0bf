/*
 * Plays a serial device on a pseudo-terminal. A background thread reads each request frame,
 * records it, and answers with the next queued Reply. Meanwhile the test thread scripts replies,
 * reads the recorded requests or sends unasked bytes. mutex_ guards the reply queue, the request
 * log and writes to the terminal, and stop_ ends the thread's loop. Both the destructor and hangUp
 * join the thread before anything is torn down.
 */
#include "ScriptedDevice.h"

#include "comm/ModbusFraming.h"

#include <chrono>

ScriptedDevice::ScriptedDevice() : pty_(std::make_unique<platform::PseudoTerminal>()) {
    path_ = pty_->path();
    // Without a working terminal no thread starts, and ok() reports false.
    if (pty_->ok())
        thread_ = std::thread([this] { serve(); });
}

ScriptedDevice::~ScriptedDevice() {
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

void ScriptedDevice::script(std::vector<Reply> replies) {
    std::lock_guard lock(mutex_);
    // Replaces any replies still queued instead of appending to them.
    replies_.assign(replies.begin(), replies.end());
}

bool ScriptedDevice::send(const std::string& bytes) {
    std::lock_guard lock(mutex_);
    return pty_ && pty_->write(bytes);
}

std::vector<std::string> ScriptedDevice::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void ScriptedDevice::hangUp() {
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    std::lock_guard lock(mutex_);
    // The thread is joined first, so serve() never reads from a terminal being destroyed; after
    // this, send() returns false because pty_ is null.
    pty_.reset();
}

void ScriptedDevice::serve() {
    while (!stop_) {
        // A request arrives in one write; a short gap ends it.
        const std::string request = pty_->readFrame(50, 15);
        if (request.empty())
            continue;
        Reply reply;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
            // With an empty queue, reply keeps no bytes, so the request is recorded but answered
            // with silence.
            if (!replies_.empty()) {
                reply = replies_.front();
                replies_.pop_front();
            }
        }
        if (reply.onRequest)
            reply.onRequest();
        if (reply.delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(reply.delayMs));
        if (reply.bytes && reply.byteGapMs > 0) {
            // Each byte goes through send(), which takes the lock per byte, so a test's own send()
            // can slip in between the bytes of a slow reply.
            for (char byte : *reply.bytes) {
                send(std::string(1, byte));
                std::this_thread::sleep_for(std::chrono::milliseconds(reply.byteGapMs));
            }
        } else if (reply.bytes) {
            send(*reply.bytes);
        }
    }
}

std::string rtuFrame(const std::vector<uint8_t>& bytes) {
    modbus::Bytes encoded;
    modbus::encodeFrame(bytes, modbus::Rtu, encoded);
    return std::string(encoded.begin(), encoded.end());
}

std::string asciiFrame(const std::vector<uint8_t>& bytes) {
    modbus::Bytes encoded;
    modbus::encodeFrame(bytes, modbus::Ascii, encoded);
    return std::string(encoded.begin(), encoded.end());
}
