/*
 * Drives SimulatedDevice directly with the PDUs from SimFixture.h. Each test checks what handle
 * returns (nullopt for silence) and, where needed, the register store behind it. Tests build fresh
 * devices from the fixture identity and model, varied only by mode or firmware version, so no
 * write carries over between tests. The cases cover how identity and each value kind are laid out,
 * exceptions, the read-only policy, Kx300 and alternative modes, and the point selector for a
 * shared register. They also cover command and clear-code registers, following written link
 * settings, register collisions, and log lists read record by record.
 */
#include "SimulatedDevice.h"
#include "SimFixture.h"

#include <gtest/gtest.h>

using namespace simtest;
using sim::CommMode;
using sim::SimulatedDevice;

namespace {

sim::DeviceIdentity fixtureIdentity(int32_t version = 30700) {
    sim::DeviceIdentity identity;
    identity.modelCode = "FC210";
    identity.internalId = "FC210A";
    identity.optionText = "-EG-ZL";
    identity.firmwareVersion = version;
    identity.serialNumber = 1234567;
    identity.unitType = 210;
    identity.variantLetter = 'F';
    return identity;
}

SimulatedDevice fixtureDevice(CommMode mode = CommMode::Standard, int32_t version = 30700) {
    sim::LinkSettings link;
    link.mode = mode;
    return SimulatedDevice(fixtureIdentity(version), fixtureDefinitions(), link);
}

Bytes readWords(SimulatedDevice& device, int reg, int count) {
    // A missing answer becomes an empty Bytes, so a comparison with readAnswer fails visibly.
    return device.handle(readRequest(1, 3, reg, count)).value_or(Bytes{});
}

} // namespace

TEST(SimulatedDevice, ServesIdentityAndDefinitionDefaultsInTheirKinds) {
    struct Case {
        const char* what;
        int reg;
        std::vector<uint16_t> words;
    };
    const Case cases[] = {
        {"serial number", 165, {0x0012, 0xD687}},
        {"serial number for the log reader", 2, {0x0012, 0xD687}},
        {"unit type", 160, {210}},
        {"firmware version", 162, {0x0000, 0x77EC}},
        {"presence", 173, {1}},
        {"variant letter", 4608, {'F'}},
        {"model code, first character in the high byte",
         4616,
         {0x4643, 0x3231, 0x3000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"internal id", 4615, {0x4643, 0x3231, 0x3041, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"option text", 4617, {0x2D45, 0x472D, 0x5A4C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"float default as its bit pattern", 300, {0x4140, 0x0000}},
        {"one-byte value in the low byte", 302, {0x0002}},
        {"negative three-byte value, padded in front", 320, {0x00FF, 0xFFFE}},
        {"text padded with zeros", 310, {0x4142, 0x3100, 0x0000}},
        {"eight-byte value", 200, {0, 0, 0, 77}},
        {"first linearization point packs its M-factor above the frequency", 500, {0x0001, 0x2C00, 0x03E8}},
        {"point selector shows the lowest point", 13, {0}},
        {"the first register of a longer value", 162, {0x0000}},
    };
    auto device = fixtureDevice();
    for (const auto& c : cases)
        EXPECT_EQ(readWords(device, c.reg, static_cast<int>(c.words.size())), readAnswer(1, 3, c.words))
            << c.what;
}

TEST(SimulatedDevice, IdentityTextsOnlyAboveVersion30308) {
    // At version 30308 each text register answers exception 2. At 30309 it answers 5 bytes:
    // address, function, count and one register.
    for (int reg : {4608, 4615, 4616, 4617}) {
        auto old = fixtureDevice(CommMode::Standard, 30308);
        EXPECT_EQ(readWords(old, reg, 1), exceptionAnswer(1, 3, 2)) << reg;
        auto newer = fixtureDevice(CommMode::Standard, 30309);
        EXPECT_EQ(readWords(newer, reg, 1).size(), 5u) << reg;
    }
}

TEST(SimulatedDevice, UnknownRegistersAndBadQuantitiesAnswerExceptions) {
    struct Case {
        const char* what;
        Bytes request;
        Bytes answer;
    };
    const Case cases[] = {
        {"read of an unknown register", readRequest(1, 3, 1000, 1), exceptionAnswer(1, 3, 2)},
        {"read running past a value into nothing", readRequest(1, 3, 302, 2), exceptionAnswer(1, 3, 2)},
        {"write to an unknown register", writeRequest(1, 16, 1000, {1}), exceptionAnswer(1, 16, 2)},
        {"read of no register", readRequest(1, 3, 300, 0), exceptionAnswer(1, 3, 3)},
        {"read of more than fits an answer", readRequest(1, 3, 4615, 128), exceptionAnswer(1, 3, 3)},
        {"write whose byte count disagrees",
         [] {
             Bytes r = writeRequest(1, 16, 302, {1});
             // The byte count says 4 while only one word follows.
             r[6] = 4;
             return r;
         }(),
         exceptionAnswer(1, 16, 3)},
        {"function code it does not know", Bytes{1, 4, 0, 0, 0, 1}, exceptionAnswer(1, 4, 1)},
        {"alternative read in standard mode", readRequest(1, 106, 165, 2), exceptionAnswer(1, 106, 1)},
    };
    auto device = fixtureDevice();
    for (const auto& c : cases)
        EXPECT_EQ(device.handle(c.request), c.answer) << c.what;
}

TEST(SimulatedDevice, WrittenValuesReadBackAndOtherAddressesAreIgnored) {
    auto device = fixtureDevice();
    // The answer echoes register 0x0140 = 320 and the count of 2.
    EXPECT_EQ(device.handle(writeRequest(1, 16, 320, {0x0012, 0x3456})), Bytes({1, 16, 0x01, 0x40, 0, 2}));
    EXPECT_EQ(readWords(device, 320, 2), readAnswer(1, 3, {0x0012, 0x3456}));
    // The value keeps its 3 bytes, and the 0x00 pad byte in front is dropped.
    EXPECT_EQ(device.registers().valueBytes(320), Bytes({0x12, 0x34, 0x56}));
    // Only the first register of the float.
    ASSERT_TRUE(device.handle(writeRequest(1, 16, 300, {0x4248})));
    // The float's second register keeps the 0x0000 of its default bit pattern.
    EXPECT_EQ(readWords(device, 300, 2), readAnswer(1, 3, {0x4248, 0x0000}));

    EXPECT_EQ(device.handle(readRequest(2, 3, 165, 2)), std::nullopt);
    EXPECT_EQ(device.handle(writeRequest(0, 16, 302, {9})), std::nullopt) << "a broadcast is not answered";
    EXPECT_EQ(readWords(device, 302, 1), readAnswer(1, 3, {9})) << "but carried out";
}

TEST(SimulatedDevice, WritesToReadOnlyValuesFollowThePolicy) {
    using Action = sim::ReadOnlyWrites::Action;
    struct Case {
        sim::ReadOnlyWrites policy;
        bool answered;
        std::vector<uint16_t> after;
    };
    const Case cases[] = {
        {{Action::Refuse, 2}, false, {0, 5}},
        {{Action::Refuse, 4}, false, {0, 5}},
        {{Action::Ignore, 0}, true, {0, 5}},
        {{Action::Store, 0}, true, {0, 9}},
    };
    for (const auto& c : cases) {
        auto device = fixtureDevice();
        device.setReadOnlyWrites(c.policy);
        auto answer = device.handle(writeRequest(1, 16, 204, {0, 9}));
        EXPECT_EQ(answer,
                  c.answered ? Bytes({1, 16, 0, 204, 0, 2}) : exceptionAnswer(1, 16, c.policy.exceptionCode));
        EXPECT_EQ(readWords(device, 204, 2), readAnswer(1, 3, c.after));
        // Identity register 165 follows the same policy. An accepted write gets a 6-byte answer,
        // and a refusal gets a 3-byte exception.
        EXPECT_EQ(device.handle(writeRequest(1, 16, 165, {0, 1})).value_or(Bytes{}).size(),
                  c.answered ? 6u : 3u)
            << "the identity is read-only too";
    }
}

TEST(SimulatedDevice, Kx300ModeSendsOddValuesAsExactlyTheirBytes) {
    auto device = fixtureDevice(CommMode::Kx300);
    // The byte count is 3 rather than 4, because no pad byte is sent.
    EXPECT_EQ(readWords(device, 320, 2), Bytes({1, 3, 3, 0xFF, 0xFF, 0xFE}));
    EXPECT_EQ(readWords(device, 302, 1), Bytes({1, 3, 1, 0x02}));
    EXPECT_EQ(readWords(device, 300, 2), readAnswer(1, 3, {0x4140, 0x0000})) << "even sizes as usual";
    EXPECT_EQ(readWords(device, 320, 1), readAnswer(1, 3, {0xFFFF}))
        << "part of a value: registers, padded at the end";
    // The master puts the pad byte of an odd value last in this mode.
    ASSERT_TRUE(device.handle(writeRequest(1, 16, 302, {0x0700})));
    // The first byte of 0x0700, which is 7, becomes the stored value.
    EXPECT_EQ(device.registers().valueBytes(302), Bytes({7}));
}

TEST(SimulatedDevice, AlternativeModeAnswersOnlyItsOwnFunctionCodes) {
    auto device = fixtureDevice(CommMode::Alternative);
    EXPECT_EQ(device.handle(readRequest(1, 3, 165, 2)), std::nullopt);
    EXPECT_EQ(device.handle(writeRequest(1, 16, 302, {1})), std::nullopt);
    EXPECT_EQ(device.handle(readRequest(1, 106, 165, 2)), readAnswer(1, 106, {0x0012, 0xD687}));
    EXPECT_EQ(device.handle(writeRequest(1, 107, 302, {1})), Bytes({1, 107, 0x01, 0x2E, 0, 1}));
    EXPECT_EQ(device.handle(readRequest(1, 106, 1000, 1)), exceptionAnswer(1, 106, 2));
    // The fixture default for ZUMODE is 0, but the device was started in alternative mode.
    EXPECT_EQ(device.registers().numberOf("ZUMODE"), 1u) << "its mode value tells the truth";
}

TEST(SimulatedDevice, PointSelectorChoosesWhichPointTheSharedRegisterHolds) {
    auto device = fixtureDevice();
    // Writing 1 to register 13 selects point 1 for register 500.
    ASSERT_EQ(device.handle(writeRequest(1, 16, 13, {1})), Bytes({1, 16, 0, 13, 0, 1}));
    // The words pack M-factor 400 = 0x000190 above frequency 2000 = 0x0007D0.
    EXPECT_EQ(readWords(device, 500, 3), readAnswer(1, 3, {0x0001, 0x9000, 0x07D0}));
    // This write stores M-factor 5 and frequency 6 into point 1, and the selector stays at 1.
    ASSERT_TRUE(device.handle(writeRequest(1, 16, 500, {0, 0x0500, 0x0006})));
    EXPECT_EQ(readWords(device, 13, 1), readAnswer(1, 3, {1}));

    EXPECT_EQ(device.handle(writeRequest(1, 16, 13, {2})), exceptionAnswer(1, 16, 3)) << "no point 2";
    ASSERT_TRUE(device.handle(writeRequest(1, 16, 13, {0})));
    EXPECT_EQ(readWords(device, 500, 3), readAnswer(1, 3, {0x0001, 0x2C00, 0x03E8})) << "point 0 untouched";
    auto dump = device.registers().dumpLines();
    // The dump line carries the point index and the packed value 5·2^24+6 = 83886086.
    EXPECT_NE(std::find(dump.begin(), dump.end(), "500:1 83886086"), dump.end());
}

TEST(SimulatedDevice, CommandsActOnTheDevice) {
    auto device = fixtureDevice();
    ASSERT_TRUE(device.handle(writeRequest(1, 16, 302, {5})));
    ASSERT_TRUE(device.handle(writeRequest(1, 16, 13, {1})));

    // Code 24801 at register 25 counts a restart. DECIMALS keeps its 5, while the point selector
    // returns to 0.
    EXPECT_EQ(device.handle(writeRequest(1, 16, 25, {24801})), Bytes({1, 16, 0, 25, 0, 1}));
    EXPECT_EQ(device.restartCount(), 1);
    EXPECT_EQ(readWords(device, 302, 1), readAnswer(1, 3, {5})) << "a restart keeps the values";
    EXPECT_EQ(readWords(device, 13, 1), readAnswer(1, 3, {0}));

    // Any other code at register 25 is refused with exception 3.
    EXPECT_EQ(device.handle(writeRequest(1, 16, 25, {1234})), exceptionAnswer(1, 16, 3));
    ASSERT_TRUE(device.handle(writeRequest(1, 16, 25, {32694})));
    // After code 32694, DECIMALS is back at its default of 2.
    EXPECT_EQ(readWords(device, 302, 1), readAnswer(1, 3, {2})) << "a factory reset brings the defaults back";

    EXPECT_EQ(device.handle(writeRequest(1, 16, 81, {2})), exceptionAnswer(1, 16, 3));
    // Register 81 accepts only the value 1. The write is still answered, but every later request
    // goes unanswered.
    EXPECT_EQ(device.handle(writeRequest(1, 16, 81, {1})), Bytes({1, 16, 0, 81, 0, 1}))
        << "answered, then silent";
    EXPECT_TRUE(device.shelved());
    EXPECT_EQ(device.handle(readRequest(1, 3, 165, 2)), std::nullopt);
}

TEST(SimulatedDevice, ClearCodesZeroTheirTotals) {
    struct Case {
        uint16_t code;
        bool accepted;
        uint64_t grandTotal, totalComp;
    };
    const Case cases[] = {
        {257, true, 0, 5}, {258, true, 77, 0}, {511, true, 0, 0}, {0, true, 77, 5}, {0x0201, false, 77, 5},
    };
    for (const auto& c : cases) {
        auto device = fixtureDevice();
        auto answer = device.handle(writeRequest(1, 16, 4640, {c.code}));
        EXPECT_EQ(answer.value_or(Bytes{}).size(), c.accepted ? 6u : 3u) << c.code;
        EXPECT_EQ(device.registers().numberOf("GRANDTOTAL"), c.grandTotal) << c.code;
        EXPECT_EQ(device.registers().numberOf("TOTALCOMP"), c.totalComp) << c.code;
    }
}

TEST(SimulatedDevice, FollowsItsCommunicationValuesAfterAnsweringTheWrite) {
    auto device = fixtureDevice();
    // The answer still comes from address 1, and the new address applies only afterwards.
    EXPECT_EQ(device.handle(writeRequest(1, 16, 400, {7})), Bytes({1, 16, 0x01, 0x90, 0, 1}));
    EXPECT_EQ(device.link().address, 7);
    // Requests at the old address 1 now go unanswered.
    EXPECT_EQ(device.handle(readRequest(1, 3, 165, 2)), std::nullopt);
    ASSERT_EQ(device.handle(readRequest(7, 3, 302, 1)), readAnswer(7, 3, {2}));

    ASSERT_TRUE(device.handle(writeRequest(7, 16, 401, {2})));
    EXPECT_EQ(device.link().framing, sim::Framing::Ascii);
    ASSERT_TRUE(device.handle(writeRequest(7, 16, 402, {8})));
    EXPECT_EQ(device.link().baud, 115200);
    ASSERT_TRUE(device.handle(writeRequest(7, 16, 403, {1})));
    EXPECT_EQ(device.link().mode, CommMode::Alternative);

    // In alternative mode the write uses function 107. Code 32694 brings every link setting back
    // to its factory value.
    ASSERT_TRUE(device.handle(writeRequest(7, 107, 25, {32694})));
    EXPECT_EQ(device.link().address, 1) << "factory settings";
    EXPECT_EQ(device.link().framing, sim::Framing::Rtu);
    EXPECT_EQ(device.link().baud, 9600);
    EXPECT_EQ(device.link().mode, CommMode::Standard);
}

TEST(SimulatedDevice, StartSettingsOverrideTheDefaultsOfItsValues) {
    sim::LinkSettings link;
    link.address = 12;
    link.framing = sim::Framing::Ascii;
    SimulatedDevice device(fixtureIdentity(), fixtureDefinitions(), link);
    // The start address 12 replaces the COMADDRESS default of 1. Ascii framing is reflected as
    // COMMODE 2, the same value that selects Ascii when written.
    EXPECT_EQ(device.registers().numberOf("COMADDRESS"), 12u);
    EXPECT_EQ(device.registers().numberOf("COMMODE"), 2u);
    EXPECT_EQ(device.link().baud, 9600) << "from COMSPEED 3";
}

TEST(SimulatedDevice, ValuesAreAddressedByTheirRegisterNumber) {
    auto definitions = fixtureDefinitions();
    definitions.push_back({"SERIALCOPY", 165, 4, sim::ValueKind::Integer, 0, "", false, 0});
    definitions.push_back({"KFACTORCOPY", 300, 4, sim::ValueKind::Integer, 0, "", false, 0});
    definitions.push_back({"NEIGHBOUR", 301, 4, sim::ValueKind::Integer, 0x10002, "", false, 0});
    SimulatedDevice device(fixtureIdentity(), definitions, sim::LinkSettings{});
    // Definitions on register numbers already taken are left out and reported in the order given:
    // 165 is the identity serial and 300 is KFACTOR. NEIGHBOUR starts at 301, inside KFACTOR's 4
    // bytes, yet is kept because only the starting register number is checked.
    EXPECT_EQ(device.leftOut(), std::vector<std::string>({"SERIALCOPY", "KFACTORCOPY"}));
    EXPECT_EQ(readWords(device, 165, 2), readAnswer(1, 3, {0x0012, 0xD687}));
    EXPECT_EQ(readWords(device, 300, 2), readAnswer(1, 3, {0x4140, 0x0000}));
    // 0x10002 in 4 bytes reads as the words 0x0001 and 0x0002.
    EXPECT_EQ(readWords(device, 301, 2), readAnswer(1, 3, {0x0001, 0x0002}));
}

namespace {

std::string textOf(const Bytes& answer) {
    std::string text;
    // The loop skips the address, function and byte count, and the text ends at the first zero
    // byte.
    for (size_t i = 3; i < answer.size() && answer[i] != 0; ++i)
        text.push_back(static_cast<char>(answer[i]));
    return text;
}

} // namespace

TEST(SimulatedDevice, LogListsWalkRecordByRecordToTheirEnd) {
    auto device = fixtureDevice();
    device.setLogRecords(3);
    // Register 8192 reads 4 here. Selecting list 4 through 8193 is refused further on.
    EXPECT_EQ(readWords(device, 8192, 1), readAnswer(1, 3, {4}));
    EXPECT_EQ(textOf(readWords(device, 8198, 32)), "Interval log;60 min");
    // Register 8194 gives the number of records in the selected list, 3 for this device.
    EXPECT_EQ(readWords(device, 8194, 1), readAnswer(1, 3, {3}));
    // Register 8220 gives the first record. Each read of 8221 moves on one record, while 8214
    // repeats the current one without moving.
    EXPECT_EQ(textOf(readWords(device, 8220, 32)), "2026-01-15;00:00:00;1000;12.5");
    EXPECT_EQ(textOf(readWords(device, 8221, 32)), "2026-01-15;01:00:00;1025;12.5");
    EXPECT_EQ(textOf(readWords(device, 8214, 32)), "2026-01-15;01:00:00;1025;12.5")
        << "current does not move";
    EXPECT_EQ(textOf(readWords(device, 8221, 32)), "2026-01-15;02:00:00;1050;12.5");
    // Once past the last record, 8221 keeps answering "NO RECORD FOUND".
    EXPECT_EQ(textOf(readWords(device, 8221, 32)), "NO RECORD FOUND");
    EXPECT_EQ(textOf(readWords(device, 8221, 32)), "NO RECORD FOUND");
    // Register 8223 still gives the third record after the walk has ended.
    EXPECT_EQ(textOf(readWords(device, 8223, 32)), "2026-01-15;02:00:00;1050;12.5");

    // The answer echoes register 8193 as 0x2001.
    EXPECT_EQ(device.handle(writeRequest(1, 16, 8193, {2})), Bytes({1, 16, 0x20, 0x01, 0, 1}));
    EXPECT_EQ(textOf(readWords(device, 8220, 32)), "NO RECORD FOUND") << "the event log is empty";
    EXPECT_EQ(device.handle(writeRequest(1, 16, 8193, {4})), exceptionAnswer(1, 16, 3));
    // Record registers cannot be written, and 8195 is not a register at all. Both answer exception
    // 2.
    EXPECT_EQ(device.handle(writeRequest(1, 16, 8220, {0})), exceptionAnswer(1, 16, 2));
    EXPECT_EQ(readWords(device, 8195, 1), exceptionAnswer(1, 3, 2));

    sim::DeviceIdentity withoutLogs = fixtureIdentity();
    // With this option text, and no definitions at all, the device has no logs.
    withoutLogs.optionText = "-EG-ZLX";
    SimulatedDevice other(withoutLogs, {}, sim::LinkSettings{});
    EXPECT_FALSE(other.hasLogs());
    EXPECT_EQ(readWords(other, 8192, 1), exceptionAnswer(1, 3, 2));
}
