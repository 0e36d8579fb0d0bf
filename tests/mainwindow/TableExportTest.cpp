// The table for spreadsheets from the save-or-export dialog.

#include "WindowFixture.h"

#include "mainwindow/TableExport.h"
#include "model/CsvTable.h"
#include "mainwindow/Saveform.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <fstream>

class TableExportTest : public QObject {
    Q_OBJECT
private slots:
    void theDialogSavesTheTableInUtf8();
};

void TableExportTest::theDialogSavesTheTableInUtf8() {
    WindowFixture fixture;
    TempDir files;
    auto w = fixture.open();
    w->show();
    enterOffline(*w, "K115FC", {"EG", "ZP"}, "030701");
    // The header gets a comma, double quotes and a single non-ASCII byte, so the export must quote
    // the field and turn that byte into the two-byte UTF-8 sequence the expected row holds further
    // down.
    w->session().parametersById.at("PRTHEADER1")->setTextValue("Heiz\xf6l, \"A\"");
    // Stored as the integer 100500 and shown on the page as 100.500; the export must keep both
    // forms.
    w->session().parametersById.at("KFACTFLOWMTRA")->setIntValue(100500);

    const auto table = files.path() / "plant.csv";
    // The scripted file dialog answers with this path, so the save needs no user.
    fixture.boxes.files = {QString::fromStdString(table.string())};
    w->btnSaveConfiguration->click();
    TSaveExportForm* form = w->saveForm();
    QVERIFY(form && form->isVisible());
    QVERIFY(form->rbExportTable->isVisible());
    // Offline there is no device to report on.
    QVERIFY(!form->rbExportReport->isVisible());
    QCOMPARE(form->rbExportTable->text(), QString("Export table for spreadsheets (.csv, UTF-8)"));
    saveShot(form, "save-dialog-table");
    form->rbExportTable->click();
    form->btnSave->click();
    // Exactly one file dialog was opened, with the table's filter and csv as its default suffix.
    QCOMPARE(fixture.boxes.fileDialogs.size(), 1);
    QCOMPARE(fixture.boxes.fileDialogs[0].filter, QString(TableExport::Filter));
    QCOMPARE(fixture.boxes.fileDialogs[0].defaultSuffix, QString("csv"));
    QCOMPARE(fixture.boxes.texts(), QStringList{"Saved the table."});

    std::ifstream in(table, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto rows = CsvTable::Parse(text);
    QVERIFY(rows.size() > 50);
    QCOMPARE(rows[0],
             (std::vector<std::string>{"page", "identifier", "caption", "value", "unit", "raw value"}));
    bool header = false, kFactor = false;
    for (const auto& row : rows) {
        // Each row is matched whole: the file's quoting must come back as one field with the
        // quotes inside it.
        header = header ||
                 row == std::vector<std::string>{
                            "Ticket", "PRTHEADER1",          "Ticket header line 1", "Heiz\xc3\xb6l, \"A\"",
                            "",       "Heiz\xc3\xb6l, \"A\""};
        kFactor = kFactor || (row.size() == 6 && row[1] == "KFACTFLOWMTRA" && row[3] == "100.500" &&
                              row[4] == "pulses/L" && row[5] == "100500");
    }
    QVERIFY(header);
    QVERIFY(kFactor);
    // Decoding as UTF-8 and encoding again gives back the same bytes only if the file is valid
    // UTF-8, because Qt replaces invalid bytes when it decodes.
    QVERIFY(QString::fromUtf8(text.data(), qsizetype(text.size())).toUtf8() ==
            QByteArray::fromStdString(text));
}

QTEST_MAIN(TableExportTest)
#include "TableExportTest.moc"
