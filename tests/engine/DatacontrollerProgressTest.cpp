/*
 * Checks the progress callback of whole-device runs. callsOf installs a callback that records each
 * (done, total) pair, runs the given transfer and expects it to run through; counting builds the
 * expected sequence from 1/total up to total/total.
 */
#include "DeviceSessionFixture.h"

#include <utility>
#include <vector>

namespace {

class ProgressTest : public DeviceSessionFixture, public ::testing::Test {
protected:
    using Calls = std::vector<std::pair<size_t, size_t>>;

    // The calls a run makes of the progress callback.
    template <typename Run> Calls callsOf(Run run) {
        Calls calls;
        session.progress = [&calls](size_t done, size_t total) { calls.emplace_back(done, total); };
        const DeviceResult result = run();
        EXPECT_TRUE(result.ranThrough()) << result.message();
        return calls;
    }

    static Calls counting(size_t total) {
        Calls calls;
        for (size_t done = 1; done <= total; ++done)
            calls.emplace_back(done, total);
        return calls;
    }
};

} // namespace

TEST_F(ProgressTest, ReadAndWriteCallBackAfterEveryParameter) {
    startDevice(K115FC);
    connect();
    const size_t all = session.parameters.size();
    // The lowest-numbered page; it must hold fewer parameters than the whole model so that a page
    // run can be told apart from a full one.
    const int32_t page = session.device.pageNames().begin()->first;
    const size_t onPage = session.ParametersOfPage(page).size();
    ASSERT_GT(all, onPage);

    EXPECT_EQ(callsOf([&] { return session.ReadAllValues(0); }), counting(all));
    EXPECT_EQ(callsOf([&] { return session.WriteAllValues(0); }), counting(all));
    EXPECT_EQ(callsOf([&] { return session.ReadAllValues(page); }), counting(onPage));
}

TEST_F(ProgressTest, NoCallWhenTheRunDoesNotStart) {
    startDevice(K115FC);
    connect();
    // A serial number the device does not have stops both runs as WrongDevice before any
    // parameter, so no progress is reported.
    session.device.setSerialNumber(1);
    Calls calls;
    session.progress = [&calls](size_t done, size_t total) { calls.emplace_back(done, total); };
    EXPECT_EQ(session.ReadAllValues(0).kind(), DeviceResult::WrongDevice);
    EXPECT_EQ(session.WriteAllValues(0).kind(), DeviceResult::WrongDevice);
    EXPECT_TRUE(calls.empty());
}
