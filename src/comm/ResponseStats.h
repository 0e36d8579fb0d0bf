#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

// The response times of the master's transactions, and their retries and time-outs: kept for every
// transaction, so each record is a few additions. The times go into a histogram of whole
// milliseconds, so the median and the 95th percentile need no list of samples and the memory stays the
// same however long the tool runs. One thread records and reads (the transaction procedure's).
class ResponseStats {
public:
    // The histogram's range; a longer response counts in its last bucket (and exactly in the maximum).
    static constexpr int HistogramMs = 10000;
    // The suggested time-out's margin over the largest response: half of it, at least this.
    static constexpr int MinimumMarginMs = 50;
    // The suggested time-out is rounded up to this step.
    static constexpr int SuggestionStepMs = 10;

    // A transaction begins; its attempts follow.
    void transactionStarted() { ++transactions_; }
    // An attempt got a reply this long after its request had left (a reply that failed its checks
    // too: the line was answered); a retry when it is not the transaction's first attempt.
    void answered(std::chrono::microseconds response, bool retry);
    // An attempt got no reply within the time-out.
    void timedOut(bool retry);
    void clear() { *this = ResponseStats(); }

    int transactions() const { return transactions_; }
    int answers() const { return answers_; }
    int retries() const { return retries_; }
    int timeouts() const { return timeouts_; }
    // In whole ms; 0 without answers.
    int minimumMs() const;
    int maximumMs() const;
    // The smallest time at least `percent` of the answers took no longer than (nearest rank).
    int percentileMs(int percent) const;
    // A no-response time-out every answer seen would have made, with a margin for the slower ones
    // not seen yet; 0 without answers.
    int suggestedTimeoutMs() const;

    // "Response time: N transactions, min A ms, median B ms, 95th percentile C ms, max D ms; retries R;
    // time-outs T; suggested time-out S ms" (without answers: "no answers" in place of the times).
    std::string summaryText() const;

private:
    std::array<uint32_t, HistogramMs + 1> histogram_{};
    int64_t minimumMicros_ = 0;
    int64_t maximumMicros_ = 0;
    int transactions_ = 0;
    int answers_ = 0;
    int retries_ = 0;
    int timeouts_ = 0;
};
