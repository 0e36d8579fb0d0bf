/*
 * Builds the write confirmation: the fixed question, then a note that everything will be written,
 * a note that nothing changed, or the list of changes, which moves into details when it is longer
 * than ShortList.
 */
#include "mainwindow/WriteConfirmation.h"

#include "engine/Compare.h"
#include "engine/SessionCopy.h"
#include "gui/Latin1.h"

#include <QStringList>

const char* const WriteConfirmation::Question = "This will change the configuration in the device.\r\n";

namespace {

QString changeLine(const ValueDifference& d) {
    return latin1Text(d.caption) + ": " + latin1Text(d.oldText) + " " + QChar(0x2192) + " " +
           latin1Text(d.newText);
}

} // namespace

WriteConfirmation::WriteConfirmation(DataController& session) : text_(Question) {
    session.ApplyLabels();
    // Without device values from this connection there is nothing to compare against.
    if (!session.KnowsDeviceValues()) {
        text_ += "\r\nThe device's values were not read in this connection: every value on the pages, "
                 "defaults included, will be written.";
        return;
    }
    // Device values are taken into held's session, not the one the pages show, so the comparison
    // sets device values (old) against page values (new).
    SessionCopy held(session);
    held.session().TakeDeviceValues();
    const std::vector<ValueDifference> changes = Compare(held.session(), session).Differences();
    if (changes.empty()) {
        text_ += "\r\nNo value was changed: the pages hold what the device held when it was last read.";
        return;
    }
    QStringList lines;
    for (const ValueDifference& d : changes)
        lines.append(changeLine(d));
    // With 8 changes they appear in the text; with 9 the text gives only the count and the lines
    // go to details.
    if (changes.size() <= ShortList) {
        text_ += "\r\nThe write changes:\r\n" + lines.join("\r\n");
        return;
    }
    text_ += "\r\nThe write changes " + QString::number(changes.size()) + " values (see the details).";
    details_ = lines.join("\r\n");
}
