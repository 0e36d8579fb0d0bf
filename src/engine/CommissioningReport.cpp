/*
 * Builds the commissioning report as one HTML string. Html joins a head with an inline style sheet
 * to four parts, each made by its own private method from the session's device and parameters: the
 * identity table, the error word, one table per page and the journal table. The constructor calls
 * ApplyLabels on the session first, so the display texts that Compare::ShownText and the
 * visibility rules read are current before any part is built. Device texts are Latin-1 and go
 * through Escaped, while the journal's texts and the date are escaped as they stand; Save writes
 * the finished page through writeFileAtomically.
 */
#include "engine/CommissioningReport.h"

#include "engine/Compare.h"
#include "engine/Datacontrollerclass.h"
#include "engine/DependentValues.h"
#include "engine/VisibilityRules.h"
#include "model/Stringhelperclass.h"
#include "platform/AtomicFile.h"

#include <algorithm>

namespace {

// Seconds in a day: RecentLines keeps the moments from now minus this on, so now and
// Journal::Moment must both count seconds.
constexpr int64_t Day = 24 * 60 * 60;

// Inlined into the page's head, so the report needs no outside style file.
const char* const Style = "body{font-family:sans-serif;margin:2em;color:#222}"
                          "table{border-collapse:collapse;margin:0.5em 0 1.5em}"
                          "th,td{border:1px solid #aaa;padding:2px 8px;text-align:left;vertical-align:top}"
                          "th{background:#eee}h2{margin-top:1.5em}";

// The journal's texts are UTF-8 already.
std::string escapedUtf8(const std::string& text) {
    // Goes byte by byte; bytes above 127 pass unchanged, so multi-byte UTF-8 sequences stay whole,
    // and with both quote kinds replaced the result fits element content and quoted attributes
    // alike.
    std::string html;
    for (const char c : text) {
        switch (c) {
        case '&':
            html += "&amp;";
            break;
        case '<':
            html += "&lt;";
            break;
        case '>':
            html += "&gt;";
            break;
        case '"':
            html += "&quot;";
            break;
        case '\'':
            html += "&#39;";
            break;
        default:
            html += c;
        }
    }
    return html;
}

// Takes cells already escaped and wraps each in the given tag; cells("td", {"a", "b"}) gives
// "<tr><td>a</td><td>b</td></tr>" and a newline.
std::string cells(const char* tag, const std::vector<std::string>& escaped) {
    std::string row = "<tr>";
    for (const std::string& cell : escaped)
        row += std::string("<") + tag + ">" + cell + "</" + tag + ">";
    return row + "</tr>\n";
}

// The parameters a page shows, in the order of their frames.
std::vector<const Parameter*> shownParameters(const DataController& session, int32_t page,
                                              const std::string& caption,
                                              const VisibilityRules::Switches& switches) {
    // The page that holds ANALOGRATEMIN goes into the visibility context, or -1 when the model has
    // no such parameter.
    const auto analogRate = session.parametersById.find("ANALOGRATEMIN");
    const VisibilityRules::Context context{
        caption, session.device.unitType(),
        analogRate == session.parametersById.end() ? -1 : analogRate->second->page()};
    std::vector<const Parameter*> shown;
    // Hidden parameters are dropped before VisibilityRules::Shows judges the rest by id, page,
    // switches and context.
    for (const Parameter* p : session.ParametersOfPage(page))
        if (!p->hidden() && VisibilityRules::Shows(p->id(), p->page(), switches, context))
            shown.push_back(p);
    // A stable sort, so parameters with equal positions keep the order ParametersOfPage gave them.
    std::stable_sort(shown.begin(), shown.end(),
                     [](const Parameter* a, const Parameter* b) { return a->position() < b->position(); });
    return shown;
}

} // namespace

CommissioningReport::CommissioningReport(DataController& session, std::vector<JournalEntry> journal,
                                         std::string date)
    : session_(session), journal_(std::move(journal)), date_(std::move(date)) {
    // ApplyLabels changes the session, which is why the report holds it by a non-const reference.
    session_.ApplyLabels();
}

std::string CommissioningReport::Escaped(const std::string& latin1) {
    // The order matters: converting after escaping would leave the Latin-1 bytes of the text
    // unconverted.
    return escapedUtf8(StringHelper::Utf8FromLatin1(latin1));
}

std::vector<JournalEntry> CommissioningReport::RecentLines(const std::vector<JournalEntry>& journal,
                                                           int64_t serial, int64_t now) {
    std::vector<JournalEntry> recent;
    for (const JournalEntry& e : journal) {
        const auto moment = Journal::Moment(e.time);
        // An entry whose time Journal::Moment cannot read is left out; with now = 100000 the
        // entries from 13600 on are kept, 13600 itself included.
        if (Journal::SameSerial(e.serial, serial) && moment && *moment >= now - Day)
            recent.push_back(e);
    }
    return recent;
}

std::string CommissioningReport::Html() const {
    const Device& d = session_.device;
    const std::string title =
        "Commissioning report " + Escaped(d.modelCode()) + " " + Escaped(d.serialNumberText());
    // The escaped title serves both the window title and the heading.
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + title +
           "</title>\n<style>" + Style + "</style>\n</head>\n<body>\n<h1>" + title +
           "</h1>\n<p id=\"date\">Date: " + escapedUtf8(date_) + "</p>\n" + Identity() + ErrorWord() +
           Pages() + JournalLines() + "</body>\n</html>\n";
}

bool CommissioningReport::Save(const std::string& fileName, std::string* why) const {
    return platform::writeFileAtomically(fileName, Html(), why);
}

std::string CommissioningReport::Identity() const {
    const Device& d = session_.device;
    std::string table = "<h2>Device</h2>\n<table id=\"identity\">\n";
    // The captions are literals with nothing to escape; only the device's values go through
    // Escaped.
    const std::pair<const char*, std::string> rows[] = {{"Serial number", d.serialNumberText()},
                                                        {"Model", d.modelCode()},
                                                        {"Firmware version", d.firmwareVersionText()},
                                                        {"Options", d.optionText()},
                                                        {"Internal id", d.internalId()}};
    for (const auto& [caption, value] : rows)
        table += cells("td", {caption, Escaped(value)});
    return table + "</table>\n";
}

std::string CommissioningReport::ErrorWord() const {
    // The decoded word ("3 - PCF error / EEPROM error") already begins with the number.
    const auto errors = session_.parametersById.find("ERRORS");
    const Parameter* word = errors == session_.parametersById.end() ? nullptr : errors->second;
    // Three fallbacks: without an ERRORS parameter the device's raw error word as a number, else
    // the parameter's unit text, which holds the decoded word, else the value as its page shows
    // it.
    const std::string text = !word                         ? std::to_string(session_.device.errorWord())
                             : !word->unitText().empty() ? word->unitText()
                                                         : Compare::ShownText(session_, *word);
    return "<h2>Error word</h2>\n<p id=\"errors\">" + Escaped(text) + "</p>\n";
}

std::string CommissioningReport::Pages() const {
    // The switches are read once from the current values and serve every page.
    const VisibilityRules::Switches switches =
        DependentValues(session_.parametersById, session_.device).ReadSwitches();
    std::string html = "<h2>Pages</h2>\n";
    // A page none of whose parameters is shown gets no section at all, not an empty table.
    for (const auto& [page, caption] : session_.device.pageNames()) {
        const auto shown = shownParameters(session_, page, caption, switches);
        if (shown.empty())
            continue;
        html += "<section class=\"page\">\n<h3>" + Escaped(caption) + "</h3>\n<table>\n" +
                cells("th", {"Caption", "Value"});
        for (const Parameter* p : shown)
            html += cells("td", {Escaped(p->name()), Escaped(Compare::ShownText(session_, *p))});
        html += "</table>\n</section>\n";
    }
    return html;
}

std::string CommissioningReport::JournalLines() const {
    std::string html = "<h2>Journal of the last 24 hours</h2>\n";
    // Journal texts skip the Latin-1 conversion below, since they are UTF-8 already.
    if (journal_.empty())
        return html + "<p id=\"journal\">No value was written to this device in the last 24 hours.</p>\n";
    // The columns share the whole width in fixed parts: on a printed page, narrower than a browser's
    // window, the values wrap rather than the time and the identifier.
    html += "<table id=\"journal\" width=\"100%\">\n"
            "<tr><th width=\"24%\">Time</th><th width=\"15%\">Identifier</th><th width=\"17%\">Caption</th>"
            "<th width=\"16%\">Old value</th><th width=\"16%\">New value</th>"
            "<th width=\"12%\">Result</th></tr>\n";
    for (const JournalEntry& e : journal_)
        html += cells("td", {escapedUtf8(e.time), escapedUtf8(e.id), escapedUtf8(e.caption),
                             escapedUtf8(e.oldValue), escapedUtf8(e.newValue), escapedUtf8(e.result)});
    return html + "</table>\n";
}
