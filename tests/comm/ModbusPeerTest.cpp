// The master against an independent Modbus implementation: libmodbus serving as an RTU slave on the
// master side of a pseudo-terminal.

#include "comm/HeadlessUi.h"
#include "comm/Modthread.h"
#include "platform/PseudoTerminal.h"

#include <gtest/gtest.h>
#include <modbus/modbus.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// The address the libmodbus slave answers to; a request for any other address gets no reply.
constexpr int SlaveAddress = 17;
// There are 600 holding registers, at addresses 0 to 599. A read or write that reaches 600 draws
// the exception code 2 checked in ExceptionsEndTheTransactionAtOnce.
constexpr int RegisterCount = 600;

// Owns the pseudo-terminal, the libmodbus context and the register map, and serves requests on its
// own thread from construction until destruction.
class LibmodbusSlave {
public:
    LibmodbusSlave() {
        // On failure, context_ and map_ stay null, so ok() is false and SetUp stops the test.
        if (!pty_.ok())
            return;
        // The context never opens a device itself: it is handed the pseudo-terminal's master side.
        context_ = modbus_new_rtu("/dev/null", 9600, 'N', 8, 1);
        // No coils, no discrete inputs, RegisterCount holding registers and no input registers.
        map_ = modbus_mapping_new(0, 0, RegisterCount, 0);
        modbus_set_slave(context_, SlaveAddress);
        modbus_set_socket(context_, pty_.masterFd());
        // With a wait of 100000 µs, modbus_receive gives up after 100 ms without a request, so
        // serve() checks stop_ at least that often. The destructor's join therefore waits no
        // longer than about that.
        modbus_set_indication_timeout(context_, 0, 100000);
        // The thread starts last because serve() uses context_ and map_ from its first call.
        thread_ = std::thread([this] { serve(); });
    }
    // The join comes before the frees; otherwise the serving thread could still be using a map or
    // context already freed.
    ~LibmodbusSlave() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (map_)
            modbus_mapping_free(map_);
        if (context_)
            modbus_free(context_);
    }

    bool ok() const { return context_ && map_; }
    const std::string& path() const { return pty_.path(); }
    // Points into the map that the serving thread writes. modbus_reply updates it before it sends
    // the response, so the test reads it only after the master has had its reply.
    uint16_t* registers() { return map_->tab_registers; }

private:
    void serve() {
        // Sized for the largest RTU frame, so any request fits.
        std::vector<uint8_t> query(MODBUS_RTU_MAX_ADU_LENGTH);
        while (!stop_) {
            const int length = modbus_receive(context_, query.data());
            // A zero or negative length (a time-out or a bad frame) is answered with nothing, and
            // the loop waits again.
            if (length > 0)
                modbus_reply(context_, query.data(), length, map_);
        }
    }

    platform::PseudoTerminal pty_;
    modbus_t* context_ = nullptr;
    modbus_mapping_t* map_ = nullptr;
    // Atomic because the destructor's thread writes it while the serving thread reads it.
    std::atomic<bool> stop_ = false;
    std::thread thread_;
};

// Members are destroyed in reverse order: master goes first, while the ui it was given and the
// slave it talks to still exist.
class ModbusPeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(slave.ok());
        master = std::make_unique<TModThread>(ui);
        master->SetProtocol(modbus::Rtu);
        master->SetRtuTimeout(20);
        master->SetResponseTimeout(1000);
        // A single try makes every failure show at once instead of being hidden by a retry.
        master->SetTries(1);
        // Speed index 8 opens the line at 115200 bit/s, as SettingsStringFromTheIndexes shows.
        ASSERT_TRUE(master->OpenDevice(slave.path(), 8, 0, 0, 0)) << master->OpenError();
    }

    LibmodbusSlave slave;
    HeadlessUi ui;
    std::unique_ptr<TModThread> master;
};

// Byte i is seed + 7i + 1, modulo 256. For example, seed 3 gives 4, 11, 18, and so on, so swapped
// or misplaced bytes show.
std::vector<uint8_t> pattern(int size, uint8_t seed) {
    std::vector<uint8_t> value(static_cast<size_t>(size));
    for (int i = 0; i < size; ++i)
        value[static_cast<size_t>(i)] = static_cast<uint8_t>(seed + 7 * i + 1);
    return value;
}

// The registers a little-endian value lands in: one big-endian number, first register most
// significant, an odd size padded with a zero byte at the top.
std::vector<uint16_t> asRegisters(const std::vector<uint8_t>& value) {
    // Example: {01, 02, 03} is reversed to {03, 02, 01} and padded to {00, 03, 02, 01}, which
    // gives the registers 0x0003 and 0x0201.
    std::vector<uint8_t> bigEndian(value.rbegin(), value.rend());
    if (bigEndian.size() % 2)
        bigEndian.insert(bigEndian.begin(), 0);
    std::vector<uint16_t> registers;
    for (size_t i = 0; i < bigEndian.size(); i += 2)
        registers.push_back(static_cast<uint16_t>(bigEndian[i] << 8 | bigEndian[i + 1]));
    return registers;
}

} // namespace

TEST_F(ModbusPeerTest, WritesAndReadsBackValuesOfManySizes) {
    const uint16_t reg = 100;
    // Up to 123 registers in a write and 125 in a read are what the protocol allows; a longer write
    // does not fit the largest RTU frame at all.
    for (int size : {1, 2, 3, 4, 7, 8, 9, 16, 33, 64, 127, 200, 245, 246}) {
        // Seeding with the size makes each value differ from the last one, so a register left over
        // from the previous size cannot pass.
        const std::vector<uint8_t> value = pattern(size, static_cast<uint8_t>(size));
        ASSERT_EQ(master->WriteValue(value.data(), SlaveAddress, size, reg), 0)
            << size << ": " << master->TraceText();
        const std::vector<uint16_t> expected = asRegisters(value);
        const std::vector<uint16_t> stored(slave.registers() + reg,
                                           slave.registers() + reg + expected.size());
        EXPECT_EQ(stored, expected) << size;

        // Prefilled with 0xEE so that any byte the read leaves untouched is caught.
        std::vector<uint8_t> back(static_cast<size_t>(size), 0xEE);
        ASSERT_EQ(master->ReadValue(back.data(), SlaveAddress, size, reg), 0)
            << size << ": " << master->TraceText();
        EXPECT_EQ(back, value) << size;
    }
}

TEST_F(ModbusPeerTest, ReadsUpToTheLargestReadTheSlaveServes) {
    // These sizes need 124, 125 and 125 registers; 125 is the largest read the protocol allows.
    for (int size : {247, 249, 250}) {
        std::vector<uint8_t> registers = pattern(250, 3);
        for (int i = 0; i < 125; ++i)
            slave.registers()[200 + i] = static_cast<uint16_t>(registers[2 * i] << 8 | registers[2 * i + 1]);
        std::vector<uint8_t> value(static_cast<size_t>(size));
        ASSERT_EQ(master->ReadValue(value.data(), SlaveAddress, size, 200), 0) << size;
        // The lowest bytes of the big-endian number the registers form.
        const int registerBytes = 2 * ((size + 1) / 2);
        for (int i = 0; i < size; ++i)
            EXPECT_EQ(value[static_cast<size_t>(i)], registers[static_cast<size_t>(registerBytes - 1 - i)])
                << size << " byte " << i;
    }
}

TEST_F(ModbusPeerTest, ExceptionsEndTheTransactionAtOnce) {
    // Ten tries are allowed, but an exception must still end the transaction after one.
    master->SetTries(10);
    struct Case {
        const char* name;
        bool write;
        int size;
        uint16_t reg;
        int lastResult;
        int exception;
    };
    // 4 bytes at 599 are registers 599 and 600, so code 2. 251 bytes need 126 registers, more than
    // 125, so code 3. Reads end in result 8 and writes in result 7.
    const std::vector<Case> cases = {
        {"read past the map", false, 2, RegisterCount, 8, 2},
        {"write past the map", true, 4, RegisterCount - 1, 7, 2},
        {"read of 126 registers", false, 251, 0, 8, 3},
        {"read of 128 registers", false, 255, 0, 8, 3},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> value(static_cast<size_t>(c.size), 1);
        const int returned = c.write ? master->WriteValue(value.data(), SlaveAddress, c.size, c.reg)
                                     : master->ReadValue(value.data(), SlaveAddress, c.size, c.reg);
        EXPECT_EQ(returned, 2) << c.name;
        EXPECT_EQ(master->LastResult(), c.lastResult) << c.name << ": " << master->TraceText();
        EXPECT_EQ(master->ExceptionCode(), c.exception) << c.name;
        EXPECT_EQ(master->TryCount(), 1) << c.name;
    }
}

TEST_F(ModbusPeerTest, ADifferentSlaveAddressGetsNoAnswer) {
    master->SetResponseTimeout(150);
    master->SetTries(2);
    uint8_t value[2];
    // The slave ignores address 18, so each of the two tries waits out its 150 ms and ends as a
    // silent device, with result 3.
    EXPECT_EQ(master->ReadValue(value, SlaveAddress + 1, 2, 0), 2);
    EXPECT_EQ(master->LastResult(), 3);
    EXPECT_EQ(master->TryCount(), 2);
}

TEST_F(ModbusPeerTest, ManyTransactionsBackToBack) {
    // Hand-over between the two threads, transaction after transaction, with sizes all over the range.
    master->SetRtuTimeout(2);
    for (int i = 0; i < 120; ++i) {
        // Sizes run from 1 to 246. For example, i = 7 gives 1 + 259 mod 246 = 14.
        const int size = 1 + (i * 37) % 246;
        // reg stays between 0 and 476, so even the largest value's 123 registers end at 599 at
        // most.
        const uint16_t reg = static_cast<uint16_t>((i * 13) % (RegisterCount - 123));
        const std::vector<uint8_t> value = pattern(size, static_cast<uint8_t>(i));
        ASSERT_EQ(master->WriteValue(value.data(), SlaveAddress, size, reg), 0)
            << i << ": " << master->TraceText();
        std::vector<uint8_t> back(static_cast<size_t>(size));
        ASSERT_EQ(master->ReadValue(back.data(), SlaveAddress, size, reg), 0)
            << i << ": " << master->TraceText();
        ASSERT_EQ(back, value) << i;
        // No transaction may need a retry to succeed.
        ASSERT_EQ(master->TryCount(), 1) << i;
    }
}
