#pragma once

#include <string>
#include <vector>

class DataController;
class Parameter;

// A value write all would send that no page would have taken as it is: a page corrects it to its limit
// when the user leaves its edit, or refuses it.
struct LimitViolation {
    std::string id;
    // The parameter's name, as its frame shows it.
    std::string caption;
    // The value as the page's edit shows it.
    std::string value;
    // The limit or rule it breaks.
    std::string rule;
    // What the page makes of it; empty when the page refuses it.
    std::string corrected;
};

// Runs the checks of the pages' edits over every value write all would send, so that values a file,
// a default configuration or anything else put into the session reach the device only as a page would
// have let them: write all sends nothing while one is outside its limits.
class LimitCheck {
public:
    // Checks the session's values. Which values write all sends follows the device's copies of the
    // K-factor switches (MirrorKFactorSettings): they must be set first.
    explicit LimitCheck(DataController& session) : session_(session) {}

    // The values outside their limits, in the order of the session's parameters; page 0 for all pages.
    std::vector<LimitViolation> Violations(int page = 0) const;
    // Gives every value outside its limits what the page would make of it; the values corrected. A
    // refused value stays as it is and keeps write all from sending.
    std::vector<LimitViolation> Apply();

    // "COMADDRESS "Modbus address" = 0: never 0; the page makes it 1." (or "...; the page refuses it.")
    static std::string Line(const LimitViolation& violation);
    // "Modbus address = 0: never 0 (becomes 1)"
    static std::string ShortLine(const LimitViolation& violation);

private:
    bool Sent(const Parameter& parameter) const;

    DataController& session_;
};
