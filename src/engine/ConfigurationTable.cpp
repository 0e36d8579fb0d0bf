/*
 * Builds a spreadsheet table of the session's values as UTF-8 CSV rows and saves it by replacing
 * the file as a whole.
 */
#include "engine/ConfigurationTable.h"

#include "engine/Compare.h"
#include "engine/Datacontrollerclass.h"
#include "model/CsvTable.h"
#include "model/Stringhelperclass.h"
#include "platform/AtomicFile.h"

std::string ConfigurationTable::Text(DataController& session) {
    // Labels are applied first, so the shown value and unit columns match the current values.
    session.ApplyLabels();
    // Captions, names, values and units pass from Latin-1 to UTF-8; identifiers are written
    // unchanged.
    auto utf8 = [](const std::string& text) { return StringHelper::Utf8FromLatin1(text); };
    std::string text = CsvTable::Row({"page", "identifier", "caption", "value", "unit", "raw value"});
    // Rows follow the device's page order, then the session's parameter order within each page.
    for (const auto& [page, caption] : session.device.pageNames())
        for (const Parameter* p : session.ParametersOfPage(page))
            text += CsvTable::Row({utf8(caption), p->id(), utf8(p->name()),
                                   utf8(Compare::ShownValue(session, *p)), utf8(Compare::ShownUnit(*p)),
                                   utf8(Compare::RawText(*p))});
    return text;
}

bool ConfigurationTable::Save(DataController& session, const std::string& fileName, std::string* why) {
    return platform::writeFileAtomically(fileName, Text(session), why);
}
