/*
 * Tests how DataController identifies a device over a simulated bus, checks its serial number,
 * sets the pass code and moves single text and number parameters. Identification runs as
 * parametrized cases, each naming the demo device, the mode it answers in, the identity expected,
 * the bus mode left afterwards, and whether register 4615 is read. Silent and exception registers
 * on SimBus drive the not-found, refused-read and port-failure paths. TransferTest does not use
 * the shared fixture; it builds its own device with text, integer and float registers of odd and
 * even sizes.
 */
#include "engine/DeviceIdentification.h"
#include "engine/DeviceSessionFixture.h"

namespace {

class IdentifyTest : public DeviceSessionFixture, public ::testing::Test {};

TEST_F(IdentifyTest, NewSessionStartsInStandardMode) {
    startDevice(K115FC);
    bus->SetCommMode(1);
    // Constructing a session on a bus puts the bus back into comm mode 0, even though it was set
    // to 1.
    DataController fresh(bus.get());
    EXPECT_EQ(bus->commMode(), 0);
}

struct IdentifyCase {
    const char* name;
    DemoDevice demo;
    sim::CommMode deviceMode;
    const char* modelCode;
    const char* modelVersionId;
    int commMode;
    bool readsIdentityTexts;
};

void PrintTo(const IdentifyCase& c, std::ostream* out) {
    *out << c.name;
}

class IdentifyCases : public DeviceSessionFixture, public ::testing::TestWithParam<IdentifyCase> {};

TEST_P(IdentifyCases, FillsTheDevice) {
    const IdentifyCase& c = GetParam();
    sim::LinkSettings link;
    link.mode = c.deviceMode;
    startDevice(c.demo, 1234567, link);

    const DeviceResult identity = session.IdentifyDevice();
    ASSERT_TRUE(identity.succeeded()) << identity.message();
    const Device& d = session.device;
    EXPECT_EQ(d.serialNumber(), 1234567);
    EXPECT_EQ(d.unitType(), c.demo.unitType);
    // The expected firmware version is read from the demo device's version text.
    EXPECT_EQ(d.firmwareVersion(), StringHelper::ReadInt(c.demo.versionText));
    EXPECT_EQ(d.modelCode(), c.modelCode);
    EXPECT_EQ(d.internalId(), "");
    EXPECT_EQ(d.modelVersionId(), c.modelVersionId);
    EXPECT_EQ(bus->commMode(), c.commMode);
    if (c.readsIdentityTexts) {
        EXPECT_EQ(d.optionText(), c.demo.options);
        EXPECT_EQ(d.variantLetter(), c.demo.modelCode.substr(0, 1));
    } else {
        EXPECT_EQ(d.optionText(), "");
        EXPECT_EQ(d.variantLetter(), "");
    }
    bool askedForTexts = false;
    // A request to register 4615 marks that the identity texts were read.
    for (const auto& request : bus->requests)
        askedForTexts = askedForTexts || request.reg == 4615;
    EXPECT_EQ(askedForTexts, c.readsIdentityTexts);
}

// Devices at version 030308 are not asked for texts, and their model code follows the unit type:
// 1122 gives KT500, 1121 gives M4700, and any other gives an empty code and the version id
// "_030308". A device answering only in alternative mode leaves the bus in comm mode 1.
INSTANTIATE_TEST_SUITE_P(Devices, IdentifyCases,
                         ::testing::Values(IdentifyCase{"Standard", K115FC, sim::CommMode::Standard, "K115FC",
                                                        "K115FC_030701", 0, true},
                                           IdentifyCase{"AlternativeOnly", N119BT, sim::CommMode::Alternative,
                                                        "N119BT", "N119BT_030600", 1, true},
                                           IdentifyCase{"Version30308Kt500",
                                                        {"", "030308", "", 1122},
                                                        sim::CommMode::Standard,
                                                        "KT500",
                                                        "KT500_030308",
                                                        0,
                                                        false},
                                           IdentifyCase{"Version30308M4700",
                                                        {"", "030308", "", 1121},
                                                        sim::CommMode::Standard,
                                                        "M4700",
                                                        "M4700_030308",
                                                        0,
                                                        false},
                                           IdentifyCase{"Version30308OtherUnit",
                                                        {"", "030308", "", 42},
                                                        sim::CommMode::Standard,
                                                        "",
                                                        "_030308",
                                                        0,
                                                        false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(IdentifyTest, SilentDeviceIsNotFoundAndLeavesTheDevice) {
    startDevice(K115FC);
    // Register 165 never answers, so nothing is found. The serial number stays at -1 and the bus
    // is left in comm mode 1.
    bus->silentAt.insert(165);
    const DeviceResult identity = session.IdentifyDevice();
    EXPECT_EQ(identity.kind(), DeviceResult::NoDevice);
    EXPECT_EQ(identity.message(), "No device found.");
    EXPECT_EQ(session.device.serialNumber(), -1);
    EXPECT_EQ(bus->commMode(), 1);
}

TEST_F(IdentifyTest, FailingVersionReadIsNotFound) {
    startDevice(K115FC);
    // An exception on register 162 also means no device is found, and the model code stays empty.
    bus->exceptionAt[162] = 2;
    const DeviceResult identity = session.IdentifyDevice();
    EXPECT_EQ(identity.kind(), DeviceResult::NoDevice);
    EXPECT_EQ(identity.message(), "No device found.");
    EXPECT_EQ(session.device.modelCode(), "");
}

TEST_F(IdentifyTest, FailingTextReadsLeaveEmptyTexts) {
    startDevice(K115FC);
    // A refused read of register 4616 does not stop identification: the texts stay empty, and the
    // serial number 4711 is still read.
    bus->exceptionAt[4616] = 2;
    ASSERT_TRUE(session.IdentifyDevice().succeeded());
    EXPECT_EQ(session.device.modelCode(), "");
    EXPECT_EQ(session.device.optionText(), "");
    EXPECT_EQ(session.device.serialNumber(), 4711);
}

TEST_F(IdentifyTest, SerialNumberCheck) {
    startDevice(K115FC, 56);
    session.device.setSerialNumber(56);
    EXPECT_TRUE(session.CheckDevice().succeeded());

    session.device.setSerialNumber(1234);
    const DeviceResult other = session.CheckDevice();
    EXPECT_EQ(other.kind(), DeviceResult::WrongDevice);
    // Both serial numbers are padded to seven digits.
    EXPECT_EQ(other.message(),
              "Found a device with a different serialnumber!\r\nExpected: 0001234 Found: 0000056\r\n"
              "Please go to the configuration page to identify this new device.");

    bus->silentAt.insert(165);
    const DeviceResult silent = session.CheckDevice();
    EXPECT_EQ(silent.kind(), DeviceResult::NoDevice);
    EXPECT_EQ(silent.message(), "Unable to communicate with device.");
    EXPECT_EQ(bus->commMode(), 1);
}

TEST_F(IdentifyTest, SerialNumberCheckFollowsADeviceInAlternativeMode) {
    sim::LinkSettings link;
    link.mode = sim::CommMode::Alternative;
    // The device answers only in alternative mode, and the check succeeds with the bus left in
    // comm mode 1.
    startDevice(K115FC, 99, link);
    session.device.setSerialNumber(99);
    EXPECT_TRUE(session.CheckDevice().succeeded());
    EXPECT_EQ(bus->commMode(), 1);
}

TEST_F(IdentifyTest, PassCodeOnlyForTheServiceCode) {
    startDevice(K115FC);
    connect();
    // Only the code 592614 is stored; 1234 leaves the pass code at 0.
    session.SetPassCode(1234);
    EXPECT_EQ(parameter("passCode").intValue(), 0);
    session.SetPassCode(592614);
    EXPECT_EQ(parameter("passCode").intValue(), 592614);
}

// Text and number transfers against a device with values of odd and even sizes.
class TransferTest : public ::testing::Test {
protected:
    // The device has eight- and seven-byte texts at 300 and 310, a two-byte integer at 320 preset
    // to 0x1234, a three-byte integer at 322 and a four-byte float at 324.
    TransferTest()
        : device({"X", "", "", 30700, 1, 0, 'X'},
                 {{"TEXT8", 300, 8, sim::ValueKind::Text, 0, "", false, 0},
                  {"TEXT7", 310, 7, sim::ValueKind::Text, 0, "", false, 0},
                  {"NUMBER2", 320, 2, sim::ValueKind::Integer, 0x1234, "", false, 0},
                  {"NUMBER3", 322, 3, sim::ValueKind::Integer, 0, "", false, 0},
                  {"FLOAT", 324, 4, sim::ValueKind::Float, 0, "", false, 0}},
                 {}),
          bus(device), session(&bus) {}

    static Parameter make(int reg, int size, bool isFloat, bool isText) {
        return Parameter("P", reg, size, 1, 0, {}, 1, isFloat, 0, 0, isText, "");
    }

    // The register's raw bytes, blanks included, as they sit on the device.
    std::string deviceText(int reg) const {
        sim::Bytes bytes = device.registers().valueBytes(reg);
        return std::string(bytes.begin(), bytes.end());
    }

    sim::SimulatedDevice device;
    SimBus bus;
    DataController session;
};

TEST_F(TransferTest, TextsTravelInOrderPaddedWithBlanks) {
    struct Case {
        int reg;
        int size;
        std::string written;
        std::string onDevice;
        std::string readBack;
    };
    // A short text is padded with blanks on the device and read back without them. A text too long
    // for eight bytes keeps its last eight, so "0123456789" becomes "23456789".
    const Case cases[] = {
        {300, 8, "AB", "AB      ", "AB"},
        {310, 7, "ABCDEFG", "ABCDEFG", "ABCDEFG"},
        {310, 7, "xyz", "xyz    ", "xyz"},
        {300, 8, "0123456789", "23456789", "23456789"},
    };
    for (const Case& c : cases) {
        Parameter p = make(c.reg, c.size, false, true);
        p.setTextValue(c.written);
        ASSERT_TRUE(session.WriteTextParameter(&p)) << c.written;
        EXPECT_EQ(deviceText(c.reg), c.onDevice);
        p.setTextValue("?");
        ASSERT_TRUE(session.ReadTextParameter(&p));
        EXPECT_EQ(p.textValue(), c.readBack);
    }
}

TEST_F(TransferTest, IntegerReadChangesOnlyItsBytes) {
    Parameter p = make(320, 2, false, false);
    ASSERT_TRUE(session.ReadNumberParameter(&p));
    EXPECT_EQ(p.intValue(), 4660);
    p.setIntValue(-1);
    ASSERT_TRUE(session.ReadNumberParameter(&p));
    // A read replaces only the register's two low bytes, so -1 becomes 0xFFFFFFFFFFFF1234; the
    // first read, into 0, gave 0x1234 = 4660.
    EXPECT_EQ(p.intValue(), static_cast<int64_t>(0xFFFFFFFFFFFF1234));
}

TEST_F(TransferTest, NumbersOfOddSizeAndFloatsRoundTrip) {
    Parameter number = make(322, 3, false, false);
    number.setIntValue(0x123456);
    ASSERT_TRUE(session.WriteNumberParameter(&number));
    // Bytes go most significant first, so 0x123456 is stored as 12 34 56.
    EXPECT_EQ(device.registers().valueBytes(322), (sim::Bytes{0x12, 0x34, 0x56}));

    Parameter real = make(324, 4, true, false);
    real.setFloatValue(-1.5f);
    ASSERT_TRUE(session.WriteNumberParameter(&real));
    // The IEEE-754 single-precision form of -1.5, most significant byte first.
    EXPECT_EQ(device.registers().valueBytes(324), (sim::Bytes{0xBF, 0xC0, 0x00, 0x00}));
    real.setFloatValue(0);
    ASSERT_TRUE(session.ReadNumberParameter(&real));
    EXPECT_EQ(real.floatValue(), -1.5f);
}

// Failed number and text reads both leave the parameter's earlier value untouched.
TEST_F(TransferTest, FailedReadLeavesTheValue) {
    Parameter p = make(320, 2, false, false);
    p.setIntValue(77);
    bus.exceptionAt[320] = 2;
    EXPECT_FALSE(session.ReadNumberParameter(&p));
    EXPECT_EQ(p.intValue(), 77);
    Parameter t = make(300, 8, false, true);
    t.setTextValue("keep");
    bus.exceptionAt[300] = 2;
    EXPECT_FALSE(session.ReadTextParameter(&t));
    EXPECT_EQ(t.textValue(), "keep");
}

} // namespace

namespace {

// A missing identity text stays empty, but a port that fails while the texts are read is no device
// identified: the tool would otherwise go on with a model of nothing and options of nothing.
TEST_F(IdentifyTest, APortFailingDuringTheIdentityTextsIdentifiesNothing) {
    startDevice(K115FC);
    // A model-code register that does not answer still gives a successful identification, with an
    // empty model code.
    bus->silentAt.insert(DeviceIdentification::ModelCodeRegister);
    ASSERT_TRUE(session.IdentifyDevice().succeeded());
    EXPECT_EQ(session.device.modelCode(), "");

    // A port failure while identifying is reported as PortFailed, with a period added after the
    // port's own message.
    bus->portFailure = "/dev/ttyUSB0: Input/output error";
    const DeviceResult identity = session.IdentifyDevice();
    EXPECT_EQ(identity.kind(), DeviceResult::PortFailed);
    EXPECT_EQ(identity.message(), "/dev/ttyUSB0: Input/output error.");
}

} // namespace
