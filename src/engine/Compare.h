#pragma once

#include <string>
#include <vector>

class DataController;
class Parameter;

// One value that two configurations of one model hold differently.
struct ValueDifference {
    // The caption of the value's page.
    std::string page;
    std::string id;
    // The parameter's name, as its frame shows it.
    std::string caption;
    // The values as the page shows them: the value text with its unit, or the caption of the choice.
    std::string oldText;
    std::string newText;
    // The values as a configuration file holds them.
    std::string oldRaw;
    std::string newRaw;
};

// A value that one of the two configurations lacks (a file without that page or key): listed, not
// compared.
struct MissingValue {
    std::string page;
    std::string id;
    std::string caption;
    // Whether the old side lacks it; otherwise the new side does.
    bool lackedByOld = false;
};

// The differences between two configurations of one model (a device and a file, two files): the values
// a write would send, linearization points and M-factors included. Live values the device measures
// and the log clock, which every write sets from the PC's clock, are not compared.
class Compare {
public:
    // Both sessions hold the same model; their display texts must be computed (ApplyLabels).
    Compare(const DataController& before, const DataController& after) : before_(before), after_(after) {}

    // The keys each side lacks (a file's MissingValues): those are listed as missing instead.
    void SetLacking(std::vector<std::string> lackedByOld, std::vector<std::string> lackedByNew);

    // The values the two sides hold differently, in the order of the parameters.
    std::vector<ValueDifference> Differences() const;
    // The compared values one side lacks, in the order of the parameters.
    std::vector<MissingValue> Missing() const;

    // Whether a write sends the value and it is compared: the log clock is not.
    static bool Compared(const DataController& session, const Parameter& parameter);
    // Whether a write of all values sends the parameter; an M-factor travels inside its
    // linearization point.
    static bool Written(const DataController& session, const Parameter& parameter);
    // The value as its page shows it: a choice's caption, a number with its decimals and unit, a text.
    static std::string ShownText(const DataController& session, const Parameter& parameter);
    // The two halves of ShownText: the value without its unit, and the unit (empty when it has none).
    static std::string ShownValue(const DataController& session, const Parameter& parameter);
    static std::string ShownUnit(const Parameter& parameter);
    // The value as a configuration file holds it.
    static std::string RawText(const Parameter& parameter);
    // Whether two values of one parameter reach the device as the same: a number by the bytes of its
    // register, a text without trailing blanks.
    static bool SameValue(const Parameter& a, const Parameter& b);
    // Whether the device, read back, holds the value sent: a number its register cannot hold, cut to
    // fit, never passes; a text by its characters.
    static bool HoldsSent(const Parameter& sent, const Parameter& held);

    // KFACTTOTAL "K-factor total": 1.000 pulses/L -> 98.250 pulses/L
    static std::string Line(const ValueDifference& difference);

private:
    bool Lacked(const std::string& id) const;
    const Parameter* Counterpart(const Parameter& parameter) const;

    const DataController& before_;
    const DataController& after_;
    std::vector<std::string> lackedByOld_;
    std::vector<std::string> lackedByNew_;
};
