#include "comm/Modthread.h"
#include "comm/HeadlessUi.h"
#include "comm/TextBuffer.h"
#include "platform/ErrorText.h"
#include "platform/SystemCalls.h"
#include "support/ScopedEnv.h"
#include "support/ScriptedDevice.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <thread>

namespace {

using Reply = ScriptedDevice::Reply;

std::vector<Reply> replies(const std::vector<std::optional<std::string>>& frames) {
    std::vector<Reply> list;
    for (const auto& frame : frames)
        list.push_back(Reply{frame, 0, nullptr});
    return list;
}

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

class ModthreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(device.ok());
        master = std::make_unique<TModThread>(ui);
        master->SetProtocol(modbus::Rtu);
        master->SetRtuTimeout(20);
        master->SetResponseTimeout(300);
        ASSERT_TRUE(master->OpenDevice(device.path(), 3, 0, 0, 0)) << master->OpenError();
        ASSERT_EQ(master->LinkState(), Idle);
    }

    // Pumps the user-interface side until done() or the time limit.
    bool pumpUntil(const std::function<bool()>& done, int limitMs = 3000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (!done() && std::chrono::steady_clock::now() < end)
            ui.pump(20);
        return done();
    }

    ScriptedDevice device;
    HeadlessUi ui;
    std::unique_ptr<TModThread> master;
};

const std::string Stamp = R"(\d\d:\d\d:\d\d\.\d\d\d)";

int msSince(std::chrono::steady_clock::time_point start) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count());
}

// The device goes while a request is written: the write to the line waits a moment, long enough
// for the worker to wait for its end, and fails. Every other call runs for real.
class FailingLine : public platform::SystemCalls {
public:
    ssize_t write(int fd, const void* data, size_t size) override {
        if (!::isatty(fd))
            return SystemCalls::write(fd, data, size);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        errno = EIO;
        return -1;
    }
};

// An adapter whose output never leaves (flow control held, a stuck chip): its driver always has
// bytes queued. Every other call runs for real.
class StuckTransmitter : public platform::SystemCalls {
public:
    int ioctl(int fd, unsigned long request, void* argument) override {
        if (request != TIOCOUTQ)
            return SystemCalls::ioctl(fd, request, argument);
        *static_cast<int*>(argument) = 5;
        return 0;
    }
};

// The simulated device's thread makes calls too, and may be inside one when a test's override
// ends: the replacements live on until the program ends.
template <typename Calls> platform::SystemCalls& lastingCalls() {
    static Calls calls;
    return calls;
}

} // namespace

TEST_F(ModthreadTest, ResultCodesAndTheRetryRule) {
    struct Case {
        const char* name;
        bool write;
        int tries;
        std::vector<std::optional<std::string>> replies;
        int returned;
        int lastResult;
        int exception;
        int tryCount;
    };
    const auto none = std::nullopt;
    const std::vector<Case> cases = {
        {"read accepted", false, 3, {rtuFrame({1, 3, 2, 0x12, 0x34})}, 0, 0, 0, 1},
        {"silent device", false, 3, {none, none, none}, 2, 3, 0, 3},
        {"corrupt then good",
         false,
         3,
         {std::string("\x01\x03\x02\x12\x34\x00\x00", 7), rtuFrame({1, 3, 2, 0x12, 0x34})},
         0,
         0,
         0,
         2},
        {"wrong slave", false, 2, {rtuFrame({2, 3, 2, 0, 0}), rtuFrame({2, 3, 2, 0, 0})}, 2, 6, 0, 2},
        {"wrong function", false, 2, {rtuFrame({1, 4, 2, 0, 0}), rtuFrame({1, 4, 2, 0, 0})}, 2, 9, 0, 2},
        {"wrong byte count",
         false,
         2,
         {rtuFrame({1, 3, 4, 1, 2, 3, 4}), rtuFrame({1, 3, 4, 1, 2, 3, 4})},
         2,
         11,
         0,
         2},
        {"wrong length", false, 2, {rtuFrame({1, 3, 2, 0x12}), rtuFrame({1, 3, 2, 0x12})}, 2, 12, 0, 2},
        {"read exception never retried",
         false,
         10,
         {rtuFrame({1, 0x83, 2}), rtuFrame({1, 3, 2, 0, 0})},
         2,
         8,
         2,
         1},
        {"write accepted", true, 3, {rtuFrame({1, 0x10, 0, 0x10, 0, 1})}, 0, 0, 0, 1},
        {"write exception never retried", true, 10, {rtuFrame({1, 0x90, 3})}, 2, 7, 3, 1},
        {"write wrong register",
         true,
         2,
         {rtuFrame({1, 0x10, 0, 0x11, 0, 1}), rtuFrame({1, 0x10, 0, 0x11, 0, 1})},
         2,
         10,
         0,
         2},
        {"write wrong quantity", true, 1, {rtuFrame({1, 0x10, 0, 0x10, 0, 2})}, 2, 11, 0, 1},
        {"retries end in the last failure", false, 2, {rtuFrame({2, 3, 2, 0, 0}), none}, 2, 3, 0, 2},
    };
    for (const Case& c : cases) {
        device.script(replies(c.replies));
        const size_t before = device.requests().size();
        master->SetTries(c.tries);
        uint8_t value[2] = {0x34, 0x12};
        const int returned =
            c.write ? master->WriteValue(value, 1, 2, 0x10) : master->ReadValue(value, 1, 2, 0x10);
        EXPECT_EQ(returned, c.returned) << c.name;
        EXPECT_EQ(master->LastResult(), c.lastResult) << c.name;
        EXPECT_EQ(master->ExceptionCode(), c.exception) << c.name;
        EXPECT_EQ(master->TryCount(), c.tryCount) << c.name;
        EXPECT_EQ(device.requests().size() - before, static_cast<size_t>(c.tryCount)) << c.name;
        EXPECT_EQ(master->LinkState(), Idle) << c.name;
        if (c.returned == 0 && !c.write) {
            EXPECT_EQ(value[0] | value[1] << 8, 0x1234) << c.name;
        }
    }
}

TEST_F(ModthreadTest, AWholeResponseEndsTheAttemptWithoutWaitingForSilence) {
    // Each of these would otherwise last the two seconds of silence that end a response; a reply that
    // comes byte by byte is whole only with its last byte.
    master->SetRtuTimeout(2000);
    master->SetResponseTimeout(3000);
    master->SetTries(1);
    struct Case {
        const char* name;
        int protocol;
        bool write;
        bool manualRts;
        Reply reply;
        int lastResult;
    };
    const std::vector<Case> cases = {
        {"rtu read", modbus::Rtu, false, false, {rtuFrame({1, 3, 2, 0x12, 0x34}), 0, nullptr}, 0},
        {"rtu read byte by byte",
         modbus::Rtu,
         false,
         false,
         {rtuFrame({1, 3, 2, 0x12, 0x34}), 0, nullptr, 30},
         0},
        {"rtu write", modbus::Rtu, true, false, {rtuFrame({1, 0x10, 0, 0x10, 0, 1}), 0, nullptr}, 0},
        {"rtu exception", modbus::Rtu, false, false, {rtuFrame({1, 0x83, 2}), 0, nullptr}, 8},
        {"rtu read, rts by hand", modbus::Rtu, false, true, {rtuFrame({1, 3, 2, 0x12, 0x34}), 0, nullptr}, 0},
        {"ascii read", modbus::Ascii, false, false, {asciiFrame({1, 3, 2, 0x12, 0x34}), 0, nullptr, 5}, 0},
        {"ascii exception", modbus::Ascii, true, false, {asciiFrame({1, 0x90, 3}), 0, nullptr}, 7},
    };
    for (const Case& c : cases) {
        master->SetProtocol(c.protocol);
        master->SetManualRts(c.manualRts);
        device.script({c.reply});
        uint8_t value[2] = {0x34, 0x12};
        const auto start = std::chrono::steady_clock::now();
        c.write ? master->WriteValue(value, 1, 2, 0x10) : master->ReadValue(value, 1, 2, 0x10);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(master->LastResult(), c.lastResult) << c.name << ": " << master->TraceText();
        EXPECT_LT(elapsed, std::chrono::milliseconds(1000)) << c.name;
    }
}

TEST_F(ModthreadTest, FramingsAndModesOnTheWire) {
    struct Case {
        const char* name;
        int protocol;
        int mode;
        bool write;
        std::vector<uint8_t> value;
        std::string request;
        std::string reply;
        std::vector<uint8_t> delivered;
    };
    const std::vector<Case> cases = {
        {"ascii read, lower-case reply",
         modbus::Ascii,
         modbus::Standard,
         false,
         {0},
         asciiFrame({1, 3, 0, 0x10, 0, 1}),
         lowerCase(asciiFrame({1, 3, 2, 0xAB, 0xCD})),
         {0xCD}},
        {"ascii write of three bytes",
         modbus::Ascii,
         modbus::Standard,
         true,
         {0x12, 0x34, 0x56},
         asciiFrame({1, 0x10, 0, 0x10, 0, 2, 4, 0, 0x56, 0x34, 0x12}),
         asciiFrame({1, 0x10, 0, 0x10, 0, 2}),
         {}},
        {"alternative read",
         modbus::Rtu,
         modbus::Alternative,
         false,
         {0, 0, 0, 0},
         rtuFrame({1, 0x6A, 0, 0x10, 0, 2}),
         rtuFrame({1, 0x6A, 4, 0x12, 0x34, 0x56, 0x78}),
         {0x78, 0x56, 0x34, 0x12}},
        {"alternative write",
         modbus::Rtu,
         modbus::Alternative,
         true,
         {0x5A},
         rtuFrame({1, 0x6B, 0, 0x10, 0, 1, 2, 0, 0x5A}),
         rtuFrame({1, 0x6B, 0, 0x10, 0, 1}),
         {}},
        {"standard one-byte write",
         modbus::Rtu,
         modbus::Standard,
         true,
         {0x5A},
         rtuFrame({1, 0x10, 0, 0x10, 0, 1, 2, 0, 0x5A}),
         rtuFrame({1, 0x10, 0, 0x10, 0, 1}),
         {}},
        {"kx300 one-byte write",
         modbus::Rtu,
         modbus::Kx300,
         true,
         {0x5A},
         rtuFrame({1, 0x10, 0, 0x10, 0, 1, 2, 0x5A, 0}),
         rtuFrame({1, 0x10, 0, 0x10, 0, 1}),
         {}},
        {"kx300 odd read",
         modbus::Rtu,
         modbus::Kx300,
         false,
         {0, 0, 0},
         rtuFrame({1, 3, 0, 0x10, 0, 2}),
         rtuFrame({1, 3, 3, 0x12, 0x34, 0x56}),
         {0x56, 0x34, 0x12}},
        {"kx300 ascii odd read",
         modbus::Ascii,
         modbus::Kx300,
         false,
         {0, 0, 0},
         asciiFrame({1, 3, 0, 0x10, 0, 2}),
         asciiFrame({1, 3, 3, 0x12, 0x34, 0x56}),
         {0x56, 0x34, 0x12}},
    };
    for (const Case& c : cases) {
        master->SetProtocol(c.protocol);
        master->SetCommMode(c.mode);
        device.answer(c.reply);
        std::vector<uint8_t> value = c.value;
        const int size = static_cast<int>(value.size());
        const int returned = c.write ? master->WriteValue(value.data(), 1, size, 0x10)
                                     : master->ReadValue(value.data(), 1, size, 0x10);
        EXPECT_EQ(returned, 0) << c.name << ": " << master->TraceText();
        ASSERT_FALSE(device.requests().empty());
        EXPECT_EQ(device.requests().back(), c.request) << c.name;
        if (!c.write) {
            EXPECT_EQ(value, c.delivered) << c.name;
        }
    }
}

TEST_F(ModthreadTest, TraceOfASilentDevice) {
    master->SetTries(3);
    uint8_t value[2];
    EXPECT_EQ(master->ReadValue(value, 1, 2, 0), 2);
    const std::string attempt = Stamp + R"( S= 01 03 00 00 00 01 84 0A \r\nResponse timeout\r\n\r\n)";
    EXPECT_TRUE(std::regex_match(master->TraceText(), std::regex("(" + attempt + "){3}")))
        << master->TraceText();
    EXPECT_EQ(master->LastResult(), 3);
    EXPECT_EQ(master->TryCount(), 3);
}

TEST_F(ModthreadTest, TraceOfAnAsciiExchange) {
    master->SetProtocol(modbus::Ascii);
    device.answer(asciiFrame({1, 3, 2, 0, 7}));
    uint8_t value[1];
    EXPECT_EQ(master->ReadValue(value, 1, 1, 0), 0);
    const std::string expected = Stamp + R"( S= : 01 03 00 00 00 01 FB  \\r \\n\r\n)" + Stamp +
                                 R"( R= : 01 03 02 00 07 F3  \\r \\n\r\nSuccess)";
    EXPECT_TRUE(std::regex_match(master->TraceText(), std::regex(expected))) << master->TraceText();

    device.answer(asciiFrame({1, 0x83, 2}));
    EXPECT_EQ(master->ReadValue(value, 1, 1, 0), 2);
    EXPECT_TRUE(std::regex_match(
        master->TraceText(), std::regex("[\\s\\S]* R= : 01 83 02 7A  \\\\r \\\\n\r\nIllegal data address")))
        << master->TraceText();
}

TEST_F(ModthreadTest, RequestsThatNeverReachTheWire) {
    uint8_t value[256] = {};
    EXPECT_EQ(master->ReadValue(value, 1, 256, 0), 2);
    EXPECT_EQ(master->LastResult(), 14);
    EXPECT_EQ(master->TraceText(), "Invalid request");
    EXPECT_EQ(master->WriteValue(value, 1, 0, 0), 2);
    EXPECT_EQ(master->LastResult(), 14);
    master->SetProtocol(2);
    EXPECT_EQ(master->WriteValue(value, 1, 2, 0), 2);
    EXPECT_EQ(master->LastResult(), 1);
    EXPECT_EQ(master->TraceText(), "Unknown protocol");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(device.requests().empty());
}

TEST_F(ModthreadTest, TheLargestValuesFitTheReceiveBuffer) {
    // 255 bytes take 128 registers, announced as 255 bytes: the longest frames of both framings.
    std::vector<uint8_t> data = {1, 3, 255};
    for (int i = 0; i < 255; ++i)
        data.push_back(static_cast<uint8_t>(i));
    for (int protocol : {modbus::Rtu, modbus::Ascii}) {
        master->SetProtocol(protocol);
        device.answer(protocol == modbus::Rtu ? rtuFrame(data) : asciiFrame(data));
        std::vector<uint8_t> value(255);
        ASSERT_EQ(master->ReadValue(value.data(), 1, 255, 0), 0) << protocol << ": " << master->LastResult();
        // The last register's low byte is the checksum's first byte; the value is what lies above it.
        for (int i = 1; i < 255; ++i)
            ASSERT_EQ(value[static_cast<size_t>(i)], 255 - i) << protocol << " byte " << i;
    }
}

TEST_F(ModthreadTest, TheTotalTimeoutCutsAResponseStillArriving) {
    // The bytes come well within the interval time-out, but the whole frame takes longer than allowed.
    master->SetTries(1);
    master->SetRtuTimeout(150);
    master->SetResponseTimeout(200);
    const std::string slow = rtuFrame({1, 3, 8, 1, 2, 3, 4, 5, 6, 7, 8});
    device.script({Reply{slow, 0, nullptr, 40}});
    uint8_t value[8];
    EXPECT_EQ(master->ReadValue(value, 1, 8, 0), 2);
    EXPECT_EQ(master->LastResult(), 5);
    EXPECT_NE(master->TraceText().find("\r\nStructure corrupt\r\n\r\n"), std::string::npos)
        << master->TraceText();
}

TEST_F(ModthreadTest, TheBusWatchdogEndsAWaitOfOverFiveSeconds) {
    master->SetTries(3);
    master->SetResponseTimeout(5600);
    uint8_t value[2];
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(master->ReadValue(value, 1, 2, 0), 2);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5000));
    EXPECT_EQ(master->LastResult(), 4);
    EXPECT_EQ(master->TryCount(), 1);
    EXPECT_EQ(master->LinkState(), Idle);
    EXPECT_TRUE(std::regex_match(master->TraceText(), std::regex(".*\r\nError on communications bus")))
        << master->TraceText();
    // The given-up read does not linger to take the next transaction's reply.
    device.answer(rtuFrame({1, 3, 2, 0, 5}));
    EXPECT_EQ(master->ReadValue(value, 1, 2, 0), 0) << master->TraceText();
    EXPECT_EQ(master->TryCount(), 1);
    EXPECT_EQ(value[0], 5);
}

TEST_F(ModthreadTest, ClosingOrDestroyingDoesNotWaitForAReadUnderWay) {
    // Each read here could wait almost ten seconds: a response read for a silent device, or a bus
    // monitor read waiting for the line to fall silent after a byte.
    master->SetRtuTimeout(9999);
    master->SetResponseTimeout(9999);
    TextBuffer monitor;
    auto elapsedMs = [](std::chrono::steady_clock::time_point start) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    };
    auto monitorReading = [&] {
        master->SetMonitorView(&monitor);
        ASSERT_TRUE(device.send("x"));
        // The worker looks at the bus every 50 ms while a monitor is attached.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    };

    // Closed from the user-interface thread while a transaction waits for its response.
    std::optional<std::chrono::steady_clock::time_point> closeStart;
    int64_t closeMs = -1;
    Reply silent{std::nullopt, 0, [&] {
                     std::this_thread::sleep_for(std::chrono::milliseconds(100));
                     ui.post([&] {
                         closeStart = std::chrono::steady_clock::now();
                         master->ClosePort();
                         closeMs = elapsedMs(*closeStart);
                     });
                 }};
    device.script({silent});
    uint8_t value[2];
    EXPECT_EQ(master->ReadValue(value, 1, 2, 0), 2);
    ASSERT_TRUE(closeStart.has_value());
    EXPECT_LT(closeMs, 3000);
    EXPECT_LT(elapsedMs(*closeStart), 3000);

    ASSERT_TRUE(master->OpenDevice(device.path(), 3, 0, 0, 0)) << master->OpenError();
    monitorReading();
    auto start = std::chrono::steady_clock::now();
    master->ClosePort();
    EXPECT_LT(elapsedMs(start), 3000);
    master->SetMonitorView(nullptr);

    ASSERT_TRUE(master->OpenDevice(device.path(), 3, 0, 0, 0)) << master->OpenError();
    monitorReading();
    start = std::chrono::steady_clock::now();
    master.reset();
    EXPECT_LT(elapsedMs(start), 3000);
}

// Closed while the last attempt waits: the transaction was cut off, not refused as busy, and the link
// shows that no port is held.
TEST_F(ModthreadTest, ClosingDuringTheLastAttemptIsAbortedAndLeavesThePortClosed) {
    master->SetTries(1);
    master->SetResponseTimeout(2000);
    Reply silent{std::nullopt, 0, [&] {
                     std::this_thread::sleep_for(std::chrono::milliseconds(100));
                     ui.post([&] { master->ClosePort(); });
                 }};
    device.script({silent});
    uint8_t value[2];
    EXPECT_EQ(master->ReadValue(value, 1, 2, 0), 2);
    EXPECT_EQ(master->LastResult(), 4);
    ASSERT_TRUE(pumpUntil([&] { return master->LinkState() == PortClosed; }));
    EXPECT_EQ(master->LastResultText(), "Last Result: Aborted");
    EXPECT_EQ(master->StateText(), "ModMaster: Port not opened");
    EXPECT_FALSE(master->IsOpen());
    // The caller sees a port that went, not a device that stayed silent.
    EXPECT_EQ(master->PortFailure(), device.path() + ": " + platform::errorText(ENODEV));
}

// A Cancel pressed while a silent device is asked ends the wait at once: no further attempt, and no
// transaction reaches the line until transactions are allowed again.
TEST_F(ModthreadTest, CancellingEndsTheWaitAndRefusesUntilAllowed) {
    master->SetTries(3);
    master->SetResponseTimeout(2000);
    Reply silent{std::nullopt, 0, [&] {
                     std::this_thread::sleep_for(std::chrono::milliseconds(100));
                     ui.post([&] { master->CancelTransactions(); });
                 }};
    device.script({silent, Reply{rtuFrame({1, 3, 2, 0, 7}), 0, nullptr}});
    uint8_t value[2] = {};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(master->ReadValue(value, 1, 2, 0), 2);
    EXPECT_LT(msSince(start), 1000);
    EXPECT_EQ(master->LastResult(), 4);
    EXPECT_EQ(master->TryCount(), 1);
    EXPECT_EQ(master->LinkState(), Idle);

    EXPECT_EQ(master->ReadValue(value, 1, 2, 0), 2);
    EXPECT_EQ(master->LastResult(), 4);
    EXPECT_EQ(device.requests().size(), 1u);

    master->AllowTransactions();
    EXPECT_EQ(master->ReadValue(value, 1, 2, 0), 0) << master->TraceText();
    EXPECT_EQ(value[0], 7);
    EXPECT_EQ(device.requests().size(), 2u);
}

TEST_F(ModthreadTest, ASecondCallDuringATransactionIsBusy) {
    int inner = -1;
    int resultDuring = -1;
    uint8_t innerValue[2];
    Reply reply{rtuFrame({1, 3, 2, 0, 1}), 100, [&] {
                    ui.post([&] {
                        resultDuring = master->LastResult();
                        inner = master->ReadValue(innerValue, 1, 2, 0);
                    });
                }};
    device.script({reply});
    uint8_t value[2];
    EXPECT_EQ(master->ReadValue(value, 1, 2, 0), 0);
    EXPECT_EQ(inner, 1);
    EXPECT_EQ(resultDuring, 13);
    EXPECT_EQ(device.requests().size(), 1u);
}

TEST_F(ModthreadTest, ALineSettingChangedDuringATransactionAbortsTheAttempt) {
    // The device stays silent on the first request; while the master waits in its read, the speed
    // changes. The attempt ends at once, and the prompt answer to the second attempt is that attempt's:
    // the read cut short must not take it.
    master->SetTries(2);
    master->SetResponseTimeout(800);
    int resultAfterChange = -1;
    TLinkState stateAfterChange = Sending;
    Reply first{std::nullopt, 0, [&] {
                    // Late enough for the worker to be reading.
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    ui.post([&] {
                        master->SetSpeedIndex(4);
                        resultAfterChange = master->LastResult();
                        stateAfterChange = master->LinkState();
                    });
                }};
    Reply second{rtuFrame({1, 3, 2, 0, 9}), 0, nullptr};
    device.script({first, second});
    uint8_t value[2] = {};
    EXPECT_EQ(master->ReadValue(value, 1, 2, 0), 0) << master->TraceText();
    EXPECT_EQ(resultAfterChange, 4);
    EXPECT_EQ(stateAfterChange, Idle);
    EXPECT_EQ(master->TryCount(), 2);
    EXPECT_EQ(value[0], 9);
    EXPECT_NE(master->TraceText().find(" \r\n\r\n"), std::string::npos) << master->TraceText();
    EXPECT_EQ(master->SettingsString(), "14400,N,8,1");
}

// The line that failed fails the next transaction too: its box is shown once.
TEST_F(ModthreadTest, AFailedWriteIsASendingErrorWithOneErrorBox) {
    device.hangUp();
    uint8_t value[2] = {1, 2};
    EXPECT_EQ(master->WriteValue(value, 1, 2, 0), 2);
    EXPECT_EQ(master->LastResult(), 2);
    EXPECT_EQ(master->LinkState(), Idle);
    EXPECT_TRUE(std::regex_match(master->TraceText(), std::regex(".*\r\nSending error")));
    EXPECT_EQ(master->ReadValue(value, 1, 2, 0), 2);
    const auto errors = ui.errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors.front().first, "ModThread WriteFile - GetLastError");
    EXPECT_FALSE(errors.front().second.empty());
}

TEST_F(ModthreadTest, StatusTextsFollowTheLink) {
    std::vector<std::thread::id> handlerThreads;
    master->SetStatusChangeHandler([&] { handlerThreads.push_back(std::this_thread::get_id()); });
    device.answer(rtuFrame({1, 3, 2, 0, 1}));
    uint8_t value[2];
    ASSERT_EQ(master->ReadValue(value, 1, 2, 0), 0);
    EXPECT_EQ(master->StateText(), "ModMaster: Idle");
    EXPECT_EQ(master->LastResultText(), "Last Result: Success");
    EXPECT_EQ(master->TryText(), "1");
    device.answer(rtuFrame({1, 0x83, 2}));
    ASSERT_EQ(master->ReadValue(value, 1, 2, 0), 2);
    EXPECT_EQ(master->LastResultText(), "Last Result: Illegal data address (error code 2)");
    // Sending, Receiving, Received, Idle at least, for each of the two transactions.
    EXPECT_TRUE(pumpUntil([&] { return handlerThreads.size() >= 8; })) << handlerThreads.size();
    for (auto id : handlerThreads)
        EXPECT_EQ(id, std::this_thread::get_id());
    master->ClosePort();
    EXPECT_TRUE(pumpUntil([&] { return master->StateText() == "ModMaster: Port not opened"; }));
    master->SetStatusChangeHandler(nullptr);
}

TEST_F(ModthreadTest, BusMonitorShowsBytesWhileIdle) {
    TextBuffer monitor;
    master->SetMonitorView(&monitor);
    ASSERT_TRUE(device.send(std::string("AB\r\x01\n", 5)));
    ASSERT_TRUE(pumpUntil([&] { return monitor.text().size() >= 18; })) << monitor.text();
    ASSERT_TRUE(device.send("\tZ\x0c!"));
    const std::string expected = "AB<CR>\r\n<0x01><LF>\r\n<TAB>Z<FF>\r\n!";
    EXPECT_TRUE(pumpUntil([&] { return monitor.text() == expected; })) << monitor.text();
    EXPECT_EQ(master->MonitorText(), "\r\n<TAB>Z<FF>\r\n!");
    master->SetMonitorView(nullptr);
}

TEST_F(ModthreadTest, ATransactionDoesNotLoseItsReplyToABusMonitorRead) {
    // A stray byte starts a monitor read that waits for 400 ms of silence; the transaction starts
    // while it waits, and the device answers at once.
    master->SetRtuTimeout(400);
    master->SetResponseTimeout(1500);
    master->SetTries(1);
    TextBuffer monitor;
    master->SetMonitorView(&monitor);
    ASSERT_TRUE(device.send("?"));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    device.answer(rtuFrame({1, 3, 2, 0, 3}));
    uint8_t value[2] = {};
    EXPECT_EQ(master->ReadValue(value, 1, 2, 0), 0) << master->TraceText();
    EXPECT_EQ(value[0], 3);
    EXPECT_TRUE(pumpUntil([&] { return monitor.text() == "?"; })) << monitor.text();
    master->SetMonitorView(nullptr);
}

TEST_F(ModthreadTest, TraceViewKeepsEarlierTransactionsOnlyWhenAsked) {
    TextBuffer trace;
    master->SetTraceView(&trace);
    master->SetTries(1);
    uint8_t value[2];
    master->ReadValue(value, 1, 2, 0);
    const std::string first = trace.text();
    EXPECT_EQ(first, master->TraceText());
    master->SetMemoRemember(true);
    master->ReadValue(value, 1, 2, 0);
    EXPECT_EQ(trace.text(), first + "\r\n" + master->TraceText());
    master->SetMemoRemember(false);
    master->ReadValue(value, 1, 2, 0);
    EXPECT_EQ(trace.text(), master->TraceText());
    master->SetTraceView(nullptr);
}

TEST(Modthread, IntervalTimeoutFollowsProtocolSpeedAndRts) {
    struct Case {
        int protocol;
        int speed;
        int rtuTimeout;
        bool manualRts;
        int interval;
    };
    const std::vector<Case> cases = {
        {modbus::Rtu, 3, 0, false, 5},     {modbus::Ascii, 3, 0, false, 50}, {modbus::Rtu, 3, 20, false, 20},
        {modbus::Ascii, 3, 20, false, 20}, {modbus::Rtu, 8, 0, true, 16},    {modbus::Rtu, 8, 0, false, 2},
        {modbus::Rtu, 0, 0, false, 32},
    };
    ScriptedDevice device;
    ASSERT_TRUE(device.ok());
    HeadlessUi ui;
    for (const Case& c : cases) {
        TModThread master(ui);
        master.SetProtocol(c.protocol);
        master.SetRtuTimeout(c.rtuTimeout);
        master.SetManualRts(c.manualRts);
        ASSERT_TRUE(master.OpenDevice(device.path(), c.speed, 0, 0, 0)) << master.OpenError();
        EXPECT_EQ(master.IntervalTimeout(), c.interval)
            << "protocol " << c.protocol << " speed " << c.speed << " rtu " << c.rtuTimeout;
    }
    TModThread master(ui);
    master.SetProtocol(modbus::Rtu);
    ASSERT_TRUE(master.OpenDevice(device.path(), 3, 0, 0, 0));
    EXPECT_EQ(master.IntervalTimeout(), 5);
    // The protocol alone does not re-apply the time-outs; the next time-out change does.
    master.SetProtocol(modbus::Ascii);
    EXPECT_EQ(master.IntervalTimeout(), 5);
    master.SetResponseTimeout(400);
    EXPECT_EQ(master.IntervalTimeout(), 50);
}

TEST(Modthread, CharacterTimeAndFrameGapFromTheLineInForce) {
    struct Case {
        int speed, dataBits, parity, stopBits;
        int charTime, frameGap;
        std::string settings;
    };
    // A pseudo-terminal keeps speed and stop bits but is always eight bits without parity.
    const std::vector<Case> cases = {
        {3, 0, 0, 0, 2, 5, "9600,N,8,1"},   {0, 0, 0, 0, 10, 32, "1200,N,8,1"},
        {0, 0, 0, 1, 11, 35, "1200,N,8,2"}, {1, 0, 0, 1, 6, 18, "2400,N,8,2"},
        {2, 0, 0, 0, 3, 9, "4800,N,8,1"},   {4, 0, 0, 0, 2, 4, "14400,N,8,1"},
        {8, 0, 0, 1, 2, 2, "115200,N,8,2"},
    };
    ScriptedDevice device;
    ASSERT_TRUE(device.ok());
    HeadlessUi ui;
    TModThread master(ui);
    for (const Case& c : cases) {
        ASSERT_TRUE(master.OpenDevice(device.path(), c.speed, c.dataBits, c.parity, c.stopBits));
        EXPECT_EQ(master.SettingsString(), c.settings);
        EXPECT_EQ(master.CharTime(), c.charTime) << c.settings;
        EXPECT_EQ(master.FrameGap(), c.frameGap) << c.settings;
    }
    for (const auto& [title, text] : ui.errors())
        ADD_FAILURE() << title << ": " << text;
}

TEST(Modthread, SettingsStringFromTheIndexes) {
    HeadlessUi ui;
    TModThread master(ui);
    EXPECT_EQ(master.SettingsString(), "9600,N,8,1");
    master.SetSpeedIndex(8);
    master.SetDataBitsIndex(1);
    master.SetParityIndex(2);
    master.SetStopBitsIndex(1);
    EXPECT_EQ(master.SettingsString(), "115200,O,7,2");
    master.SetParityIndex(1);
    master.SetSpeedIndex(4);
    EXPECT_EQ(master.SettingsString(), "14400,E,7,2");
    // Indexes outside the lists are ignored.
    master.SetSpeedIndex(9);
    master.SetParityIndex(-1);
    master.SetDataBitsIndex(2);
    EXPECT_EQ(master.SettingsString(), "14400,E,7,2");
}

// The device behind COM203 goes and comes back on the same number behind another node: the transaction
// after the failure opens the port anew and reaches it. While the number leads nowhere, each attempt
// fails as a port failure, without a box of its own. A line that hung up between two transactions is
// opened anew before anything is sent on it.
TEST(Modthread, APortWhoseDeviceWentIsOpenedAgainByTheNextTransaction) {
    TempDir ports;
    ScopedEnv env("TESSALINE_PORTS_DIR", ports.path().string());
    auto first = std::make_unique<ScriptedDevice>();
    ASSERT_TRUE(first->ok());
    const auto link = ports.path() / "com203";
    std::filesystem::create_symlink(first->path(), link);
    HeadlessUi ui;
    TModThread master(ui);
    master.SetProtocol(modbus::Rtu);
    master.SetRtuTimeout(20);
    master.SetResponseTimeout(300);
    ASSERT_TRUE(master.OpenPort(203, 3, 0, 0, 0)) << master.OpenError();

    first->hangUp();
    uint8_t value[2] = {};
    EXPECT_NE(master.ReadValue(value, 1, 2, 0), 0);
    EXPECT_NE(master.PortFailure(), "");
    first.reset();
    std::filesystem::remove(link);
    EXPECT_NE(master.ReadValue(value, 1, 2, 0), 0);
    EXPECT_NE(master.PortFailure(), "") << "a port that cannot be opened again is a port failure";
    EXPECT_EQ(ui.errors().size(), 1u);

    ScriptedDevice second;
    ASSERT_TRUE(second.ok());
    std::filesystem::create_symlink(second.path(), link);
    second.answer(rtuFrame({1, 3, 2, 0, 7}));
    EXPECT_EQ(master.ReadValue(value, 1, 2, 0), 0) << master.TraceText();
    EXPECT_EQ(value[0], 7);
    EXPECT_EQ(master.PortNumber(), 203);

    // Gone and back between two transactions, with nothing sent meanwhile: the first one reaches it.
    second.hangUp();
    std::filesystem::remove(link);
    ScriptedDevice third;
    ASSERT_TRUE(third.ok());
    std::filesystem::create_symlink(third.path(), link);
    third.answer(rtuFrame({1, 3, 2, 0, 9}));
    EXPECT_EQ(master.ReadValue(value, 1, 2, 0), 0) << master.TraceText();
    EXPECT_EQ(value[0], 9);
    EXPECT_EQ(ui.errors().size(), 1u);
}

TEST(Modthread, PortsOpenByNumberThroughThePortMap) {
    ScriptedDevice device;
    ASSERT_TRUE(device.ok());
    TempDir ports;
    ScopedEnv env("TESSALINE_PORTS_DIR", ports.path().string());
    std::filesystem::create_symlink(ports.path() / "gone", ports.path() / "com1");
    std::filesystem::create_symlink(device.path(), ports.path() / "com2");
    HeadlessUi ui;
    TModThread master(ui);
    EXPECT_EQ(master.StateText(), "ModMaster: Port not opened");
    EXPECT_EQ(master.LastResultText(), "Last Result: None");

    EXPECT_FALSE(master.OpenPort(1, 3, 0, 0, 0));
    EXPECT_EQ(master.PortNumber(), 1);
    EXPECT_FALSE(master.IsOpen());

    EXPECT_TRUE(master.OpenPort(0, 3, 0, 0, 0));
    EXPECT_EQ(master.PortNumber(), 0);
    EXPECT_EQ(master.PreviousPortNumber(), 0);
    EXPECT_TRUE(master.AutoOpen());
    EXPECT_EQ(master.PortNumber(), 2);
    EXPECT_EQ(master.LinkState(), Idle);
    EXPECT_EQ(master.PortHandshake(), 2);
    EXPECT_TRUE(master.AutoOpen());
    EXPECT_EQ(master.PortNumber(), 2);

    master.ClosePort();
    EXPECT_EQ(master.PortNumber(), 0);
    EXPECT_EQ(master.PreviousPortNumber(), 2);
    EXPECT_EQ(master.PortHandshake(), 0);
    EXPECT_FALSE(master.IsOpen());
    uint8_t value[2];
    EXPECT_EQ(master.ReadValue(value, 1, 2, 0), 1);
    EXPECT_EQ(master.TraceText(), "Modbus busy");
    EXPECT_EQ(master.LastResult(), -1);

    // The port map names a pseudo-terminal with a link by that link's number.
    EXPECT_TRUE(master.OpenDevice(device.path(), 3, 0, 0, 0));
    EXPECT_EQ(master.PortNumber(), 2);
}

// The component serving a worker lets go of it from inside the request, clearing the request itself.
TEST(Modthread, TheHolderIsAskedToLetGoOnce) {
    HeadlessUi ui;
    TModThread master(ui);
    int asked = 0;
    std::string seen;
    const std::string name(64, 'h'); // on the heap: a request destroyed while it runs would show
    master.SetHolder([&master, &asked, &seen, name] {
        ++asked;
        master.SetHolder(nullptr);
        seen = name;
    });
    ASSERT_TRUE(master.HasHolder());
    master.ReleaseHolder();
    master.ReleaseHolder();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(seen, name);
    EXPECT_FALSE(master.HasHolder());
}

TEST(Modthread, TheErrorNumberOfTheLastOpenTellsWhyItFailed) {
    ScriptedDevice device;
    ASSERT_TRUE(device.ok());
    TempDir ports;
    ScopedEnv env("TESSALINE_PORTS_DIR", ports.path().string());
    struct Case {
        const char* name;
        std::filesystem::path target; // empty: no link for the port
        int error;
    };
    std::vector<Case> cases = {
        {"a link to nothing", ports.path() / "gone", ENOENT},
        {"no node at all", {}, ENOENT},
        {"not a terminal", "/dev/null", ENOTTY},
        {"the device", device.path(), 0},
    };
    // sysfs refuses a read-write open of a read-only attribute even to the superuser.
    if (std::filesystem::exists("/sys/devices/system/cpu/online"))
        cases.push_back({"refused to this user", "/sys/devices/system/cpu/online", EACCES});
    HeadlessUi ui;
    TModThread master(ui);
    int n = 100;
    for (const Case& c : cases) {
        ++n;
        if (!c.target.empty())
            std::filesystem::create_symlink(c.target, ports.path() / ("com" + std::to_string(n)));
        EXPECT_EQ(master.OpenPort(n, 3, 0, 0, 0), c.error == 0) << c.name;
        EXPECT_EQ(master.OpenErrorNumber(), c.error) << c.name << ": " << master.OpenError();
        EXPECT_EQ(master.OpenError().empty(), c.error == 0) << c.name;
    }
}

// A read reply does not name its register: a reply that comes after its attempt was given up must
// never pass for the answer to a later request.
TEST_F(ModthreadTest, ALateOrDoubledReplyIsNeverTakenForALaterRequest) {
    const std::string first = rtuFrame({1, 3, 2, 0x11, 0x11});
    const std::string second = rtuFrame({1, 3, 2, 0x22, 0x22});
    struct Case {
        const char* name;
        std::vector<Reply> replies; // to the attempts of the first read, then the second read
        int firstTries;
    };
    const std::vector<Case> cases = {
        // The first attempt is answered after the time-out of 300 ms, the second after 100 ms and the
        // second read after 150 ms: the reply to the second attempt comes while the second read waits.
        {"late reply",
         {Reply{first, 450, nullptr}, Reply{first, 100, nullptr}, Reply{second, 150, nullptr}},
         2},
        {"doubled reply",
         {Reply{first + first, 0, nullptr}, Reply{first, 0, nullptr}, Reply{second, 0, nullptr}},
         2},
        // A device held up past the time-out and the quiet wait: the second attempt takes the first
        // one's reply, and the reply to the second attempt comes only after the read succeeded.
        {"device held up",
         {Reply{first, 700, nullptr}, Reply{first, 50, nullptr}, Reply{second, 0, nullptr}},
         2},
    };
    master->SetTries(3);
    for (const Case& c : cases) {
        device.script(c.replies);
        uint16_t value = 0;
        ASSERT_EQ(master->ReadValue(reinterpret_cast<uint8_t*>(&value), 1, 2, 0x10), 0) << c.name;
        EXPECT_EQ(value, 0x1111) << c.name;
        EXPECT_EQ(master->TryCount(), c.firstTries) << c.name;
        ASSERT_EQ(master->ReadValue(reinterpret_cast<uint8_t*>(&value), 1, 2, 0x20), 0) << c.name;
        EXPECT_EQ(value, 0x2222) << c.name << ": the second read took the first one's reply";
        EXPECT_EQ(master->TryCount(), 1) << c.name;
    }
}

// Bytes still coming in behind a good reply (a reply sent twice, an echo) when the next request is
// due: the request waits until they have passed, so its reply is not mixed with them.
TEST_F(ModthreadTest, BytesArrivingBehindAGoodReplyPassBeforeTheNextRequest) {
    const std::string first = rtuFrame({1, 3, 2, 0x11, 0x11});
    std::thread trickle;
    struct Joined {
        std::thread& thread;
        ~Joined() {
            if (thread.joinable())
                thread.join();
        }
    } joined{trickle};
    // The reply and its copies leave from one thread, so no byte of a copy can overtake the reply
    // on a loaded machine.
    auto replyAndCopies = [&] {
        trickle = std::thread([this, first] {
            device.send(first);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            for (char byte : first + first + first) {
                device.send(std::string(1, byte));
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    };
    device.script(
        {Reply{std::nullopt, 0, replyAndCopies}, Reply{rtuFrame({1, 3, 2, 0x22, 0x22}), 0, nullptr}});
    master->SetTries(1);
    uint16_t value = 0;
    ASSERT_EQ(master->ReadValue(reinterpret_cast<uint8_t*>(&value), 1, 2, 0x10), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(8));
    const int second = master->ReadValue(reinterpret_cast<uint8_t*>(&value), 1, 2, 0x20);
    trickle.join();
    EXPECT_EQ(second, 0) << master->TraceText();
    EXPECT_EQ(value, 0x2222);
}

// A copy of the last reply that arrives while the next request is still on its way to the device
// (a reply doubled by the line, a converter's echo) is no answer to that request, though its size
// fits: on a line whose bytes take their wire time it is dropped, and the real answer is read.
TEST_F(ModthreadTest, ACopyArrivingWhileTheRequestTravelsIsNotItsAnswer) {
    const std::string first = rtuFrame({1, 3, 2, 0x11, 0x11});
    const std::string second = rtuFrame({1, 3, 2, 0x22, 0x22});
    // At 1200 bit/s the 8 bytes of a read request take 67 ms on the wire; the device here takes a
    // request for whole after 15 ms of silence, sends the copy at once and answers 70 ms later.
    device.script({Reply{first, 70, nullptr}, Reply{second, 70, [&] { device.send(first); }}});
    master->SetSpeedIndex(BusInterface::Speed1200);
    master->AssumeWireTime(true);
    master->SetTries(1);
    uint16_t value = 0;
    ASSERT_EQ(master->ReadValue(reinterpret_cast<uint8_t*>(&value), 1, 2, 0x10), 0);
    ASSERT_EQ(value, 0x1111);
    EXPECT_EQ(master->ReadValue(reinterpret_cast<uint8_t*>(&value), 1, 2, 0x20), 0) << master->TraceText();
    EXPECT_EQ(value, 0x2222) << "the copy of the first reply was taken for the second";
}

// What is still arriving from an earlier user of the port is not the answer to the first request.
TEST_F(ModthreadTest, BytesStillArrivingAtOpenAreNotTakenForAReply) {
    master->ClosePort();
    const std::string stale = rtuFrame({1, 3, 40, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9,
                                        9, 9, 9,  9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
    std::thread trickle([&] {
        for (char byte : stale) {
            device.send(std::string(1, byte));
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const bool opened = master->OpenDevice(device.path(), 3, 0, 0, 0);
    device.script({Reply{rtuFrame({1, 3, 2, 0x12, 0x34}), 0, nullptr}});
    uint16_t value = 0;
    const int returned = opened ? master->ReadValue(reinterpret_cast<uint8_t*>(&value), 1, 2, 0x10) : -1;
    trickle.join();
    ASSERT_TRUE(opened) << master->OpenError();
    EXPECT_EQ(returned, 0);
    EXPECT_EQ(value, 0x1234);
    EXPECT_EQ(master->TryCount(), 1) << master->TraceText();
}

// A request that never leaves the port is a send that failed, in its own time and well inside the
// bus watchdog, with the port's reason: never the silence of a device. The port works on once the
// line does.
TEST_F(ModthreadTest, ARequestThatNeverLeavesThePortFailsTheTransaction) {
    uint8_t value[2] = {};
    {
        platform::SystemCalls::Override stuck(lastingCalls<StuckTransmitter>());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(master->ReadValue(value, 1, 2, 0), 2);
        EXPECT_LT(msSince(start), 4000);
        EXPECT_EQ(master->LastResult(), modbus::ResultAborted);
        EXPECT_EQ(master->TryCount(), 1);
        EXPECT_EQ(master->LinkState(), Idle);
        EXPECT_EQ(master->PortFailure(), device.path() + ": " + platform::errorText(ETIMEDOUT));
        const auto errors = ui.errors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].first, "ModThread WriteFile - GetLastError");
        EXPECT_EQ(errors[0].second, platform::errorText(ETIMEDOUT));
    }
    device.answer(rtuFrame({1, 3, 2, 0, 5}));
    EXPECT_EQ(master->ReadValue(value, 1, 2, 0), 0) << master->TraceText();
    EXPECT_EQ(value[0], 5);
    EXPECT_EQ(master->PortFailure(), "");
}

// The device goes while a request is written, and the port is closed while the write's error box
// is up, before the worker, still waiting for the write to finish, has looked again (here it cannot:
// it shares one processor with this thread at the idle priority, so it runs only while this thread
// waits). The close must be seen all the same, or it waits for ever.
TEST(Modthread, AClosingRightAfterAFailedWriteIsNeverLost) {
    ScriptedDevice device;
    ASSERT_TRUE(device.ok());
    HeadlessUi ui;
    cpu_set_t previous;
    ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof previous, &previous), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof one, &one), 0);
    std::unique_ptr<TModThread> master;
    // The worker takes its processor and priority from the thread that starts it.
    std::thread([&] {
        const sched_param none{};
        pthread_setschedparam(pthread_self(), SCHED_IDLE, &none);
        master = std::make_unique<TModThread>(ui);
    }).join();
    ASSERT_TRUE(master->OpenDevice(device.path(), 3, 0, 0, 0)) << master->OpenError();
    platform::SystemCalls::Override line(lastingCalls<FailingLine>());
    ui.setErrorHandler([&](const std::string&, const std::string&) { master->ClosePort(); });
    for (int i = 0; i < 3; ++i) {
        uint8_t value[2] = {};
        EXPECT_EQ(master->ReadValue(value, 1, 2, 0), 2);
        EXPECT_EQ(master->LastResult(), modbus::ResultSendingError) << master->TraceText();
        EXPECT_FALSE(master->IsOpen());
        ASSERT_TRUE(master->OpenDevice(device.path(), 3, 0, 0, 0)) << master->OpenError();
    }
    ui.setErrorHandler(nullptr);
    master.reset();
    pthread_setaffinity_np(pthread_self(), sizeof previous, &previous);
}
