#include "platform/Rfc2217Line.h"

#include "platform/ErrorText.h"

#include <cerrno>
#include <chrono>

namespace platform {
namespace {

// How long the answers to our commands may take to leave.
constexpr int AnswerWriteMs = 1000;

} // namespace

// The server must take the COM-PORT-OPTION before the settings mean anything to it: its answer is
// awaited here, within what is left of the connect time-out. Bytes of the line that come meanwhile
// belong to nobody and are dropped.
bool Rfc2217Line::startSession(int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string opening;
    {
        std::lock_guard lock(codecMutex_);
        codec_ = TelnetCodec();
        opening = codec_.opening();
    }
    if (!sendRaw(opening, timeoutMs))
        return false;
    for (;;) {
        {
            std::lock_guard lock(codecMutex_);
            if (codec_.comPortAnswered())
                break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0 || !waitInput(static_cast<int>(left)))
            return fail(ETIMEDOUT, errorText(ETIMEDOUT) + " (no answer to the COM-PORT-OPTION offer)");
        uint8_t scratch[256];
        size_t got = 0;
        if (!receiveRaw(scratch, sizeof scratch, &got))
            return false;
        takeIncoming(scratch, got);
    }
    {
        std::lock_guard lock(codecMutex_);
        if (!codec_.comPortAccepted())
            return fail(EPROTONOSUPPORT, "the server refuses the RFC 2217 COM-PORT-OPTION");
    }
    // A connection made again carries the settings given before.
    return !settingsGiven_ || sendSettings();
}

size_t Rfc2217Line::takeIncoming(uint8_t* buffer, size_t size) {
    std::string answers;
    size_t data = 0;
    {
        std::lock_guard lock(codecMutex_);
        data = codec_.decode(buffer, size);
        answers = codec_.takeAnswers();
    }
    sendAnswers(std::move(answers));
    return data;
}

// An answer that cannot be sent leaves the connection as it is: the next write finds out.
void Rfc2217Line::sendAnswers(std::string answers) {
    if (!answers.empty())
        sendRaw(answers, AnswerWriteMs);
}

std::string Rfc2217Line::outgoing(const uint8_t* data, size_t size) const {
    std::lock_guard lock(codecMutex_);
    return codec_.encode(data, size);
}

bool Rfc2217Line::applySettings(const std::string& settingsString) {
    if (!TcpLine::applySettings(settingsString))
        return false;
    settingsGiven_ = true;
    return !connected() || sendSettings();
}

bool Rfc2217Line::sendSettings() {
    const LineSettings& line = keptSettings();
    return sendRaw(TelnetCodec::lineSettingsCommands(line.baud, line.dataBits, line.parity, line.stopBits),
                   AnswerWriteMs);
}

uint32_t Rfc2217Line::reportedBaud() const {
    std::lock_guard lock(codecMutex_);
    return codec_.reportedBaud();
}

int Rfc2217Line::notifications() const {
    std::lock_guard lock(codecMutex_);
    return codec_.notifications();
}

} // namespace platform
