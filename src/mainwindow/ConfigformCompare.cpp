// The main window's compare view: the pages against the device as last read (connected) or against a
// configuration file (offline).

#include "mainwindow/Configform.h"

#include "engine/SessionCopy.h"
#include "gui/Latin1.h"
#include "mainwindow/CompareView.h"
#include "pages/Tabviewclass.h"

#include <QFileInfo>
#include <QPushButton>
#include <QTabWidget>

// Compares the pages with a copy of the session. Connected (serial above 0), the copy takes the
// device values as last read; offline (serial 0), the copy loads a chosen configuration file. It
// returns without a word when there is no session (serial -1) or no parameters.
void TEConfigForm::btnCompareClick() {
    const int serial = session_.device.serialNumber();
    if (serial == -1 || session_.parameters.empty())
        return;
    // Runs before the copy is taken, so the copy starts from the labelled session.
    session_.ApplyLabels();
    SessionCopy other(session_);
    // Ids the file lacks or holds invalid values for, passed to the view; it stays empty on the
    // device side.
    std::vector<std::string> lacking;
    QString otherName = "Device";
    // The title names what is compared, as the window's own title names the device.
    QString title = "Compare - " + latin1Text(session_.device.modelCode()) + " " +
                    (serial > 0 ? latin1Text(session_.device.serialNumberText()) + " with the device as last read"
                                : QString("(offline)"));
    if (serial > 0) {
        // Without device values read in this connection there is nothing to compare with, so the
        // user is told how to get them.
        if (!session_.KnowsDeviceValues()) {
            ask("The device's values were not read in this connection: \"Read device\" reads them.", "Compare",
                MessageBoxes::Ok, MessageBoxes::Information);
            return;
        }
        other.session().TakeDeviceValues();
    } else {
        const QString file = MessageBoxes::instance().openFile(
            {"Compare with a configuration file", "Configuration (*.kxc);;All files (*)", "kxc", "*.kxc", lastFolder_});
        if (file.isEmpty())
            return;
        lastFolder_ = QFileInfo(file).absolutePath();
        std::string message;
        if (!other.session().LoadConfiguration(file.toStdString(), false, true, message)) {
            ask(latin1Text(message), "Compare", MessageBoxes::Ok, MessageBoxes::Error);
            return;
        }
        lacking = other.session().MissingValues();
        // Invalid values join the missing ones by id only; their texts are dropped.
        for (const auto& [id, text] : other.session().InvalidValues())
            lacking.push_back(id);
        other.session().MirrorKFactorSettings();
        other.session().ApplyLabels();
        otherName = "File";
        title += " with " + QFileInfo(file).fileName();
    }
    // The callback lets the view send the user back to a page and control of this window through
    // openPageAt.
    TCompareView view(this, session_, other.session(), otherName, lacking,
                      [this](int32_t page, const QString& id) { openPageAt(page, id); });
    view.setWindowTitle(title);
    view.exec();
}

// Makes the page's tab current and focuses the control named by id. It does nothing for an unknown
// page, and it still shows the page when no control has that id.
void TEConfigForm::openPageAt(int32_t page, const QString& id) {
    TabView* view = viewOfPage(page);
    if (!view)
        return;
    pcMainPageControl->setCurrentWidget(view);
    if (QWidget* control = view->controlOf(latin1Bytes(id)))
        control->setFocus(Qt::OtherFocusReason);
}
