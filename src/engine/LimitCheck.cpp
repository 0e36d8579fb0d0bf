#include "engine/LimitCheck.h"

#include "engine/Compare.h"
#include "engine/Datacontrollerclass.h"
#include "engine/EntryText.h"
#include "engine/ExitChecks.h"

namespace {

// A text longer than its edit takes: the page shows, and keeps once the edit is left, only its start.
std::optional<LimitViolation> textViolationOf(const Parameter& p) {
    const auto length = static_cast<size_t>(EntryText::EditLength(p));
    const std::string& text = p.textValue();
    if (text.size() <= length)
        return std::nullopt;
    return LimitViolation{p.id(), p.name(), text, "at most " + std::to_string(length) + " characters",
                          text.substr(0, length)};
}

// What the checks make of the parameter's value, or nothing when the page takes it as it is.
std::optional<LimitViolation> violationOf(const ExitChecks& checks, const Parameter& p,
                                          const std::map<std::string, Parameter*>& byId) {
    const std::string shown = checks.ShownText(p);
    const ExitChecks::Outcome outcome = checks.Check(p, shown);
    LimitViolation v{p.id(), p.name(), shown, {}, {}};
    if (!outcome.error.empty()) {
        v.rule = outcome.error;
        return v;
    }
    if (outcome.clash) {
        v.rule = outcome.refusal;
        return v;
    }
    auto sign = byId.find("SIGN" + p.id());
    // Any sign above 0 shows as the "-" that sets it to 1: only a negative one is changed.
    const bool signChanges = outcome.sign && sign != byId.end() && sign->second->intValue() < 0;
    if (outcome.value && *outcome.value == p.intValue() && !signChanges)
        return std::nullopt;
    if (!outcome.value)
        return std::nullopt;
    v.corrected = outcome.text;
    v.rule = ExitChecks::RulesOf(outcome);
    if (v.rule.empty())
        v.rule = "the device keeps the magnitude, the sign in SIGN" + p.id();
    return v;
}

} // namespace

bool LimitCheck::Sent(const Parameter& p) const {
    return Compare::Written(session_, p);
}

std::vector<LimitViolation> LimitCheck::Violations(int page) const {
    const ExitChecks checks(session_.parametersById, session_.device);
    std::vector<LimitViolation> found;
    for (const Parameter* p : session_.parameters) {
        if ((page != 0 && p->page() != page) || !Sent(*p))
            continue;
        if (p->isTextKind()) {
            if (auto v = textViolationOf(*p))
                found.push_back(*v);
            continue;
        }
        // The checks read an entry as an integer: a float's edit never passes them, so a page leaves
        // its value as it is.
        if (!p->isIntegerKind())
            continue;
        if (auto v = violationOf(checks, *p, session_.parametersById))
            found.push_back(*v);
    }
    return found;
}

std::vector<LimitViolation> LimitCheck::Apply() {
    std::vector<LimitViolation> applied;
    const ExitChecks checks(session_.parametersById, session_.device);
    for (const LimitViolation& v : Violations()) {
        if (v.corrected.empty())
            continue;
        Parameter* p = session_.parametersById.at(v.id);
        if (p->isTextKind()) {
            p->setTextValue(v.corrected);
            applied.push_back(v);
            continue;
        }
        const ExitChecks::Outcome outcome = checks.Check(*p, v.value);
        p->setIntValue(*outcome.value);
        if (auto sign = session_.parametersById.find("SIGN" + v.id);
            outcome.sign && sign != session_.parametersById.end())
            sign->second->setIntValue(*outcome.sign);
        applied.push_back(v);
    }
    return applied;
}

std::string LimitCheck::Line(const LimitViolation& v) {
    return v.id + " \"" + v.caption + "\" = " + v.value + ": " + v.rule + "; the page " +
           (v.corrected.empty() ? "refuses it." : "makes it " + v.corrected + ".");
}

std::string LimitCheck::ShortLine(const LimitViolation& v) {
    return v.caption + " = " + v.value + ": " + v.rule +
           (v.corrected.empty() ? " (refused)" : " (becomes " + v.corrected + ")");
}
