/*
 * Compares two sessions of one model value by value. Differences and Missing both walk before_'s
 * parameters in order and call Counterpart to pair each one with after_'s parameter of the same
 * id. Counterpart drops a value when neither side's write would send it, and the lacking lists
 * given to SetLacking then sort the remaining pairs into missing and differing ones. Static
 * helpers supply the texts: ShownValue and ShownUnit as a page shows them, RawText as a file holds
 * them. SameValue and HoldsSent judge numbers by their register bytes and texts by their
 * characters.
 */
#include "engine/Compare.h"

#include "engine/Datacontrollerclass.h"
#include "engine/DisplayTexts.h"
#include "engine/EntryText.h"
#include "engine/ExitChecks.h"
#include "engine/RegisterCodec.h"
#include "engine/VisibilityRules.h"
#include "model/Stringhelperclass.h"

#include <algorithm>

namespace {

std::string withoutTrailingBlanks(std::string text) {
    // For an empty or all-blank text find_last_not_of gives npos, and npos + 1 wraps to 0, so the
    // whole text is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string pageCaption(const DataController& session, const Parameter& p) {
    const auto& names = session.device.pageNames();
    auto found = names.find(p.page());
    // A page without a name is shown by its number.
    return found == names.end() ? std::to_string(p.page()) : found->second;
}

bool contains(const std::vector<std::string>& ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

} // namespace

void Compare::SetLacking(std::vector<std::string> lackedByOld, std::vector<std::string> lackedByNew) {
    lackedByOld_ = std::move(lackedByOld);
    lackedByNew_ = std::move(lackedByNew);
}

bool Compare::Written(const DataController& session, const Parameter& p) {
    const std::string& id = p.id();
    // Whether an M-factor is sent is decided by its point: "MFACT3" asks after "FREQ3", and a
    // model without that point gives false; a bare "MFACT" falls through to its own check.
    if (id.starts_with("MFACT") && id.size() > 5) {
        auto point = session.parametersById.find("FREQ" + id.substr(5));
        return point != session.parametersById.end() && session.SentByWriteAll(*point->second);
    }
    return session.SentByWriteAll(p);
}

bool Compare::Compared(const DataController& session, const Parameter& p) {
    return p.id() != "LOGTIME" && p.id() != "LOGDATE" && Written(session, p);
}

std::string Compare::ShownText(const DataController& session, const Parameter& p) {
    std::string text = ShownValue(session, p);
    if (const std::string unit = ShownUnit(p); !unit.empty())
        text += " " + unit;
    return text;
}

std::string Compare::ShownValue(const DataController& session, const Parameter& p) {
    // Identity texts win over everything; then a numeric choice shows its entry's caption when the
    // value indexes the list, and the bare number when it is negative or past the end.
    if (const auto identity = DisplayTexts::IdentityText(session.device, p.id()))
        return *identity;
    if (p.hasList() && !p.isFloatKind() && !p.isTextKind()) {
        const auto& entries = p.listEntries();
        if (p.intValue() >= 0 && p.intValue() < static_cast<int64_t>(entries.size()))
            return VisibilityRules::DecodeChoice(entries[static_cast<size_t>(p.intValue())],
                                                 session.device.autoKFactorUnit(),
                                                 session.device.variantLetter())
                .caption;
        return std::to_string(p.intValue());
    }
    if (p.isTextKind())
        return EntryText::TextAsShown(p.textValue());
    // EntryText::ClockText gives a text only for ids it treats as clock values; others go on to
    // the number texts below.
    if (const auto clock = EntryText::ClockText(p.id(), p.intValue()))
        return *clock;
    // A label's value text carries the decimals the page shows; without one the edit's text stands,
    // a float with the decimals its edit is given when the page is built.
    const ExitChecks checks(session.parametersById, session.device);
    return p.hasValueText() && !p.valueText().empty() ? p.valueText()
           : p.isFloatKind() ? DisplayTexts::FloatText(p.floatValue(), checks.FloatDecimals(p))
                             : checks.ShownText(p);
}

std::string Compare::ShownUnit(const Parameter& p) {
    // A choice shows its caption alone, and a text has no unit.
    if ((p.hasList() && !p.isFloatKind()) || p.isTextKind() || !p.hasUnitText())
        return {};
    return p.unitText();
}

std::string Compare::RawText(const Parameter& p) {
    if (p.isTextKind())
        return p.textValue();
    // The same float text a configuration file gets, so a raw difference reads as the file would.
    if (p.isFloatKind())
        return DataController::ConfigurationFloatText(p.floatValue());
    return std::to_string(p.intValue());
}

bool Compare::SameValue(const Parameter& a, const Parameter& b) {
    // The kind of a decides for both sides; the two are values of one parameter.
    if (a.isTextKind())
        return withoutTrailingBlanks(a.textValue()) == withoutTrailingBlanks(b.textValue());
    if (a.isFloatKind())
        return StringHelper::SameFloat(a.floatValue(), b.floatValue());
    // A device read fills only the register's bytes: -1 in a file and 65535 read from two bytes are
    // the same value to the device.
    return RegisterCodec::NumberImage(a.valueStorage(), a.byteSize()) ==
           RegisterCodec::NumberImage(b.valueStorage(), b.byteSize());
}

bool Compare::HoldsSent(const Parameter& sent, const Parameter& held) {
    if (sent.isTextKind())
        return sent.textValue() == held.textValue();
    if (sent.isFloatKind())
        return StringHelper::SameFloat(sent.floatValue(), held.floatValue());
    // A read fills only the register's bytes of a number, so only those tell what the device holds.
    return RegisterCodec::HoldsNumber(sent.intValue(), sent.byteSize()) &&
           RegisterCodec::NumberImage(sent.valueStorage(), sent.byteSize()) ==
               RegisterCodec::NumberImage(held.valueStorage(), held.byteSize());
}

bool Compare::Lacked(const std::string& id) const {
    return contains(lackedByOld_, id) || contains(lackedByNew_, id);
}

const Parameter* Compare::Counterpart(const Parameter& p) const {
    auto found = after_.parametersById.find(p.id());
    if (found == after_.parametersById.end())
        return nullptr;
    // Either side's switches may send it: a changed K-factor switch changes which values go out.
    if (!Compared(before_, p) && !Compared(after_, *found->second))
        return nullptr;
    return found->second;
}

std::vector<ValueDifference> Compare::Differences() const {
    std::vector<ValueDifference> found;
    for (const Parameter* p : before_.parameters) {
        const Parameter* other = Counterpart(*p);
        // Lacked ids are skipped here and reported by Missing instead, so one id never appears in
        // both lists.
        if (!other || Lacked(p->id()) || SameValue(*p, *other))
            continue;
        found.push_back({pageCaption(before_, *p), p->id(), p->name(), ShownText(before_, *p),
                         ShownText(after_, *other), RawText(*p), RawText(*other)});
    }
    return found;
}

std::vector<MissingValue> Compare::Missing() const {
    std::vector<MissingValue> found;
    for (const Parameter* p : before_.parameters)
        if (Counterpart(*p) && Lacked(p->id()))
            found.push_back({pageCaption(before_, *p), p->id(), p->name(), contains(lackedByOld_, p->id())});
    return found;
}

std::string Compare::Line(const ValueDifference& d) {
    // Joins the id, the quoted caption and the shown old and new texts around an arrow.
    return d.id + " \"" + d.caption + "\": " + d.oldText + " -> " + d.newText;
}
