#include "comm/ResponseStats.h"

#include <gtest/gtest.h>

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

ResponseStats withAnswers(std::initializer_list<int> ms) {
    ResponseStats stats;
    for (int each : ms) {
        stats.transactionStarted();
        stats.answered(milliseconds(each), false);
    }
    return stats;
}

} // namespace

TEST(ResponseStats, PercentilesByNearestRank) {
    struct Case {
        std::initializer_list<int> answers;
        int median, p95, minimum, maximum;
    };
    const Case cases[] = {
        {{7}, 7, 7, 7, 7},
        {{10, 20}, 10, 20, 10, 20},
        {{30, 10, 20}, 20, 30, 10, 30},
        // Nineteen quick answers and one slow: the slow one is above the 95th percentile.
        {{5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 900}, 5, 5, 5, 900},
        // Beyond the histogram's range the answer counts in its last bucket, and exactly in the maximum.
        {{1, 25000}, 1, 25000, 1, 25000},
    };
    for (const Case& c : cases) {
        const ResponseStats stats = withAnswers(c.answers);
        EXPECT_EQ(stats.percentileMs(50), c.median);
        EXPECT_EQ(stats.percentileMs(95), c.p95);
        EXPECT_EQ(stats.minimumMs(), c.minimum);
        EXPECT_EQ(stats.maximumMs(), c.maximum);
    }
}

TEST(ResponseStats, SuggestedTimeOutCoversTheLargestAnswerWithAMargin) {
    const std::pair<microseconds, int> cases[] = {
        {milliseconds(2), 60},       // the least margin, 50 ms, dominates a fast device
        {microseconds(150300), 230}, // 151 + 75, rounded up to 10 ms
        {milliseconds(400), 600},    // half as much again
        {milliseconds(8000), 9999},  // never beyond what the time-out can be set to
    };
    for (const auto& [largest, suggested] : cases) {
        ResponseStats stats;
        stats.answered(milliseconds(1), false);
        stats.answered(largest, false);
        EXPECT_EQ(stats.suggestedTimeoutMs(), suggested) << largest.count();
        EXPECT_GE(stats.suggestedTimeoutMs() * 1000LL, std::min<int64_t>(largest.count(), 9999000));
    }
}

TEST(ResponseStats, SummaryCountsRetriesAndTimeOuts) {
    ResponseStats stats;
    EXPECT_EQ(stats.summaryText(), "Response time: 0 transactions, no answers; retries 0; time-outs 0");
    stats.transactionStarted();
    stats.timedOut(false);
    stats.timedOut(true);
    EXPECT_EQ(stats.summaryText(), "Response time: 1 transaction, no answers; retries 1; time-outs 2");
    stats.answered(milliseconds(12), true);
    stats.transactionStarted();
    stats.answered(milliseconds(20), false);
    EXPECT_EQ(stats.summaryText(),
              "Response time: 2 transactions, min 12 ms, median 12 ms, 95th percentile 20 "
              "ms, max 20 ms; retries 2; time-outs 2; suggested time-out 70 ms");
    stats.clear();
    EXPECT_EQ(stats.transactions(), 0);
    EXPECT_EQ(stats.percentileMs(50), 0);
}
