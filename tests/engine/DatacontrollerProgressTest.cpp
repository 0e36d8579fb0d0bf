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
        EXPECT_TRUE(run()) << error;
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
    const int32_t page = session.device.pageNames().begin()->first;
    const size_t onPage = session.ParametersOfPage(page).size();
    ASSERT_GT(all, onPage);

    EXPECT_EQ(callsOf([&] { return session.ReadAll(error, 0); }), counting(all));
    EXPECT_EQ(callsOf([&] { return session.WriteAll(error, 0); }), counting(all));
    EXPECT_EQ(callsOf([&] { return session.ReadAll(error, page); }), counting(onPage));
}

TEST_F(ProgressTest, NoCallWhenTheRunDoesNotStart) {
    startDevice(K115FC);
    connect();
    session.device.setSerialNumber(1);
    Calls calls;
    session.progress = [&calls](size_t done, size_t total) { calls.emplace_back(done, total); };
    EXPECT_FALSE(session.ReadAll(error, 0));
    EXPECT_FALSE(session.WriteAll(error, 0));
    EXPECT_TRUE(calls.empty());
}
