#include "support/FaultSoak.h"

#include <gtest/gtest.h>

// The soak of bench/fault_soak, short: every framing and mode, faults in one transaction of five.
TEST(FaultSoak, ShortRunKeepsEveryRule) {
    FaultSoak::Settings settings;
    settings.devsimPath = TESSALINE_DEVSIM_PATH;
    settings.transactions = 240;
    settings.faultPercent = 20;
    settings.dumpEvery = 20;
    settings.seed = 3;
    const FaultSoak::Report report = FaultSoak(settings).run();
    EXPECT_EQ(report.totalViolations(), 0) << report.text();
    EXPECT_EQ(report.transactions, 240);
    EXPECT_GT(report.faultsByKind.size(), 5u) << report.text();
}
