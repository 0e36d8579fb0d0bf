#pragma once

class TModThread;

// Prints the master's response-time statistics on standard error when it goes out of scope, if asked
// to: whatever way a command ends, its transactions are counted.
class StatsReport {
public:
    // The master must outlive the report.
    StatsReport(const TModThread& master, bool wanted) : master_(master), wanted_(wanted) {}
    ~StatsReport();
    StatsReport(const StatsReport&) = delete;
    StatsReport& operator=(const StatsReport&) = delete;

private:
    const TModThread& master_;
    bool wanted_;
};
