// The register reader: its four views and dump of a read, its refusals, and runs longer than one
// transaction carries, against the simulated device.
#include "engine/RegisterReader.h"
#include "support/SimBus.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int kText = 5000; // 64 bytes: "AB"

class RegisterReaderTest : public ::testing::Test {
protected:
    RegisterReaderTest() {
        sim::DeviceIdentity identity;
        identity.serialNumber = 1234;
        std::vector<sim::RegisterDefinition> definitions = {
            {"TEXT", kText, 64, sim::ValueKind::Text, 0, "AB", false, 0}};
        device = std::make_unique<sim::SimulatedDevice>(identity, definitions, sim::LinkSettings{});
        bus = std::make_unique<SimBus>(*device);
    }

    // Declared before the bus, so the device is destroyed after the SimBus that refers to it.
    std::unique_ptr<sim::SimulatedDevice> device;
    std::unique_ptr<SimBus> bus;
};

} // namespace

TEST_F(RegisterReaderTest, ShowsAReadAsValueHexTextSwappedTextAndDump) {
    struct Case {
        const char* what;
        int reg;
        int length;
        std::string decimal, hex, text, swapped, dump;
    };
    // The serial number 1234 (0x04D2) sits in registers 2 and 3 as 0x0000 0x04D2. Its first byte
    // is zero, so both texts are empty. In the second case the first 8 bytes give
    // 0x4142000000000000, which is 4702320960928219136 in decimal. Swapping the two bytes of each
    // register turns "AB" into "BA".
    const std::vector<Case> cases = {
        {"0x0000 0x04D2", 2, 2, "1234", "0x000004D2", "", "", "\\00 \\00 \\04 '\xD2' "},
        {"A and B in the first register", kText, 32, "4702320960928219136", "0x4142000000000000", "AB", "BA",
         ""},
    };
    RegisterReader reader(*bus);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RegisterReading reading = reader.read(c.reg, c.length);
        ASSERT_TRUE(reading.ok);
        // A read of N registers always yields 2*N bytes.
        EXPECT_EQ(reading.bytes.size(), 2u * static_cast<size_t>(c.length));
        EXPECT_EQ(reading.decimalText, c.decimal);
        EXPECT_EQ(reading.hexText, c.hex);
        EXPECT_EQ(reading.text, c.text);
        EXPECT_EQ(reading.swappedText, c.swapped);
        // An empty expected dump means that case does not check the dump.
        if (!c.dump.empty()) {
            EXPECT_EQ(reading.dump, c.dump);
        }
    }
}

TEST_F(RegisterReaderTest, TheDumpBreaksItsLineEverySixteenBytes) {
    // 17 bytes put 16 on the first line and one after the break. The 0x1F byte shows as \1F, the
    // printable ones in quotes, and every entry is followed by a space, the last one before the
    // CRLF as well.
    std::vector<uint8_t> bytes(17, 'x');
    bytes[0] = 0x1F;
    bytes[16] = ' ';
    std::string expected = "\\1F ";
    for (int i = 1; i < 16; ++i)
        expected += "'x' ";
    EXPECT_EQ(RegisterReader::dumpText(bytes), expected + "\r\n' ' ");
}

TEST_F(RegisterReaderTest, AFailedReadShowsErrorAndNothingElse) {
    RegisterReader reader(*bus);
    // The device has no register 60000, so the bus read fails.
    const RegisterReading reading = reader.read(60000, 2);
    EXPECT_FALSE(reading.ok);
    EXPECT_EQ(reading.decimalText, "ERROR!");
    EXPECT_TRUE(reading.hexText.empty() && reading.text.empty() && reading.swappedText.empty() &&
                reading.dump.empty() && reading.message.empty());
}

TEST_F(RegisterReaderTest, RefusesAnInvalidSlaveRegisterOrLength) {
    struct Case {
        uint8_t slave;
        std::string reg, length, message;
    };
    // 1026 is one past kMaxLength: a read of kMaxLength registers gives 2050 bytes, so the limit
    // is 1025.
    const std::vector<Case> cases = {
        {255, "2", "2", "Invalid slave address."}, {1, "65535", "2", "Invalid register."},
        {1, "", "2", "Invalid register."},         {1, "12a", "2", "Invalid register."},
        {1, "2", "1026", "Invalid length."},       {1, "2", "x", "Invalid length."},
    };
    for (const Case& c : cases) {
        bus->SetBusAddress(c.slave);
        // The requests are cleared for each case so the empty check below shows that each refusal
        // comes before any bus traffic.
        bus->requests.clear();
        const RegisterReading reading = RegisterReader(*bus).ReadRegisters(c.reg, c.length);
        EXPECT_EQ(reading.message, c.message) << c.reg << " " << c.length;
        EXPECT_FALSE(reading.ok);
        EXPECT_TRUE(bus->requests.empty());
    }
    bus->SetBusAddress(1);
    // 65538 - 65536 = 2. The length field also accepts leading zeros, as in "00002".
    EXPECT_EQ(RegisterReader::fieldNumber("65538"), 2) << "taken modulo 65536";
    EXPECT_EQ(RegisterReader(*bus).ReadRegisters("65538", "00002").decimalText, "1234");
}

namespace {

// A bus on which every register holds its own number; it keeps the transfers asked of it.
class RegisterNumberBus : public SimBus {
public:
    using SimBus::SimBus;
    // A run that ends past register 65535 fails, as does a size outside 1..255.
    int ReadValue(uint8_t* destination, uint8_t, int size, uint16_t reg) override {
        transfers.push_back({reg, size});
        if (size < 1 || size > 255 || reg + size / 2 > 65536)
            return TransferFailed;
        // Delivered as the master delivers a run: one big-endian number, lowest byte first.
        for (int i = 0; i < size; ++i) {
            // The last byte is the high byte of reg. With reg 10 and size 4 the buffer is lo(11),
            // hi(11), lo(10), hi(10), so the reader must reverse it to get 10 then 11 in
            // big-endian order.
            const int word = reg + (size - 1 - i) / 2;
            destination[i] = static_cast<uint8_t>((size - 1 - i) % 2 == 0 ? word >> 8 : word);
        }
        return TransferSuccess;
    }
    std::vector<std::pair<int, int>> transfers; // register, bytes
};

} // namespace

TEST_F(RegisterReaderTest, RunsLongerThanOneTransactionAreReadInParts) {
    RegisterNumberBus numbers(*device);
    RegisterReader reader(numbers);
    const RegisterReading reading = reader.read(6000, 300);
    ASSERT_TRUE(reading.ok);
    // 254 bytes make 127 registers per transfer, so the parts start at 6000, 6127 and 6254. The
    // rest is 300 - 254 = 46 registers, or 92 bytes.
    EXPECT_EQ(numbers.transfers, (std::vector<std::pair<int, int>>{{6000, 254}, {6127, 254}, {6254, 92}}));
    ASSERT_EQ(reading.bytes.size(), 600u);
    for (size_t i = 0; i < 300; ++i)
        ASSERT_EQ(reading.bytes[2 * i] << 8 | reading.bytes[2 * i + 1], 6000 + static_cast<int>(i)) << i;
    // Registers 6000..6143 give 288 bytes, and 6144 adds its high byte 0x18 before its zero low
    // byte, so the text is 289 characters.
    EXPECT_EQ(reading.text.size(), 2u * (6144 - 6000) + 1) << "up to the first zero byte: 6144 is 0x1800";

    // 6000 is 0x1770. hexText covers only the first four registers although five were read.
    EXPECT_EQ(reader.read(6000, 5).hexText, "0x1770177117721773") << "the value of the first 8 bytes";
    EXPECT_EQ(reader.read(6000, RegisterReader::kMaxLength).bytes.size(), 2050u);
    // On this bus the first part, 127 registers from 65500, already ends past 65535 and fails.
    EXPECT_EQ(reader.read(65500, 200).decimalText, "ERROR!") << "a part beyond the last register";
}
