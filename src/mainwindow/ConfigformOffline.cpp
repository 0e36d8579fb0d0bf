// The main window's offline configuration (series, model, revision, options, entering and leaving)
// and the configuration-file buttons.

#include "mainwindow/Configform.h"
#include "mainwindow/TableExport.h"

#include "engine/OptionRules.h"
#include "gui/Latin1.h"
#include "mainwindow/Saveform.h"
#include "pages/Tabviewclass.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QRadioButton>

namespace {

// The separator a file gets by the save dialog's extension.
std::string separatorOf(const QString& suffix) {
    // For example, "csv" gives ";", "txt" gives a tab, and any other suffix, "kxc" included, gives
    // "=".
    if (suffix == "txt")
        return "\t";
    if (suffix == "csv")
        return ";";
    return "=";
}

} // namespace

void TEConfigForm::rgProdSeriesClick(int item) {
    // Item 0 filters nothing, 1 keeps K and 2 keeps N. An item out of range keeps the old filter,
    // but the box is still refilled.
    const char* const filters[] = {"", "K", "N"};
    if (item >= 0 && item < 3)
        seriesFilter_ = filters[item];
    fillModelBox();
}

// Changing the model lists its versions, selects the first and writes both into the device, then
// re-offers the options for the new pair.
void TEConfigForm::ModelBoxChange() {
    const QString model = ModelBox->currentText();
    versionList_ = versionsOfModel(model);
    ddFirmwareVersion->clear();
    ddFirmwareVersion->addItems(versionList_);
    ddFirmwareVersion->setCurrentIndex(0);
    session_.device.setModelCode(latin1Bytes(model));
    session_.device.setFirmwareVersionText(latin1Bytes(ddFirmwareVersion->currentText()));
    offerModelOptions();
}

void TEConfigForm::ddFirmwareVersionChange() {
    session_.device.setFirmwareVersionText(latin1Bytes(ddFirmwareVersion->currentText()));
    offerModelOptions();
}

// Only the options the chosen model's definitions make a difference for are offered; one ticked that
// this model does not use stays ticked for another model but is left out of the model code, so no
// default configuration is named after it.
void TEConfigForm::offerModelOptions() {
    modelOptions_ = DataController::OptionsOfModel(latin1Bytes(ModelBox->currentText()),
                                                   latin1Bytes(ddFirmwareVersion->currentText()));
    updateControls();
}

QCheckBox* TEConfigForm::optionBox(const std::string& code) const {
    for (QCheckBox* box : optionBoxes())
        if (latin1Bytes(box->text()) == code)
            return box;
    return nullptr;
}

bool TEConfigForm::offered(const QCheckBox* box) const {
    // A box is offered when no model is chosen, when the model lists no options, or when it lists
    // this box's text.
    return ModelBox->currentIndex() < 0 || modelOptions_.empty() || modelOptions_.count(latin1Bytes(box->text()));
}

void TEConfigForm::optionClick(QCheckBox* box) {
    // Ticking a box unticks the box OptionRules says it excludes; unticking never ticks another
    // back.
    if (box->isChecked())
        if (QCheckBox* other = optionBox(OptionRules::ExcludedBy(latin1Bytes(box->text()))))
            other->setChecked(false);
    // ZL alone is written into the device's options as it is clicked; the other boxes count only
    // when offline configuration starts.
    if (box == cbOptionZL) {
        if (box->isChecked()) {
            session_.device.setOptions("-ZL");
        } else {
            session_.device.setOptions("");
            session_.device.clearOption("ZL");
        }
    }
}

void TEConfigForm::btnOfflineConfigurationClick() {
    // Serial 0 is an offline session, so the button leaves it. All offline widgets are cleared,
    // and markKept leaves no unsaved flag behind.
    if (session_.device.serialNumber() == 0) {
        if (!mayDropChanges("Leaving offline configuration drops the changes.",
                            "Leave offline configuration"))
            return;
        destroyPages();
        session_.ReleaseParameters();
        setSessionState(0);
        ModelBox->setCurrentIndex(-1);
        ddFirmwareVersion->clear();
        for (QCheckBox* box : optionBoxes())
            box->setChecked(false);
        freshSession();
        setSessionState(0);
        markKept();
        configFromCommandLine_ = false;
        updateControls();
        return;
    }
    if (ModelBox->currentIndex() < 0) {
        ask("You have not selected a device for offline configuration.", "Please select device",
            MessageBoxes::Ok, MessageBoxes::NoIcon);
        return;
    }
    // Only boxes that are ticked and offered count. selectModel gets the model text with the
    // option text appended.
    std::set<std::string> chosen;
    for (QCheckBox* box : optionBoxes())
        if (box->isChecked() && offered(box))
            chosen.insert(latin1Bytes(box->text()));
    const std::string options = OptionRules::OptionText(chosen);
    session_.device.setOptions(options);
    // When the model cannot be loaded, serial and state stay as they were, though the options are
    // already set.
    if (selectModel(1, latin1Bytes(ModelBox->currentText()) + options)) {
        setSessionState(1);
        session_.device.setSerialNumber(0);
    }
    updateControls();
}

void TEConfigForm::btnSaveDefaultConfigClick() {
    if (ask("Save current (offline) configuration as default configuration for this model?\r\nThis "
            "configuration will be loaded after (offline) model selection and restored when you press the "
            "\"Default Config.\" button.",
            "Default configuration", MessageBoxes::Yes | MessageBoxes::No,
            MessageBoxes::Question) == MessageBoxes::No)
        return;
    if (saveDefaultConfiguration()) {
        message("Saved new default configuration for this model.");
        markKept();
        updateStatus();
    } else {
        message("Unable to save default configuration for this model.");
    }
}

void TEConfigForm::btnLoadDefaultConfigClick() {
    // With no session (serial -1) there is nothing to load into.
    if (session_.device.serialNumber() == -1)
        return;
    if (ask("Load the default configuration for this model?\r\nYour current configuration will be lost.",
            "Default configuration", MessageBoxes::Yes | MessageBoxes::No,
            MessageBoxes::Question) == MessageBoxes::No)
        return;
    if (loadDefaultConfiguration()) {
        buildPages();
        markUnsaved();
        message("Loaded default configuration for this model.");
    } else {
        message("Unable to load default configuration for this model.");
    }
}

// The model's values as its definitions give them, whatever default configuration the user saved.
void TEConfigForm::btnFactoryConfigClick() {
    // Offline only. The question comes only with unsaved changes, and then any answer but Yes
    // cancels, unlike the default configuration, which stops only on No.
    if (session_.device.serialNumber() != 0)
        return;
    if (unsavedChanges_ &&
        ask("Load the factory configuration of this model?\r\nYour current configuration will be lost.",
            "Factory configuration", MessageBoxes::Yes | MessageBoxes::No,
            MessageBoxes::Question) != MessageBoxes::Yes)
        return;
    session_.LoadDefaults();
    buildPages();
    markUnsaved();
    message("Loaded the factory configuration of this model.");
}

void TEConfigForm::btnLoadConfigurationClick() {
    const QString file = MessageBoxes::instance().openFile(
        {"Load Unit Values from file...", "Configuration (*.kxc);;All files (*)", "kxc", "*.kxc", lastFolder_});
    if (file.isEmpty())
        return;
    lastFolder_ = QFileInfo(file).absolutePath();
    std::string messageText;
    const bool loaded =
        session_.LoadConfiguration(file.toStdString(), false, sessionState() != 0, messageText);
    if (loaded) {
        buildPages();
        markUnsaved();
    }
    // The loader's message is shown whether the load worked or not; the limit warning follows only
    // a good load.
    message(latin1Text(messageText));
    if (loaded)
        warnOfLimits();
}

void TEConfigForm::btnSaveConfigurationClick() {
    companyName_.clear();
    deviceLocation_.clear();
    // A dialog still open is closed before a new one is made. WA_DeleteOnClose lets Qt delete the
    // form when it closes.
    if (saveForm_)
        saveForm_->close();
    // The report is of a device: it is offered while one is connected.
    std::function<bool()> report;
    if (session_.device.serialNumber() > 0)
        report = [this] { return saveReport(); };
    saveForm_ = new TSaveExportForm(
        this, saveDialog_, companyName_, deviceLocation_, [this] { return SaveConfigButtonClick(); },
        [this] {
            // The session may have gone since the dialog opened.
            if (session_.device.serialNumber() == -1 || session_.parameters.empty())
                return true;
            return TableExport::run(session_, lastFolder_);
        },
        report);
    saveForm_->setAttribute(Qt::WA_DeleteOnClose);
    saveForm_->show();
}

// Returns false only when the file dialog is cancelled. With no session, a good save or a failed
// one, it returns true.
bool TEConfigForm::SaveConfigButtonClick() {
    Device& d = session_.device;
    // The session may have gone since the dialog opened: there is nothing to save.
    if (d.serialNumber() == -1 || session_.parameters.empty())
        return true;
    // A connected device names the file after its serial, as "s-n" followed by the serial text.
    // Offline, the dialog keeps its last name.
    if (d.serialNumber() != 0)
        saveDialog_.fileName = "s-n" + latin1Text(d.serialNumberText());
    // Chosen from the dialog's default suffix before it opens, so a "csv" default writes ";"
    // separators.
    const std::string separator = separatorOf(saveDialog_.defaultSuffix);
    d.setCompanyName(latin1Bytes(companyName_));
    d.setDeviceLocation(latin1Bytes(deviceLocation_));
    saveDialog_.folder = lastFolder_;
    const QString file = MessageBoxes::instance().saveFile(saveDialog_);
    if (file.isEmpty())
        return false;
    lastFolder_ = QFileInfo(file).absolutePath();
    if (session_.SaveConfiguration(file.toStdString(), separator)) {
        message("Saved configuration.");
        markKept();
        updateStatus();
    } else {
        message("Unable to save configuration.");
    }
    return true;
}
