/*
 * Shows the save-or-export choices, and, for exports, two text fields whose values go back to the
 * main window. On "Save configuration", a choice that has its own routine (the table or the
 * report) runs that routine. Any other choice first rewrites the window's shared file dialog for
 * .kxc, .txt or .csv, copies the texts for exports, and then runs the save routine. Each routine
 * returns false when its file dialog was cancelled; the form then stays open, and otherwise it
 * closes.
 */
#include "mainwindow/Saveform.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

QLabel* underlined(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setUnderline(true);
    label->setFont(font);
    return label;
}

// Pairs a default suffix with its file dialog filter, so that one prepare call sets both together.
struct SaveChoice {
    const char* suffix;
    const char* filter;
};
constexpr SaveChoice Kxc{"kxc", "Vorniquel Configuration (*.kxc);;Any file (*)"};
constexpr SaveChoice Txt{"txt", "Text files (*.txt);;Any file (*)"};
constexpr SaveChoice Csv{"csv", "Comma separated (*.csv);;Any file (*)"};

// Overwrites the title, suffix, file name pattern (for example "*.csv") and filter of the main
// window's dialog; the fields it does not set keep their earlier values.
void prepare(MessageBoxes::FileDialog& saveDialog, const SaveChoice& choice) {
    saveDialog.title = "Save Unit Values to file...";
    saveDialog.defaultSuffix = choice.suffix;
    saveDialog.fileName = QString("*.") + choice.suffix;
    saveDialog.filter = choice.filter;
}

} // namespace

TSaveExportForm::TSaveExportForm(QWidget* owner, MessageBoxes::FileDialog& saveDialog, QString& company,
                                 QString& location, std::function<bool()> saveRoutine,
                                 std::function<bool()> tableRoutine, std::function<bool()> reportRoutine)
    : QDialog(owner), saveDialog_(saveDialog), company_(company), location_(location),
      saveRoutine_(std::move(saveRoutine)), tableRoutine_(std::move(tableRoutine)),
      reportRoutine_(std::move(reportRoutine)) {
    setWindowTitle("Save or export configuration");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowModality(Qt::WindowModal);
    auto* outer = new QVBoxLayout(this);
    auto* group = new QGroupBox(" Save configuration ", this);
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(underlined("Save configuration:", group));
    rbSaveKXC = new QRadioButton("Save to .kxc", group);
    rbSaveKXC->setChecked(true);
    layout->addWidget(rbSaveKXC);
    layout->addWidget(underlined("Export configuration:", group));
    rbExportCSV = new QRadioButton("Export to .csv", group);
    rbExportTXT = new QRadioButton("Export to .txt", group);
    rbExportPrint = new QRadioButton("Print", group);
    // Print is listed but disabled, so the user cannot choose it.
    rbExportPrint->setEnabled(false);
    // Beside the two exports: one table in UTF-8 that spreadsheets read as they are.
    rbExportTable = new QRadioButton("Export table for spreadsheets (.csv, UTF-8)", group);
    // An empty std::function converts to false, so the choice is shown only when the caller passed
    // a routine.
    rbExportTable->setVisible(bool(tableRoutine_));
    // The device's values as its pages show them, on one page to keep or print: its file dialog offers
    // the web page and a PDF of it.
    rbExportReport = new QRadioButton("Commissioning report (.html or .pdf)", group);
    rbExportReport->setVisible(bool(reportRoutine_));
    for (QRadioButton* button : {rbExportCSV, rbExportTXT, rbExportPrint, rbExportTable, rbExportReport})
        layout->addWidget(button);
    auto* fields = new QFormLayout;
    tfCompany = new QLineEdit(group);
    tfLocation = new QLineEdit(group);
    fields->addRow("Company name", tfCompany);
    fields->addRow("Device location", tfLocation);
    tfCompany->setAccessibleName("Company name");
    tfLocation->setAccessibleName("Device location");
    layout->addLayout(fields);
    outer->addWidget(group);
    btnSave = new QPushButton("Save configuration", this);
    outer->addWidget(btnSave);
    outer->setSizeConstraint(QLayout::SetFixedSize);

    // toggled fires both for the button turned off and for the one turned on, so choiceClick runs
    // on every change of choice.
    for (QRadioButton* button :
         {rbSaveKXC, rbExportCSV, rbExportTXT, rbExportTable, rbExportReport, rbExportPrint})
        connect(button, &QRadioButton::toggled, this, &TSaveExportForm::choiceClick);
    connect(btnSave, &QPushButton::clicked, this, &TSaveExportForm::btnSaveClick);
    // Runs once at construction so the fields start disabled to match the checked .kxc choice.
    choiceClick();
}

void TSaveExportForm::showEvent(QShowEvent* event) {
    if (QWidget* owner = parentWidget())
        move(owner->frameGeometry().center() - rect().center());
    QDialog::showEvent(event);
}

// The company name and the device location go into the .csv and .txt exports only.
void TSaveExportForm::choiceClick() {
    // Only CSV, TXT and Print count as exporting here: the table and the report save by themselves
    // and never read these texts.
    const bool exporting = !rbSaveKXC->isChecked() && !routineOfItsOwn();
    tfCompany->setEnabled(exporting);
    tfLocation->setEnabled(exporting);
}

void TSaveExportForm::prepareConfigurationDialog(MessageBoxes::FileDialog& saveDialog) {
    prepare(saveDialog, Kxc);
}

const std::function<bool()>* TSaveExportForm::routineOfItsOwn() const {
    if (rbExportTable->isChecked())
        return &tableRoutine_;
    if (rbExportReport->isChecked())
        return &reportRoutine_;
    return nullptr;
}

void TSaveExportForm::btnSaveClick() {
    if (const std::function<bool()>* routine = routineOfItsOwn()) {
        // A false result means its file dialog was cancelled, so the form stays open for another
        // choice; an empty routine is treated as done.
        if (*routine && !(*routine)())
            return;
        close();
        return;
    }
    // TXT gives Txt and CSV gives Csv; anything else falls through to Kxc.
    prepare(saveDialog_, rbExportTXT->isChecked() ? Txt : rbExportCSV->isChecked() ? Csv : Kxc);
    // The texts are copied only for exports, so a .kxc save leaves the window's company and
    // location as they were.
    if (!rbSaveKXC->isChecked()) {
        company_ = tfCompany->text();
        location_ = tfLocation->text();
    }
    // Follows the same contract as the own routines: false keeps the form open, true or an empty
    // routine closes it.
    if (saveRoutine_ && !saveRoutine_())
        return;
    close();
}
