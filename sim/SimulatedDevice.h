#pragma once

#include "DeviceSettings.h"
#include "LogBook.h"
#include "RegisterDefinition.h"
#include "RegisterStore.h"

#include <optional>
#include <string>
#include <vector>

namespace sim {

// The fixed registers every device has, besides those of its definition file.
namespace fixed {
inline constexpr int kLogSerialNumber = 2;   // 4 bytes, the serial number again
inline constexpr int kPointSelector = 13;    // 1 byte, the linearization point the point registers show
inline constexpr int kCommand = 25;          // 2 bytes, a command word
inline constexpr int kShelfMode = 81;        // 1 byte, 1 enters shelf mode
inline constexpr int kUnitType = 160;        // 2 bytes
inline constexpr int kFirmwareVersion = 162; // 4 bytes, 30700 for 03:07:00
inline constexpr int kSerialNumber = 165;    // 4 bytes
inline constexpr int kPresence = 173;        // 1 byte, answers 1
inline constexpr int kVariantLetter = 4608;  // 1 byte, only above version 30308
inline constexpr int kInternalId = 4615;     // 32-byte text, only above version 30308
inline constexpr int kModelCode = 4616;      // 32-byte text, only above version 30308
inline constexpr int kOptionText = 4617;     // 32-byte text, only above version 30308
inline constexpr int kClearTotals = 4640;    // 2 bytes, a clear code
inline constexpr int32_t kTextIdentityAbove = 30308;
inline constexpr int kIdentityTextSize = 32;

inline constexpr uint16_t kRestart = 24801;
inline constexpr uint16_t kFactoryReset = 32694;
// Clear codes: 0x100 with one bit per total; 0 clears nothing.
inline constexpr uint16_t kClearGrandTotal = 257;
inline constexpr uint16_t kClearTotalComp = 258;
inline constexpr uint16_t kClearTotalBComp = 260;
inline constexpr uint16_t kClearAllTotals = 511;
} // namespace fixed

// One simulated field device: its registers and how it answers one Modbus request. Requests and
// answers are binary frames without checksum (address, function code, data); the framing is the
// caller's business.
class SimulatedDevice {
public:
    SimulatedDevice(const DeviceIdentity& identity, const std::vector<RegisterDefinition>& definitions,
                    const LinkSettings& link);

    // The answer to a request, or none: a request for another address, a broadcast, a function code the
    // mode does not serve in Alternative mode, anything once the device is in shelf mode. The settings a
    // request changes apply from the next request on, so the answer leaves with the old ones.
    std::optional<Bytes> handle(const Bytes& request);

    const LinkSettings& link() const { return link_; }
    bool shelved() const { return shelved_; }
    int restartCount() const { return restarts_; }
    void setReadOnlyWrites(const ReadOnlyWrites& policy) { readOnlyWrites_ = policy; }
    const RegisterStore& registers() const { return store_; }
    // A device with option ZL keeps data logs; this sets the number of records of its interval log.
    void setLogRecords(int intervalRecords);
    bool hasLogs() const { return logs_.has_value(); }
    // The log list selected now; -1 without logs.
    int selectedLogList() const { return logs_ ? logs_->selectedIndex() : -1; }
    // Every value as "register value" (see RegisterStore), and the log selection and record pointer.
    std::vector<std::string> dumpLines() const;
    // Definitions the device does not serve because their registers were already taken.
    const std::vector<std::string>& leftOut() const { return leftOut_; }

    // Function codes of the two modes.
    static constexpr uint8_t kRead = 3, kWrite = 16, kReadAlternative = 106, kWriteAlternative = 107;

private:
    void addFixedRegisters(const DeviceIdentity& identity);
    bool serves(uint8_t function) const;
    bool padAtEnd() const { return link_.mode == CommMode::Kx300; }
    Bytes read(const Bytes& request);
    Bytes write(const Bytes& request);
    uint8_t carryOut(const std::vector<std::string>& written);
    uint8_t command(const std::string& id, uint64_t value);
    void factoryReset();
    void follow(const std::string& id);
    void storeLinkSettings();
    Bytes exception(uint8_t function, uint8_t code) const;
    Bytes readLog(uint8_t function, int reg, int count);
    Bytes writeLog(uint8_t function, int reg, const std::vector<uint16_t>& words);
    Bytes readAnswer(uint8_t function, const Bytes& data) const;

    RegisterStore store_;
    std::optional<LogBook> logs_;
    LinkSettings link_;
    LinkSettings pendingLink_;
    ReadOnlyWrites readOnlyWrites_;
    std::vector<std::string> leftOut_;
    bool shelved_ = false;
    bool enterShelfMode_ = false;
    int restarts_ = 0;
};

} // namespace sim
