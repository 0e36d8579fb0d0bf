/*
 * Tests reading and writing parameter values against a simulated device through
 * DeviceSessionFixture, which starts a demo device, connects the session and exposes the bus, the
 * device's stored bytes and the parameters by id. Each test starts a device and connects before
 * any transfer. The bus records every request and can answer a register with an exception or with
 * silence. The tests cover which parameters a write sends, how linearization points pack frequency
 * and M-factor, how written link settings move the bus, and which failures leave a log file in
 * appDir and what message the result carries.
 */
#include "engine/DeviceSessionFixture.h"
#include "platform/ErrorText.h"
#include "support/InjectedFaults.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <sstream>

namespace {

bool beginsWith(const std::string& text, const std::string& prefix) {
    // rfind starting at position 0 can only match at the start, so this is a prefix test.
    return text.rfind(prefix, 0) == 0;
}

bool isLinkSetting(const std::string& id) {
    // Settings whose write changes the link itself: the COM, PRTCOM and ZCOM prefixes and ZUMODE.
    // The full transfer skips them so that later requests still reach the device.
    return beginsWith(id, "COM") || beginsWith(id, "PRTCOM") || beginsWith(id, "ZCOM") || id == "ZUMODE";
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::filesystem::path> logFiles(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        files.push_back(entry.path());
    return files;
}

// The most memory the process has held so far, in kB.
long peakMemoryKb() {
    // Reads VmHWM from /proc/self/status, the resident peak in kB, and returns 0 when it is
    // absent. substr(6) drops the label, and stol skips the spaces and stops before kB.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (beginsWith(line, "VmHWM:"))
            return std::stol(line.substr(6));
    return 0;
}

class ReadWriteTest : public DeviceSessionFixture, public ::testing::Test {
protected:
    std::vector<uint16_t> writtenRegisters() const {
        std::vector<uint16_t> regs;
        // Requests with function 16 or 107 are counted as writes.
        for (const auto& request : bus->requests)
            if (request.function == 16 || request.function == 107)
                regs.push_back(request.reg);
        return regs;
    }
    bool wrote(int reg) const {
        auto regs = writtenRegisters();
        return std::find(regs.begin(), regs.end(), reg) != regs.end();
    }
};

// Every demo model: a read fetches what the device holds; a write of changed values leaves on the
// device exactly what the write rules send.
class FullTransferTest : public DeviceSessionFixture, public ::testing::TestWithParam<DemoDevice> {};

TEST_P(FullTransferTest, ReadAllThenWriteAll) {
    startDevice(GetParam());
    connect();
    // Copies the loaded K-factor settings into the device, so the write rules below see the same
    // values as the parameters.
    session.MirrorKFactorSettings();
    EXPECT_EQ(session.device.autoKFactorUnit(), parameter("FLOWMTRAUTOKUNIT").intValue());
    EXPECT_EQ(session.device.kFactorFlowmeter(), parameter("KFACTFLOWMTR").intValue());

    for (Parameter* p : session.parameters) {
        // Within its size: a read replaces only the value's own bytes.
        const int size = std::clamp(p->byteSize(), 1, 8);
        p->setIntValue(static_cast<int64_t>(0x5A5A5A5A5A5A5A5Aull >> (64 - 8 * size)));
        p->setFloatValue(99.25f);
        p->setTextValue("ZZ");
    }
    ASSERT_EQ(session.ReadAllValues(0).kind(), DeviceResult::Success);
    for (const Parameter* p : session.parameters) {
        const std::string& id = p->id();
        // Parameters at register 0, the M-factors and PULSEFREQ are not checked one by one; FREQ
        // parameters are checked through their point.
        if (p->registerAddress() == 0 || beginsWith(id, "MFACT") || id == "PULSEFREQ")
            continue;
        if (beginsWith(id, "FREQ")) {
            // A point holds the frequency in its low 24 bits and the matching M-factor above them;
            // FREQ1 pairs with MFACT1 through the digit after FREQ.
            const uint64_t point = pointValue(p->registerAddress(), p->position());
            EXPECT_EQ(p->intValue(), static_cast<int64_t>(point & 0xFFFFFF)) << id;
            EXPECT_EQ(parameter("MFACT" + id.substr(4, 1)).intValue(), static_cast<int64_t>(point >> 24))
                << id;
            continue;
        }
        EXPECT_TRUE(deviceHolds(*p)) << id;
    }

    const Device& d = session.device;
    // The write rules as this test expects them: only access 1 with a register, and never the
    // M-factors, PULSEFREQ or the device clock. KFACTFLOWMTRB must be tested before the shorter
    // KFACTFLOWMTR prefix that it also matches; the other K-factors depend on whether the auto
    // K-factor unit is set or zero.
    auto sent = [&d](const Parameter& p) {
        const std::string& id = p.id();
        if (p.access() != 1 || p.registerAddress() == 0 || beginsWith(id, "MFACT") || id == "PULSEFREQ")
            return false;
        if (beginsWith(id, "NZLTIME") || beginsWith(id, "NZLDATE"))
            return false;
        if (beginsWith(id, "KFACTFLOWMTRB"))
            return d.kFactorFlowmeter() != 0;
        if (beginsWith(id, "KFACTFLOWMTR"))
            return d.autoKFactorUnit() != 0;
        if (beginsWith(id, "KFACTTOTAL") || beginsWith(id, "KFACTFLOWR"))
            return d.autoKFactorUnit() == 0;
        return true;
    };
    std::map<std::string, sim::Bytes> before;
    for (Parameter* p : session.parameters) {
        if (isLinkSetting(p->id()) || p->registerAddress() == 0)
            continue;
        // The device's bytes before the write show that unsent parameters stay untouched. Each
        // value is then changed, with texts cut to the byte size, so a sent one differs from what
        // the read gave.
        before[p->id()] = deviceBytes(p->registerAddress());
        if (p->isTextKind())
            p->setTextValue(("W" + p->id()).substr(0, static_cast<size_t>(p->byteSize())));
        else if (p->isFloatKind())
            p->setFloatValue(p->floatValue() + 0.5f);
        else
            p->setIntValue(p->intValue() + 1 + p->position());
    }
    const DeviceResult written = session.WriteAllValues(0);
    ASSERT_EQ(written.kind(), DeviceResult::Success) << written.message();
    for (const Parameter* p : session.parameters) {
        const std::string& id = p->id();
        if (isLinkSetting(id) || p->registerAddress() == 0 || beginsWith(id, "FREQ"))
            continue;
        if (sent(*p))
            EXPECT_TRUE(deviceHolds(*p)) << id << " was not written";
        else
            EXPECT_EQ(deviceBytes(p->registerAddress()), before[id]) << id << " was written";
    }
    // With a flowmeter K-factor of 0 the points are written, each packing the M-factor shifted
    // left by 24 with the frequency.
    for (const Parameter* p : session.parameters) {
        if (!beginsWith(p->id(), "FREQ") || d.kFactorFlowmeter() != 0)
            continue;
        EXPECT_EQ(pointValue(p->registerAddress(), p->position()),
                  static_cast<uint64_t>(parameter("MFACT" + p->id().substr(4, 1)).intValue()) << 24 |
                      static_cast<uint64_t>(p->intValue()))
            << p->id();
    }
}

INSTANTIATE_TEST_SUITE_P(DemoModels, FullTransferTest, ::testing::Values(K115FC, K115FCOld, K327FR, N119BT),
                         [](const auto& info) {
                             // Each test name is the model code and the version text joined by an
                             // underscore.
                             return info.param.modelCode + "_" + info.param.versionText;
                         });

TEST_F(ReadWriteTest, LinearizationPointPacksFrequencyAndMFactor) {
    startDevice(K115FC);
    connect();
    session.device.setKFactorFlowmeter(0);
    parameter("FREQ1").setIntValue(1000);
    parameter("MFACT1").setIntValue(300);
    // A flowmeter K-factor of 0 lets the points on page 18 be written.
    ASSERT_TRUE(session.WriteAllValues(18).ranThrough());
    // 300 * 2^24 + 1000 puts the M-factor above the 24-bit frequency.
    EXPECT_EQ(pointValue(1170, 1), 300ull * (1 << 24) + 1000);

    // The point number precedes the point's value.
    auto& requests = bus->requests;
    auto point = std::find_if(requests.begin(), requests.end(), [](const SimBus::Request& r) {
        // The point number 1 goes to register 13 as two bytes.
        return r.reg == 13 && r.data == std::vector<uint8_t>{0, 1};
    });
    ASSERT_NE(point, requests.end());
    ASSERT_NE(point + 1, requests.end());
    EXPECT_EQ((point + 1)->reg, 1170);
    // Six bytes: 00 01 2C is 300 and 00 03 E8 is 1000, the M-factor then the frequency, three
    // bytes each with the high byte first.
    EXPECT_EQ((point + 1)->data, (std::vector<uint8_t>{0, 0x01, 0x2C, 0, 0x03, 0xE8}));

    parameter("FREQ1").setIntValue(0);
    parameter("MFACT1").setIntValue(0);
    ASSERT_TRUE(session.ReadAllValues(18).ranThrough());
    EXPECT_EQ(parameter("FREQ1").intValue(), 1000);
    EXPECT_EQ(parameter("MFACT1").intValue(), 300);
}

TEST_F(ReadWriteTest, FailedPointReadKeepsPointAndMFactorAndLogsOnlyThePoints) {
    startDevice(K115FC);
    connect();
    parameter("FREQ2").setIntValue(11);
    parameter("MFACT2").setIntValue(22);
    // Exception 2 answers every request to the point register.
    bus->exceptionAt[1170] = 2;
    ASSERT_TRUE(session.ReadAllValues(18).ranThrough());
    EXPECT_EQ(parameter("FREQ2").intValue(), 11);
    EXPECT_EQ(parameter("MFACT2").intValue(), 22);

    auto files = logFiles(appDir.path());
    ASSERT_EQ(files.size(), 1u);
    const std::string log = readFile(files[0]);
    EXPECT_NE(log.find("Point 2 frequency, Value: 11, Error: 2, Illegal data address\r\n"),
              std::string::npos);
    // Only the failed point is logged, not the parameters it holds.
    EXPECT_EQ(log.find("LINEARIZE"), std::string::npos);
    EXPECT_EQ(log.find("Linearization"), std::string::npos) << log;
}

TEST_F(ReadWriteTest, KFactorRules) {
    struct Case {
        int autoUnit;
        int flowmeters;
        bool total, flowRate, flowmeterA, flowmeterB, points;
    };
    // Points (registers 1170 and 13) go out only when the flowmeter count is 0. A nonzero auto
    // unit sends flowmeter A, a zero one sends total and flow rate, and flowmeter B follows the
    // flowmeter count.
    const Case cases[] = {
        {1, 0, false, false, true, false, true},
        {0, 0, true, true, false, false, true},
        {0, 1, true, true, false, true, false},
        {2, 1, false, false, true, true, false},
    };
    startDevice(K115FC);
    connect();
    const int total = parameter("KFACTTOTAL").registerAddress();
    const int flowRate = parameter("KFACTFLOWRATE").registerAddress();
    const int flowmeterA = parameter("KFACTFLOWMTRA").registerAddress();
    const int flowmeterB = parameter("KFACTFLOWMTRB").registerAddress();
    for (const Case& c : cases) {
        session.device.setAutoKFactorUnit(c.autoUnit);
        session.device.setKFactorFlowmeter(c.flowmeters);
        bus->requests.clear();
        ASSERT_TRUE(session.WriteAllValues(0).ranThrough());
        SCOPED_TRACE(testing::Message() << "auto unit " << c.autoUnit << ", flowmeters " << c.flowmeters);
        EXPECT_EQ(wrote(total), c.total);
        EXPECT_EQ(wrote(flowRate), c.flowRate);
        EXPECT_EQ(wrote(flowmeterA), c.flowmeterA);
        EXPECT_EQ(wrote(flowmeterB), c.flowmeterB);
        EXPECT_EQ(wrote(1170), c.points);
        EXPECT_EQ(wrote(13), c.points);
    }
}

TEST_F(ReadWriteTest, LogClockOnlyWhileAskedForAndDeviceClockNever) {
    startDevice(K115FC);
    connect();
    const int logTime = parameter("LOGTIME").registerAddress();
    const int logDate = parameter("LOGDATE").registerAddress();
    ASSERT_TRUE(session.WriteAllValues(0).ranThrough());
    EXPECT_TRUE(wrote(logTime));
    EXPECT_TRUE(wrote(logDate));

    // Clearing the flag stops LOGTIME and LOGDATE from being sent.
    session.device.setWriteLogClock(false);
    bus->requests.clear();
    ASSERT_TRUE(session.WriteAllValues(0).ranThrough());
    EXPECT_FALSE(wrote(logTime));
    EXPECT_FALSE(wrote(logDate));
}

TEST_F(ReadWriteTest, AccessOtherThanOneIsNeitherWrittenNorLogged) {
    startDevice({"K115FC", "030701", "-EG-TP-ZP-ZU", 115}); // without ZL the device clock stays
    connect();
    const int deviceClock = parameter("NZLTIME").registerAddress();
    ASSERT_EQ(parameter("NZLTIME").access(), 2);
    // The exception would fail and log a write of NZLTIME, but with access 2 it is never sent, so
    // the run succeeds with no log.
    bus->exceptionAt[deviceClock] = 2;
    ASSERT_EQ(session.WriteAllValues(0).kind(), DeviceResult::Success);
    EXPECT_FALSE(wrote(deviceClock));
    EXPECT_TRUE(logFiles(appDir.path()).empty());
}

TEST_F(ReadWriteTest, ComAddressMovesLaterWritesToTheNewAddress) {
    startDevice(K115FC);
    connect();
    parameter("COMADDRESS").setIntValue(7);
    ASSERT_EQ(session.WriteAllValues(0).kind(), DeviceResult::Success);
    // Both the bus and the device's link take the new address.
    EXPECT_EQ(bus->BusAddress(), 7);
    EXPECT_EQ(device->link().address, 7);

    const int comAddress = parameter("COMADDRESS").registerAddress();
    bool after = false;
    // Every request after the COMADDRESS write must go to slave 7.
    for (const auto& request : bus->requests) {
        if (after) {
            EXPECT_EQ(request.slave, 7) << request.reg;
        }
        after = after || request.reg == comAddress;
    }
    EXPECT_TRUE(after);
    EXPECT_TRUE(deviceHolds(parameter("TAGNUMBER")));
}

TEST_F(ReadWriteTest, PortFollowsWrittenLineSettingsUnlessLocked) {
    struct Case {
        const char* id;
        int64_t value;
        int SimBus::*setting;
        int expected;
    };
    // Expected port settings: speed value 5 maps to index 5 and 4 to index 3; COMMODE 2 selects
    // protocol 0, while 3 and 7 select 1. A locked port keeps its setting.
    const Case cases[] = {
        {"COMSPEED", 5, &SimBus::speedIndex, 5},   {"COMSPEED", 4, &SimBus::speedIndex, 3},
        {"COMPARITY", 2, &SimBus::parityIndex, 2}, {"COMDATABITS", 1, &SimBus::dataBitsIndex, 1},
        {"COMMODE", 2, &SimBus::protocol, 0},      {"COMMODE", 3, &SimBus::protocol, 1},
        {"COMMODE", 7, &SimBus::protocol, 1},
    };
    for (bool locked : {false, true}) {
        for (const Case& c : cases) {
            startDevice({"K115FC", "030701", "-EG-TP", 115}); // COMMODE is kept without ZP
            connect();
            // Each case restarts the device and starts the protocol at 1, so the COMMODE 2 case
            // shows a change.
            bus->protocol = 1;
            bus->locked = locked;
            // The pointer to member reads the one bus setting this case is about.
            const int before = (*bus).*c.setting;
            parameter(c.id).setIntValue(c.value);
            ASSERT_TRUE(session.WriteAllValues(19).ranThrough());
            EXPECT_EQ((*bus).*c.setting, locked ? before : c.expected)
                << c.id << " = " << c.value << (locked ? " locked" : "");
        }
    }
}

TEST_F(ReadWriteTest, ZuModeWriteAndReadSwitchTheCommunicationMode) {
    startDevice(K115FC);
    connect();
    parameter("ZUMODE").setIntValue(1);
    ASSERT_EQ(session.WriteAllValues(0).kind(), DeviceResult::Success);
    EXPECT_EQ(bus->commMode(), 1);
    EXPECT_TRUE(session.device.zuMode());
    bus->requests.clear();
    // In the ZU mode the device check takes a single request, with function 106.
    EXPECT_EQ(session.CheckDevice().kind(), DeviceResult::Success);
    ASSERT_EQ(bus->requests.size(), 1u);
    EXPECT_EQ(bus->requests[0].function, 106);

    // A fresh session finds the device in the Alternative mode and keeps it after reading ZUMODE.
    session.ReleaseParameters();
    // A new session over the same bus, which is still in mode 1.
    session = DataController(bus.get());
    connect();
    EXPECT_EQ(bus->commMode(), 1);
    ASSERT_EQ(session.ReadAllValues(0).kind(), DeviceResult::Success);
    EXPECT_EQ(bus->commMode(), 1);
    EXPECT_EQ(parameter("ZUMODE").intValue(), 1);
}

TEST_F(ReadWriteTest, ErrorWordIsKeptForTheLabels) {
    startDevice(K115FC);
    connect();
    // The read of page 10 replaces the 99 set here with the device's error word, 0.
    session.device.setErrorWord(99);
    ASSERT_TRUE(session.ReadAllValues(10).ranThrough());
    EXPECT_EQ(session.device.errorWord(), 0);
}

TEST_F(ReadWriteTest, RunWithoutFailuresLeavesNoLog) {
    startDevice(K327FR);
    connect();
    const DeviceResult read = session.ReadAllValues(0);
    const DeviceResult written = session.WriteAllValues(0);
    EXPECT_EQ(read.kind(), DeviceResult::Success);
    EXPECT_EQ(written.kind(), DeviceResult::Success);
    // A clean run carries no message and no log path, and creates no file.
    EXPECT_EQ(read.message() + written.message() + read.logPath() + written.logPath(), "");
    EXPECT_TRUE(logFiles(appDir.path()).empty());
}

TEST_F(ReadWriteTest, FailuresAreLoggedOnceWithTheHeader) {
    startDevice(K115FC);
    connect();
    // Fills toolVersion so that the log header shows it.
    session.ToolVersionText();
    bus->exceptionAt[parameter("TOTALUNIT").registerAddress()] = 2;
    bus->exceptionAt[parameter("TOTALDEC").registerAddress()] = 6;
    // 4660 is 0x1234, and the log shows 52, which is 0x34, its low byte.
    parameter("TOTALUNIT").setIntValue(4660);
    const DeviceResult written = session.WriteAllValues(0);
    ASSERT_EQ(written.kind(), DeviceResult::ValuesFailed);

    auto files = logFiles(appDir.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(std::regex_match(files[0].filename().string(), std::regex(R"(WriteLog\d{8}-\d{6}\.txt)")))
        << files[0];
    EXPECT_EQ(written.message(), "Please check the error log: " + files[0].string() + " .");
    const std::string log = readFile(files[0]);
    // A header with model id, tool version and date, then a blank line, then one line per failure
    // with name, value, exception code and its text, every line ending in CR LF.
    EXPECT_TRUE(
        std::regex_match(log, std::regex("Model ID: K115FC_030701\r\n"
                                         "Tool Version: Version: 3.4\r\n"
                                         "Date: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\r\n"
                                         "\r\n"
                                         "Total decimals, Value: 2, Error: 6, Device in write "
                                         "protect mode\r\n"
                                         "Total unit, Value: 52, Error: 2, Illegal data address\r\n")))
        << log;
}

// A log that cannot be written is not pointed at: the user learns why it is missing instead.
TEST_F(ReadWriteTest, AnErrorLogThatCannotBeWrittenIsSaid) {
    startDevice(K115FC);
    connect();
    bus->exceptionAt[parameter("TOTALUNIT").registerAddress()] = 2;
    // Once the open fails with EACCES and once a write fails with ENOSPC; the message then gives
    // the reason instead of a path.
    for (const auto& [call, number] :
         {std::pair{InjectedFaults::Call::Open, EACCES}, std::pair{InjectedFaults::Call::Write, ENOSPC}}) {
        SCOPED_TRACE(platform::errorText(number));
        InjectedFaults faults;
        faults.failNext(call, number);
        const DeviceResult written = session.WriteAllValues(0);
        ASSERT_EQ(written.kind(), DeviceResult::ValuesFailed);
        const std::string& message = written.message();
        ASSERT_TRUE(message.starts_with("The error log could not be written: ")) << message;
        EXPECT_TRUE(message.ends_with(": " + platform::errorText(number) + ".")) << message;
    }
}

TEST_F(ReadWriteTest, LogShowsNoExceptionTextForASilentParameter) {
    startDevice(K115FC);
    connect();
    // A silent register fails with no exception, so its log line ends with an empty error.
    bus->silentAt.insert(parameter("GRANDTOTAL").registerAddress());
    ASSERT_TRUE(session.ReadAllValues(10).ranThrough());
    auto files = logFiles(appDir.path());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(std::regex_match(files[0].filename().string(), std::regex(R"(ReadLog\d{8}-\d{6}\.txt)")));
    const std::string log = readFile(files[0]);
    EXPECT_NE(log.find("\r\n\r\nGrand total, Value: "), std::string::npos) << log;
    EXPECT_EQ(log.substr(log.size() - 11), ", Error: \r\n");
}

TEST_F(ReadWriteTest, OtherDeviceOnTheBusStopsTheRun) {
    startDevice(K115FC);
    connect();
    session.device.setSerialNumber(1);
    bus->requests.clear();
    const DeviceResult written = session.WriteAllValues(0);
    EXPECT_EQ(written.kind(), DeviceResult::WrongDevice);
    EXPECT_EQ(written.message().rfind("Found a device with a different serialnumber!", 0), 0u);
    // Only the identity check reaches the bus before the run stops.
    EXPECT_EQ(bus->requests.size(), 1u);
    EXPECT_EQ(session.ReadAllValues(0).kind(), DeviceResult::WrongDevice);
}

// The bus carries at most 255 bytes; a larger text from a definition file fails before anything is
// allocated for it or sent.
TEST_F(ReadWriteTest, TextsTooLargeForTheBusFailWithoutAllocating) {
    startDevice(K115FC);
    connect();
    bus->requests.clear();
    const long peakBefore = peakMemoryKb();
    // 256 is one byte over the limit; the two larger sizes would need gigabytes if an image were
    // built for them.
    for (int32_t size : {256, 2000000000, std::numeric_limits<int32_t>::max()}) {
        Parameter text("Text", 2090, size, 10, 0, {}, 1, false, 1, 0, true, "AB");
        EXPECT_FALSE(session.ReadTextParameter(&text)) << size;
        EXPECT_FALSE(session.WriteTextParameter(&text)) << size;
        EXPECT_EQ(text.textValue(), "AB");
    }
    EXPECT_TRUE(bus->requests.empty());
    // The peak may grow by less than 64 MB (64 * 1024 kB), far below what a 2 GB image would take.
    EXPECT_LT(peakMemoryKb() - peakBefore, 64 * 1024);
}

TEST_F(ReadWriteTest, WriteParameterSendsOneValue) {
    startDevice(K115FC);
    connect();
    Parameter& clock = parameter("LOGTIME");
    clock.setIntValue(235959);
    bus->requests.clear();
    // Exactly one request goes out, and the device then holds the value.
    EXPECT_TRUE(session.WriteParameter(&clock));
    EXPECT_EQ(bus->requests.size(), 1u);
    EXPECT_TRUE(deviceHolds(clock));
    bus->exceptionAt[clock.registerAddress()] = 3;
    EXPECT_FALSE(session.WriteParameter(&clock));
    // A failed single write returns false without creating a log.
    EXPECT_TRUE(logFiles(appDir.path()).empty());
}

} // namespace

TEST_F(ReadWriteTest, ResultsSayHowARunEnded) {
    startDevice(K115FC);
    connect();
    EXPECT_EQ(session.ReadAllValues(0).kind(), DeviceResult::Success);
    EXPECT_EQ(session.ReadAllValues(0).message(), "");

    bus->exceptionAt[parameter("TOTALDEC").registerAddress()] = 2;
    const DeviceResult failed = session.WriteAllValues(0);
    EXPECT_EQ(failed.kind(), DeviceResult::ValuesFailed);
    EXPECT_TRUE(failed.ranThrough());
    EXPECT_TRUE(std::filesystem::exists(failed.logPath()));
    EXPECT_EQ(failed.message(), "Please check the error log: " + failed.logPath() + " .");
    bus->exceptionAt.clear();

    parameter("COMADDRESS").setIntValue(0);
    // COMADDRESS 0 is outside its limits, so the write ends as OutsideLimits; 1 is put back for
    // the steps that follow.
    EXPECT_EQ(session.WriteAllValues(0).kind(), DeviceResult::OutsideLimits);
    parameter("COMADDRESS").setIntValue(1);

    session.device.setSerialNumber(4712);
    // A serial number unlike the device's stops the read before it runs through, and CheckDevice
    // reports the same.
    const DeviceResult other = session.ReadAllValues(0);
    EXPECT_EQ(other.kind(), DeviceResult::WrongDevice);
    EXPECT_FALSE(other.ranThrough());
    EXPECT_EQ(session.CheckDevice().kind(), DeviceResult::WrongDevice);
}

TEST_F(ReadWriteTest, RefreshKeepsTheValuesTheUserChanged) {
    startDevice(K115FC);
    connect();
    ASSERT_TRUE(session.ReadAllValues(0).succeeded());
    Parameter& decimals = parameter("TOTALDEC");
    Parameter& total = parameter("TOTALCOMP");
    // Right after a read nothing counts as edited; raising the decimals makes it an edit.
    EXPECT_FALSE(session.Edited(decimals));
    decimals.setIntValue(decimals.intValue() + 1);
    const int64_t edited = decimals.intValue();
    EXPECT_TRUE(session.Edited(decimals));
    // A total is the device's own: what the page holds of it is never an edit.
    const int64_t deviceTotal = total.intValue();
    total.setIntValue(0);
    EXPECT_FALSE(session.Edited(total));

    // The refresh rereads the page but keeps the edit, and it brings the total back to the
    // device's value.
    EXPECT_TRUE(session.RefreshValues(decimals.page()).succeeded());
    EXPECT_EQ(decimals.intValue(), edited);
    EXPECT_TRUE(session.RefreshValues(total.page()).succeeded());
    EXPECT_EQ(total.intValue(), deviceTotal);
    // A write puts the edit in step with the device.
    ASSERT_TRUE(session.WriteAllValues(0).succeeded());
    // After the write the device holds the edited value, which no longer counts as an edit.
    EXPECT_FALSE(session.Edited(decimals));
    EXPECT_EQ(deviceNumber(decimals.registerAddress()), static_cast<uint64_t>(edited));
}
