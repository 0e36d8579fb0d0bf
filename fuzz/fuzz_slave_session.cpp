// The simulated device's handling of whatever arrives on its line: the first byte chooses the framing,
// the mode and the faults; the rest arrives in pieces whose lengths the data itself gives. Every
// answer must be one well-formed frame from the device's address (unless a fault bends it), and only
// to a request that asked for one.
#include "FuzzCheck.h"

#include "SlaveSession.h"
#include "comm/ModbusFraming.h"

namespace {

constexpr int kAddress = 7;

std::vector<sim::RegisterDefinition> definitions() {
    using sim::ValueKind;
    return {
        {"DECIMALS", 100, 1, ValueKind::Integer, 2, "", false, 1},
        {"TOTAL", 101, 8, ValueKind::Integer, 123456, "", false, 2},
        {"KFACTOR", 110, 4, ValueKind::Float, 7, "", false, 3},
        {"TAG", 120, 16, ValueKind::Text, 0, "FT-101", false, 4},
        {"ODD", 130, 3, ValueKind::Integer, 5, "", false, 5},
        {"FIXED", 140, 2, ValueKind::Integer, 9, "", true, 6},
        {"FREQ1", 150, 6, ValueKind::Integer, 1000, "", false, 1},
        {"FREQ2", 150, 6, ValueKind::Integer, 2000, "", false, 2},
        {"MFACT1", 0, 3, ValueKind::Integer, 3, "", false, 1},
    };
}

sim::Faults faultsOf(uint8_t choice) {
    sim::Faults faults;
    switch (choice % 6) {
    case 1:
        faults.truncated = true;
        break;
    case 2:
        faults.splitMs = 10;
        break;
    case 3:
        faults.garbage = true;
        break;
    case 4:
        faults.exceptionRegister = 101;
        faults.exceptionCode = 4;
        break;
    case 5:
        faults.badChecksum = true;
        faults.wrongAddress = true;
        faults.ratePercent = 50;
        faults.seed = choice;
        break;
    }
    return faults;
}

bool bends(const sim::Faults& faults) {
    return faults.truncated || faults.splitMs > 0 || faults.garbage || faults.badChecksum ||
           faults.wrongAddress;
}

void checkReplies(const std::vector<sim::Reply>& replies, int protocol, const sim::Faults& faults) {
    for (const sim::Reply& reply : replies) {
        FUZZ_CHECK(!reply.wire.empty());
        FUZZ_CHECK(reply.wire.size() <= 2 * 260 + 3);
        if (bends(faults))
            continue;
        modbus::Bytes decoded;
        FUZZ_CHECK(modbus::checkFrame(reply.wire.data(), reply.wire.size(), protocol, decoded));
        FUZZ_CHECK(decoded[0] == kAddress);
        const uint8_t function = decoded[1] & 0x7F;
        FUZZ_CHECK(function == 3 || function == 16 || function == 106 || function == 107 ||
                   (decoded[1] & 0x80) != 0);
    }
}

// The devices of every framing, mode and option set, built once and copied for each input.
sim::SimulatedDevice prototype(uint8_t choice) {
    static const std::vector<sim::SimulatedDevice> devices = [] {
        std::vector<sim::SimulatedDevice> made;
        for (int i = 0; i < 12; ++i) {
            sim::DeviceIdentity identity;
            identity.modelCode = "FZ100";
            identity.firmwareVersion = 30700;
            identity.optionText = i >= 6 ? "-ZL" : "";
            sim::LinkSettings link;
            link.address = kAddress;
            link.framing = i % 2 ? sim::Framing::Ascii : sim::Framing::Rtu;
            link.mode = static_cast<sim::CommMode>(i / 2 % 3);
            made.emplace_back(identity, definitions(), link);
        }
        return made;
    }();
    const int i = (choice & 1) + 2 * ((choice >> 1) % 3) + ((choice & 0x40) ? 6 : 0);
    return devices[static_cast<size_t>(i)];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    sim::SimulatedDevice device = prototype(data[0]);
    const sim::LinkSettings link = device.link();
    const sim::Faults faults = faultsOf(static_cast<uint8_t>(data[0] >> 3));
    sim::SlaveSession session(device, faults);
    const int protocol = link.framing == sim::Framing::Ascii ? modbus::Ascii : modbus::Rtu;

    size_t at = 1;
    while (at < size) {
        // A piece's length is its first byte's low bits: the line delivers bytes in bursts.
        const size_t piece = std::min<size_t>(size - at, 1 + (data[at] & 0x1F));
        checkReplies(session.receive(data + at, piece), protocol, faults);
        at += piece;
        if (at < size && data[at - 1] == 0xFF)
            checkReplies(session.lineSilent(), protocol, faults);
    }
    checkReplies(session.lineSilent(), protocol, faults);
    FUZZ_CHECK(!session.hasPartial() || protocol == modbus::Ascii);
    return 0;
}
