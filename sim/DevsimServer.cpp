#include "DevsimServer.h"

#include "ModbusTcpServer.h"

#include "platform/LineSpeed.h"
#include "platform/PseudoTerminal.h"
#include "platform/ReadyWait.h"
#include "platform/SignalChannel.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <ostream>

namespace sim {

DevsimServer::DevsimServer(const std::vector<SimulatedDevice*>& devices, const Faults& faults, int paceBaud,
                           std::string dumpFile)
    : device_(*devices.front()), paceBaud_(paceBaud), dumpFile_(std::move(dumpFile)),
      reportLate_(faults.report) {
    sessions_.reserve(devices.size());
    for (SimulatedDevice* device : devices)
        sessions_.emplace_back(*device, faults);
}

// A device set to another speed than the port's hears only noise: it takes nothing of it.
void DevsimServer::receive(const std::string& bytes, int lineBaud, Clock::time_point now) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    for (SlaveSession& session : sessions_) {
        if (checkSpeed_ && session.device().link().baud != lineBaud)
            continue;
        queue(session.receive(data, bytes.size()), now);
    }
}

// When the first partial frame a device holds ends by the line's silence.
std::optional<DevsimServer::Clock::time_point> DevsimServer::frameEnd() const {
    std::optional<Clock::time_point> end;
    for (const SlaveSession& session : sessions_) {
        if (!session.hasPartial())
            continue;
        const auto at = lastReceived_ + std::chrono::milliseconds(session.silenceMs());
        end = end ? std::min(*end, at) : at;
    }
    return end;
}

void DevsimServer::endFramesAfterSilence(Clock::time_point now) {
    for (SlaveSession& session : sessions_)
        if (session.hasPartial() && now - lastReceived_ >= std::chrono::milliseconds(session.silenceMs()))
            queue(session.lineSilent(), now);
}

bool DevsimServer::hangsUp() const {
    return std::any_of(sessions_.begin(), sessions_.end(), [](const SlaveSession& s) { return s.hangsUp(); });
}

std::chrono::nanoseconds DevsimServer::characterTime() const {
    if (paceBaud_ <= 0)
        return std::chrono::nanoseconds(0);
    int baud = std::max(device_.link().baud, 1);
    return std::chrono::nanoseconds(10LL * 1000000000LL / baud);
}

// One answer at a time, as on a half-duplex line: the next starts when the previous has left.
void DevsimServer::queue(const std::vector<Reply>& replies, Clock::time_point now) {
    for (const Reply& reply : replies) {
        Clock::time_point start = now + std::chrono::milliseconds(reply.delayMs);
        if (!outgoing_.empty()) {
            const Outgoing& last = outgoing_.back();
            start = std::max(start, last.start + characterTime() * static_cast<long>(last.wire.size()));
        }
        outgoing_.push_back(Outgoing{reply.wire, start, reply.request, 0});
    }
}

// A paced byte leaves once its wire time has passed since the answer began. Bytes due together leave
// in one write: a copy written apart from its answer could reach the master after its next request,
// however short the gap between the two writes.
bool DevsimServer::sendDue(platform::PseudoTerminal& pty, Clock::time_point now, std::ostream& events) {
    Bytes batch;
    while (!outgoing_.empty() && outgoing_.front().start <= now) {
        Outgoing& front = outgoing_.front();
        size_t due = front.wire.size();
        if (characterTime().count() > 0)
            due = std::min(due, static_cast<size_t>((now - front.start) / characterTime()));
        if (due > front.sent) {
            if (front.sent == 0)
                reportIfLate(front, now, events);
            batch.insert(batch.end(), front.wire.begin() + static_cast<long>(front.sent),
                         front.wire.begin() + static_cast<long>(due));
            front.sent = due;
        }
        if (front.sent < front.wire.size())
            break;
        outgoing_.pop_front();
    }
    return batch.empty() || pty.write(batch.data(), batch.size());
}

void DevsimServer::reportIfLate(const Outgoing& reply, Clock::time_point now, std::ostream& events) {
    const auto lateMs = std::chrono::duration_cast<std::chrono::milliseconds>(now - reply.start).count();
    if (!reportLate_ || lateMs <= kLateMs || reply.request == lastLateRequest_)
        return;
    lastLateRequest_ = reply.request;
    events << "LATE " << reply.request << " " << lateMs << std::endl;
}

DevsimServer::Clock::time_point DevsimServer::nextSend() const {
    const Outgoing& front = outgoing_.front();
    return front.start +
           characterTime() * static_cast<long>(front.sent + (characterTime().count() > 0 ? 1 : 0));
}

int DevsimServer::run(platform::PseudoTerminal& pty, platform::SignalChannel& signals, std::ostream& events) {
    std::string error;
    for (;;) {
        Clock::time_point now = Clock::now();
        if (!sendDue(pty, now, events))
            return 1;
        if (hangsUp() && outgoing_.empty())
            return writeDump(error) ? 0 : 1;

        std::optional<Clock::time_point> deadline = frameEnd();
        if (!outgoing_.empty())
            deadline = deadline ? std::min(*deadline, nextSend()) : nextSend();
        auto timeout = deadline ? std::max(*deadline - now, Clock::duration::zero()) : Clock::duration(-1);
        std::vector<int> fds = {pty.masterFd(), signals.fd()};
        if (tcp_) {
            const std::vector<int> served = tcp_->fds();
            fds.insert(fds.end(), served.begin(), served.end());
        }
        auto ready =
            platform::waitReadable(fds, std::chrono::duration_cast<std::chrono::nanoseconds>(timeout));
        now = Clock::now();
        if (tcp_)
            tcp_->serve(std::vector<bool>(ready.begin() + 2, ready.end()));

        if (ready[1]) {
            for (int signal : signals.take()) {
                if (signal == SIGUSR1) {
                    if (writeDump(error))
                        events << "DUMP " << dumpFile_ << std::endl;
                    else
                        events << "ERROR " << error << std::endl;
                } else {
                    return writeDump(error) ? 0 : 1;
                }
            }
        }
        if (ready[0]) {
            std::string bytes = pty.readAvailable();
            lastReceived_ = now;
            // The pseudo-terminal hands a request over at once; on the paced line its bytes take
            // their wire time too, and the answer starts only after the last of them.
            receivedUntil_ =
                std::max(receivedUntil_, now) + characterTime() * static_cast<long>(bytes.size());
            receive(bytes, checkSpeed_ ? platform::lineSpeed(pty.masterFd()) : 0, receivedUntil_);
        } else {
            endFramesAfterSilence(now);
        }
        // Told before the answer leaves, so a master that has its answer also has the event.
        for (SlaveSession& session : sessions_)
            for (const std::string& event : session.takeFaultEvents())
                events << event << std::endl;
    }
}

bool DevsimServer::writeDump(std::string& error) const {
    if (dumpFile_.empty())
        return true;
    std::string partial = dumpFile_ + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        for (const auto& line : device_.dumpLines())
            out << line << '\n';
        if (!out.flush()) {
            error = "cannot write " + partial;
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(partial, dumpFile_, ec);
    if (ec)
        error = "cannot write " + dumpFile_ + ": " + ec.message();
    return !ec;
}

} // namespace sim
