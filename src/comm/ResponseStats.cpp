#include "comm/ResponseStats.h"

#include "comm/PortSettings.h"

#include <algorithm>

void ResponseStats::answered(std::chrono::microseconds response, bool retry) {
    const int64_t micros = std::max<int64_t>(response.count(), 0);
    minimumMicros_ = answers_ == 0 ? micros : std::min(minimumMicros_, micros);
    maximumMicros_ = std::max(maximumMicros_, micros);
    ++histogram_[static_cast<size_t>(std::min<int64_t>(micros / 1000, HistogramMs))];
    ++answers_;
    retries_ += retry ? 1 : 0;
}

void ResponseStats::timedOut(bool retry) {
    ++timeouts_;
    retries_ += retry ? 1 : 0;
}

int ResponseStats::minimumMs() const {
    return static_cast<int>(minimumMicros_ / 1000);
}

int ResponseStats::maximumMs() const {
    return static_cast<int>(maximumMicros_ / 1000);
}

int ResponseStats::percentileMs(int percent) const {
    if (answers_ == 0)
        return 0;
    const int64_t rank = std::max<int64_t>(1, (int64_t{answers_} * percent + 99) / 100);
    int64_t seen = 0;
    for (size_t ms = 0; ms < histogram_.size(); ++ms) {
        seen += histogram_[ms];
        // The last bucket holds every longer answer too: the maximum stands for them.
        if (seen >= rank)
            return ms == HistogramMs ? maximumMs() : std::min(static_cast<int>(ms), maximumMs());
    }
    return maximumMs();
}

// The largest response seen is only the largest of a sample: a device busy with other work, the
// system's scheduling, an adapter's latency timer or a device server's buffering make a rarer one
// slower. Half as much again covers a device that is slow in proportion; the fixed least margin covers
// the latencies that do not grow with the device's time, which dominate on a fast device.
int ResponseStats::suggestedTimeoutMs() const {
    if (answers_ == 0)
        return 0;
    const int largest = static_cast<int>((maximumMicros_ + 999) / 1000);
    const int suggested = largest + std::max(largest / 2, MinimumMarginMs);
    const int rounded = (suggested + SuggestionStepMs - 1) / SuggestionStepMs * SuggestionStepMs;
    return std::min(rounded, portsettings::ResponseTimeoutRange.high);
}

std::string ResponseStats::summaryText() const {
    std::string text = "Response time: " + std::to_string(transactions_) +
                       (transactions_ == 1 ? " transaction, " : " transactions, ");
    if (answers_ == 0)
        text += "no answers";
    else
        text += "min " + std::to_string(minimumMs()) + " ms, median " + std::to_string(percentileMs(50)) +
                " ms, 95th percentile " + std::to_string(percentileMs(95)) + " ms, max " +
                std::to_string(maximumMs()) + " ms";
    text += "; retries " + std::to_string(retries_) + "; time-outs " + std::to_string(timeouts_);
    if (answers_ > 0)
        text += "; suggested time-out " + std::to_string(suggestedTimeoutMs()) + " ms";
    return text;
}
