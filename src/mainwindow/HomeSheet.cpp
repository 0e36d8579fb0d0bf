/*
 * Builds the HOME sheet's widgets at fixed pixel positions and stores each pointer in the shared
 * controls struct, where the window later connects and enables them; no signal is connected here.
 * The constructor registers the sheet as tsHome, then adds the column of device buttons, then the
 * offline configuration group, and last fills the instruction text. That last step must come after
 * addDeviceButtons, because it writes into lblInstructions, which only exists once that method has
 * run.
 */
#include "mainwindow/HomeSheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <utility>

namespace {

// Shared by the push buttons and the two combo boxes, so that controls on one row have the same
// height.
constexpr int ButtonHeight = 26;

// The new button is parented, so Qt's parent ownership deletes it with the sheet; the caller keeps
// only a raw pointer.
QPushButton* button(const QString& caption, QWidget* parent, int left, int top, int width) {
    auto* b = new QPushButton(caption, parent);
    b->setGeometry(left, top, width, ButtonHeight);
    return b;
}

} // namespace

// The order is required: showInstructions dereferences controls_.lblInstructions, which stays null
// until addDeviceButtons creates it.
HomeSheet::HomeSheet(ConfigformControls& controls) : controls_(controls) {
    controls.tsHome = this;
    addDeviceButtons();
    addOfflineGroup();
    showInstructions();
}

void HomeSheet::addDeviceButtons() {
    ConfigformControls& c = controls_;
    c.lblInstructions = new QLabel(this);
    QLabel* lblInstructions = c.lblInstructions;
    lblInstructions->setGeometry(10, 8, 745, 196);
    lblInstructions->setWordWrap(true);
    lblInstructions->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    const int left = 10;
    const int width = 170;
    int top = 214;
    // The lambda captures top by reference, so each call places a button at the current top and
    // then moves down 36 px (a 26 px button plus a 10 px gap). For example, "Connect device" sits
    // at 214, "Port Setup" at 250 and "Journal", the eighth, at 214 + 7 × 36 = 466.
    auto next = [&](const char* caption) {
        QPushButton* b = button(caption, this, left, top, width);
        top += 36;
        return b;
    };
    c.btnConnectDevice = next("Connect device");
    c.btnModbusConfig = next("Port Setup");
    c.btnReadLogData = next("Read log data");
    c.btnRestartDevice = next("Restart device");
    c.btnFactoryReset = next("Factory defaults");
    c.btnCompare = next("Compare");
    c.btnReport = next("Report");
    c.btnJournal = next("Journal");
}

void HomeSheet::addOfflineGroup() {
    ConfigformControls& c = controls_;
    c.gbOfflineConfiguration = new QGroupBox(" Offline Configuration ", this);
    QGroupBox* gbOfflineConfiguration = c.gbOfflineConfiguration;
    gbOfflineConfiguration->setGeometry(196, 208, 560, 214);
    QWidget* group = gbOfflineConfiguration;

    c.rgProdSeries = new QGroupBox("Product Series", group);
    QGroupBox* rgProdSeries = c.rgProdSeries;
    rgProdSeries->setGeometry(12, 24, 130, 110);
    int top = 24;
    // Places the three radio buttons at 24, 50 and 76 px inside the 110 px box. They are appended
    // in this order, so index 0 is "All".
    for (const char* caption : {"All", "K Series", "N Series"}) {
        auto* item = new QRadioButton(caption, rgProdSeries);
        item->setGeometry(10, top, 110, 22);
        top += 26;
        c.rbProdSeries.append(item);
    }
    // Index 0 exists because the loop appended three buttons. Radio buttons that share a parent
    // are auto-exclusive, so checking "All" makes it the only starting choice.
    c.rbProdSeries[0]->setChecked(true);

    auto* modelLabel = new QLabel("Model", group);
    modelLabel->setGeometry(160, 24, 180, 18);
    c.ModelBox = new QComboBox(group);
    QComboBox* ModelBox = c.ModelBox;
    ModelBox->setGeometry(160, 44, 180, ButtonHeight);
    ModelBox->setAccessibleName("Model");
    modelLabel->setBuddy(ModelBox);
    auto* revisionLabel = new QLabel("Firmware revision", group);
    revisionLabel->setGeometry(360, 24, 180, 18);
    c.ddFirmwareVersion = new QComboBox(group);
    QComboBox* ddFirmwareVersion = c.ddFirmwareVersion;
    ddFirmwareVersion->setGeometry(360, 44, 180, ButtonHeight);
    ddFirmwareVersion->setAccessibleName("Firmware revision");
    ddFirmwareVersion->addItem("Any revision");
    // The revision list starts with the single entry "Any revision" and disabled; enabling it is
    // left to the window.
    ddFirmwareVersion->setEnabled(false);
    revisionLabel->setBuddy(ddFirmwareVersion);

    int left = 160;
    // Each pair holds the address of a ConfigformControls slot and a caption, so one loop creates
    // all seven check boxes and writes each pointer back into its slot.
    const std::pair<QCheckBox**, const char*> options[] = {
        {&c.cbOptionEG, "EG"}, {&c.cbOptionEL, "EL"}, {&c.cbOptionTA, "TA"}, {&c.cbOptionTP, "TP"},
        {&c.cbOptionZL, "ZL"}, {&c.cbOptionZP, "ZP"}, {&c.cbOptionZU, "ZU"}};
    for (const auto& [box, code] : options) {
        *box = new QCheckBox(code, group);
        (*box)->setEnabled(false);
        // ZP is still created, so its slot is never null, but it is hidden and skips both the
        // geometry and the advance. The visible boxes therefore stay packed: EG at 160, EL 224, TA
        // 288, TP 352, ZL 416 and ZU 480.
        if (*box == c.cbOptionZP) {
            (*box)->setVisible(false); // the ticket printer comes with the model, never chosen
            continue;
        }
        (*box)->setGeometry(left, 84, 60, 22);
        left += 64;
    }

    // The two group buttons share the row at 124, and "Save Default" sits below at 160, aligned
    // with the left one.
    c.btnOfflineConfiguration = button("Enter offline configuration", group, 160, 124, 230);
    c.btnFactoryConfig = button("Factory Config.", group, 400, 124, 140);
    c.btnSaveDefaultConfig = button("Save Default", group, 160, 160, 230);
}

void HomeSheet::showInstructions() {
    const QString text =
        QString("Please connect your device to the communications bus and click 'Connect Device' to identify "
                "the model, revision and serial number.") +
        "\r\nAfter correct identification, you have the possiblity to load and save a configuration on your "
        "PC and to up- and download settings to and from the device." +
        "\r\nClick 'Port Setup' to change e.g. communications port, speed, protocol and bus address." +
        "\r\n" +
        "\r\nBy selecting Offline Configuration, you are able to create a custom configuration which you can "
        "save to your PC. Once you have succesfully connected your device, you can load your custom "
        "configuration and download it to the unit." +
        "\r\nTo enter Offline Configuration, please select your model and (if applicable) firmware revision, "
        "and click 'Enter offline configuration'.";
    // The text is built with \r\n separators, which are turned into \n for QLabel; the doubled
    // separator becomes a blank line between the two paragraphs. Word wrap, set earlier, lets the
    // long sentences fit the 745 px label.
    controls_.lblInstructions->setText(QString(text).replace("\r\n", "\n"));
}
