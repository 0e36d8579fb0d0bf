// The views of the HOME sheet. Compare: the pages against the device as last read, or offline against
// a configuration file; a double-click opens the page at the value's control. The journal of the
// connected device, and its commissioning report as HTML and PDF, from its button and from the
// save-or-export dialog.

#include "PageFixture.h"
#include "WindowFixture.h"

#include "mainwindow/CompareView.h"
#include "mainwindow/JournalView.h"
#include "mainwindow/ReportExport.h"
#include "mainwindow/Saveform.h"
#include "pages/Tabviewclass.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>

#include <fstream>

namespace {

// The COM port number the simulated device is linked as; both startLinkedDevice and linkPort take
// it, so the window finds the device on that port.
constexpr int Com = 44;
// Simulator arguments: option letters and serial 1234, which the title and the report heading show
// zero-padded as 0001234.
const std::vector<std::string> DeviceIdentity = {"--options", "-EG-TP-ZL", "--serial", "1234"};

// Every value row of the open view as "page | caption | other | pages | id".
QStringList rowsOf(const TCompareView& view) {
    QStringList rows;
    // Top-level items are pages and their children are the differing values, so a page without
    // children adds no row and a view with no differences gives an empty list.
    for (int i = 0; i < view.twDifferences->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* page = view.twDifferences->topLevelItem(i);
        for (int j = 0; j < page->childCount(); ++j) {
            const QTreeWidgetItem* row = page->child(j);
            // The page caption comes from column 0 of the parent; columns 0 to 3 of the child are
            // caption, the other side's value, the pages' value and the id.
            rows.append(page->text(0) + " | " + row->text(0) + " | " + row->text(1) + " | " + row->text(2) +
                        " | " + row->text(3));
        }
    }
    return rows;
}

// Runs `inView` on the view once it is open (it is modal).
template <typename View> void whenOpen(std::function<void(View&)> inView) {
    // The view is modal, so the click that opens it blocks in its event loop and this timer fires
    // inside that loop; until the active modal widget is a View it re-arms every 20 ms, with no
    // limit, so a view that never opens keeps it polling.
    QTimer::singleShot(20, [inView] {
        auto* view = qobject_cast<View*>(QApplication::activeModalWidget());
        if (!view) {
            whenOpen(inView);
            return;
        }
        // inView runs once and must close the view, by reject or the double-click, or the click
        // that opened it never returns.
        inView(*view);
    });
}

std::string fileText(const std::filesystem::path& file) {
    // Binary mode hands back the bytes as written, so the %PDF- prefix and the size check see the
    // file unchanged; a missing file gives an empty string.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The report's title as Python's HTML parser reads it (tests/cli/read_report.py, which fails on a tag
// left open or closed out of order); empty when it does not read.
QString parsedTitle(const std::filesystem::path& file) {
    QProcess python;
    python.start("/usr/bin/python3",
                 {TESSALINE_SOURCE_DIR "/tests/cli/read_report.py", QString::fromStdString(file.string())});
    // A timeout after 60 s, a failed start or a non-zero exit all give an empty title, which fails
    // the QCOMPARE, and the script's error output goes to the log.
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        qWarning() << python.readAllStandardError();
        return {};
    }
    // The script prints tab-separated lines; mid(6) drops the six characters of "title\t", so
    // "title\tX" gives "X".
    for (const QString& line : QString::fromUtf8(python.readAllStandardOutput()).split('\n'))
        if (line.startsWith("title\t"))
            return line.mid(6);
    return {};
}

} // namespace

class CompareViewTest : public QObject {
    Q_OBJECT
private slots:
    void connectedAgainstTheDeviceAsLastRead();
    void offlineAgainstAFile();
    void journalAndReportOfTheConnectedDevice();
};

void CompareViewTest::connectedAgainstTheDeviceAsLastRead() {
    WindowFixture fixture;
    auto device = startLinkedDevice(Com, DeviceIdentity);
    QVERIFY2(device->started(), device->error().c_str());
    auto w = fixture.open();
    w->show();
    QVERIFY(linkPort(*w, Com));
    // Compare has no other side before a device is connected, so it stays disabled.
    QVERIFY(!w->btnCompare->isEnabled());
    // Answers in order: Yes to reading the found device's configuration, Ok to the read's
    // confirmation.
    fixture.boxes.answers = {MessageBoxes::Yes, MessageBoxes::Ok};
    w->btnConnectDevice->click();
    QVERIFY(w->btnCompare->isEnabled());
    QCOMPARE(w->btnCompare->text(), QString("Compare"));

    TabView* kFactors = pageView(*w, 13);
    QVERIFY(kFactors);
    w->pcMainPageControl->setCurrentWidget(kFactors);
    // Typed and left on page 13, the edit changes the session but is not written, so the pages and
    // the device as last read differ in this one value.
    typeAndLeave(editOf(kFactors, "KFACTFLOWMTRA"), "100.500");
    // Back on HOME, so the later check that the double-click switched to page 13 proves something.
    w->pcMainPageControl->setCurrentIndex(0);

    QStringList rows;
    QString summary, title;
    bool closedByTheDoubleClick = false;
    // Armed before the click: the lambda runs inside the modal loop that btnCompare->click()
    // starts and stores into locals checked after that click returns.
    whenOpen<TCompareView>([&](TCompareView& view) {
        rows = rowsOf(view);
        summary = view.lblSummary->text();
        title = view.windowTitle();
        saveShot(&view, "compare-view");
        QTreeWidgetItem* row = view.twDifferences->topLevelItem(0)->child(0);
        const QPoint at = view.twDifferences->visualItemRect(row).center();
        QTest::mouseClick(view.twDifferences->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view.twDifferences->viewport(), Qt::LeftButton, {}, at);
        closedByTheDoubleClick = !view.isVisible();
        // A missed double-click leaves the modal view open; rejecting it lets click() return, so
        // the test fails on the flag instead of hanging.
        if (!closedByTheDoubleClick) {
            qWarning() << "double-click at" << at << "missed";
            view.reject();
        }
    });
    w->btnCompare->click();
    // The single row has the device's 98.250 in the other column and the page's 100.500 beside it.
    QCOMPARE(
        rows,
        QStringList{"Flowmeter | K-factor flowmeter A | 98.250 pulses/L | 100.500 pulses/L | KFACTFLOWMTRA"});
    QVERIFY(closedByTheDoubleClick);
    QCOMPARE(summary, QString("1 value differs from the device. Double-click it to open its page."));
    QCOMPARE(title, QString("Compare - K115FC 0001234 with the device as last read"));
    QCOMPARE(w->pcMainPageControl->currentWidget(), static_cast<QWidget*>(pageView(*w, 13)));
    QCOMPARE(w->focusWidget(), static_cast<QWidget*>(editOf(pageView(*w, 13), "KFACTFLOWMTRA")));
    // Key 1124 still holds 98250, the 98.250 scaled by 1000 as the later write of 100500 shows:
    // comparing never writes to the device.
    QCOMPARE(device->dump()["1124"], std::string("98250"));
}

void CompareViewTest::offlineAgainstAFile() {
    WindowFixture fixture;
    TempDir files;
    auto w = fixture.open();
    w->show();
    enterOffline(*w, "K115FC", {"EG", "ZL", "ZP"}, "030701");
    // Offline, with no device, Compare is still enabled because a configuration file supplies the
    // other side.
    QVERIFY(w->btnCompare->isEnabled());
    const auto file = files.path() / "plant.kxc";
    // Saved before the two changes below, so exactly those values differ from the file.
    QVERIFY(w->session().SaveConfiguration(file.string(), "="));
    // Changed on the pages only; in the row below the file keeps "1 hour" and the pages show "24
    // hours".
    w->session().parametersById.at("LOGINTERVAL")->setIntValue(10);
    // A device text in Latin-1, with what markup would take for its own.
    w->session().parametersById.at("PRTHEADER1")->setTextValue("Heiz\xf6l <b>");

    QStringList rows;
    whenOpen<TCompareView>([&](TCompareView& view) {
        rows = rowsOf(view);
        QCOMPARE(view.twDifferences->headerItem()->text(1), QString("File"));
        QCOMPARE(view.windowTitle(), QString("Compare - K115FC-EG-ZL-ZP (offline) with plant.kxc"));
        // Each value column leaves room beside its widest text.
        const QFontMetrics metrics(view.twDifferences->font());
        // The caption column must be wider than the indentation plus the widest caption plus one
        // "M" of margin, so the text is not cut off.
        QVERIFY(view.twDifferences->columnWidth(TCompareView::CaptionColumn) >
                view.twDifferences->indentation() + metrics.horizontalAdvance("Ticket header line 1") +
                    metrics.horizontalAdvance("M"));
        saveShot(&view, "compare-view-file");
        view.reject();
    });
    // The scripted file dialog returns this one path; with the list then empty, the second file
    // dialog is cancelled.
    fixture.boxes.files = {QString::fromStdString(file.string())};
    w->btnCompare->click();
    QCOMPARE(fixture.boxes.fileDialogs.size(), 1);
    QCOMPARE(rows.size(), 2);
    QVERIFY2(rows[0].endsWith(" | Log interval | 1 hour | 24 hours | LOGINTERVAL"), qPrintable(rows[0]));
    // The Latin-1 byte 0xF6 comes back as its two UTF-8 bytes and "<b>" stays literal text, so the
    // view neither misreads the encoding nor renders markup.
    QCOMPARE(rows[1], QString::fromUtf8("Ticket | Ticket header line 1 |    VORNIQUEL | Heiz\xc3\xb6l <b> | PRTHEADER1"));

    // Cancelling the file dialog opens nothing.
    w->btnCompare->click();
    // The second file dialog was shown; whenOpen is not armed again, so a view opening here would
    // block the test.
    QCOMPARE(fixture.boxes.fileDialogs.size(), 2);
}

void CompareViewTest::journalAndReportOfTheConnectedDevice() {
    WindowFixture fixture;
    TempDir files;
    auto device = startLinkedDevice(Com, DeviceIdentity);
    QVERIFY2(device->started(), device->error().c_str());
    auto w = fixture.open();
    w->show();
    QVERIFY(linkPort(*w, Com));
    fixture.boxes.answers = {MessageBoxes::Yes, MessageBoxes::Ok};
    w->btnConnectDevice->click();
    QVERIFY(w->btnReport->isEnabled() && w->btnJournal->isEnabled());
    TabView* kFactors = pageView(*w, 13);
    w->pcMainPageControl->setCurrentWidget(kFactors);
    typeAndLeave(editOf(kFactors, "KFACTFLOWMTRA"), "100.500");
    // Ok to the write question that lists the change, Ok to the write's confirmation.
    fixture.boxes.answers = {MessageBoxes::Ok, MessageBoxes::Ok};
    w->btnWriteToDevice->click();
    QCOMPARE(device->dump()["1124"], std::string("100500"));

    QStringList kFactorRows;
    whenOpen<TJournalView>([&](TJournalView& view) {
        // Only rows whose column 1 is the K-factor's id are kept, from columns 3, 4 and 5 (old,
        // new, outcome), so other journal entries do not disturb the comparison.
        for (int row = 0; row < view.twJournal->rowCount(); ++row)
            if (view.twJournal->item(row, 1)->text() == "KFACTFLOWMTRA")
                kFactorRows.append(view.twJournal->item(row, 3)->text() + " -> " +
                                   view.twJournal->item(row, 4)->text() + " " +
                                   view.twJournal->item(row, 5)->text());
        view.reject();
    });
    w->btnJournal->click();
    QCOMPARE(kFactorRows, QStringList{"98.250 pulses/L -> 100.500 pulses/L written"});

    for (const char* name : {"report.html", "report.pdf"}) {
        const auto file = files.path() / name;
        // Cleared each round so texts() holds only this export's boxes; the file list gets this
        // round's path.
        fixture.boxes.shown.clear();
        fixture.boxes.files = {QString::fromStdString(file.string())};
        w->btnReport->click();
        QCOMPARE(fixture.boxes.texts(), QStringList{"Saved the report."});
        const std::string text = fileText(file);
        // The format follows the extension: a PDF must start with its header, the HTML must hold
        // the heading with model and padded serial.
        if (file.extension() == ".pdf")
            QVERIFY(text.rfind("%PDF-", 0) == 0);
        else
            QVERIFY(text.find("<h1>Commissioning report K115FC 0001234</h1>") != std::string::npos);
    }

    // The same report from "Save Config."'s dialog, which offers it only while a device is connected.
    for (const char* name : {"dialog.html", "dialog.pdf"}) {
        const auto file = files.path() / name;
        fixture.boxes.shown.clear();
        fixture.boxes.files = {QString::fromStdString(file.string())};
        w->btnSaveConfiguration->click();
        // QPointer turns null if the form deletes itself after saving, which the check after the
        // save allows for.
        QPointer<TSaveExportForm> form = w->saveForm();
        QVERIFY(form && form->isVisible());
        QVERIFY(form->rbExportReport->isVisible());
        QCOMPARE(form->rbExportReport->text(), QString("Commissioning report (.html or .pdf)"));
        QTest::mouseClick(form->rbExportReport, Qt::LeftButton);
        QVERIFY(form->rbExportReport->isChecked());
        QVERIFY(!form->tfCompany->isEnabled());
        saveShot(form, "save-dialog-report");
        QTest::mouseClick(form->btnSave, Qt::LeftButton);
        // The save went through the file dialog with the report's filter, not the configuration's.
        QCOMPARE(fixture.boxes.fileDialogs.last().filter, QString(ReportExport::Filter));
        QCOMPARE(fixture.boxes.texts(), QStringList{"Saved the report."});
        QVERIFY(!form || !form->isVisible());
        const std::string text = fileText(file);
        if (file.extension() == ".pdf") {
            QVERIFY(text.rfind("%PDF-", 0) == 0);
            // A PDF of more than 20000 bytes: a bare header is not enough.
            QVERIFY2(text.size() > 20000, std::to_string(text.size()).c_str());
        } else if (std::filesystem::exists("/usr/bin/python3")) {
            QCOMPARE(parsedTitle(file), QString("Commissioning report K115FC 0001234"));
        }
    }
}

QTEST_MAIN(CompareViewTest)
#include "CompareViewTest.moc"
