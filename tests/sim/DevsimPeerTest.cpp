/*
 * Starts devsim as a separate process with the demo model K115FC. libmodbus then acts as an
 * independent RTU master at 9600 bit/s, 8N1, for unit 1. The master reads identity registers,
 * writes one read-only and one writable value, and reads an unknown register. The test checks the
 * answers and the errno that libmodbus reports, and the process's register dump confirms that the
 * accepted write was stored.
 */
#include "support/DevsimProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <modbus.h>

// An independent Modbus master talks to the simulated device: what one implementation frames and the
// other checks must agree.
namespace {

struct Master {
    // If setting the slave or connecting fails, the context is freed and set to null, which the
    // test asserts against.
    explicit Master(const std::string& path) : context(modbus_new_rtu(path.c_str(), 9600, 'N', 8, 1)) {
        if (context && (modbus_set_slave(context, 1) != 0 || modbus_connect(context) != 0)) {
            modbus_free(context);
            context = nullptr;
        }
    }
    ~Master() {
        if (context) {
            modbus_close(context);
            modbus_free(context);
        }
    }
    modbus_t* context;
};

} // namespace

TEST(DevsimPeer, IndependentMasterReadsAndWritesTheDemoModel) {
    DevsimProcess devsim(TESSALINE_DEVSIM_PATH, {"--cfg-dir", TESSALINE_DATA_DIR, "--model", "K115FC",
                                                 "--version", "030701", "--serial", "1234567"});
    ASSERT_TRUE(devsim.started()) << devsim.error();
    Master master(devsim.ptyPath());
    ASSERT_TRUE(master.context);

    uint16_t words[16] = {};
    ASSERT_EQ(modbus_read_registers(master.context, 165, 2, words), 2) << modbus_strerror(errno);
    // The serial arrives high word first: 1234567 = 0x0012D687.
    EXPECT_EQ((uint32_t(words[0]) << 16) | words[1], 1234567u);
    ASSERT_EQ(modbus_read_registers(master.context, 4616, 16, words), 16) << modbus_strerror(errno);
    EXPECT_EQ(words[0], ('K' << 8) | '1');

    // TOTALCOMP of the demo model: 5 bytes at 1000, read-only.
    const uint16_t total[3] = {0x0001, 0x0203, 0x0405};
    EXPECT_EQ(modbus_write_registers(master.context, 1000, 3, total), -1);
    // EMBXILADD is the errno libmodbus sets for an illegal-data-address exception answer.
    EXPECT_EQ(errno, EMBXILADD);
    // KFACTTOTAL: 3 bytes at 1104.
    const uint16_t kFactor[2] = {0x0001, 0x86A0};
    ASSERT_EQ(modbus_write_registers(master.context, 1104, 2, kFactor), 2) << modbus_strerror(errno);
    ASSERT_EQ(modbus_read_registers(master.context, 1104, 2, words), 2);
    // 0x000186A0 = 100000, the 3-byte value carried in the low bytes of two registers. The dump
    // shows it in decimal.
    EXPECT_EQ(words[1], 0x86A0);
    EXPECT_EQ(devsim.dump()["1104"], "100000");

    EXPECT_EQ(modbus_read_registers(master.context, 9999, 1, words), -1);
    EXPECT_EQ(errno, EMBXILADD);
}
