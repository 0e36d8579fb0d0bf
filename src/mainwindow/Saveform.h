#pragma once

#include "gui/MessageBoxes.h"

#include <QDialog>

#include <functional>

class QLineEdit;
class QRadioButton;

// "Save or export configuration": the user chooses a configuration file or an export before the file
// dialog opens; for an export also a company name and a device location. The form prepares the main
// window's save dialog and its two texts, runs the main window's save routine and closes, unless the
// routine says the user cancelled its file dialog: then the form stays for another choice. It is modal
// to its owner, so the session it saves cannot go while it is open.
class TSaveExportForm : public QDialog {
    Q_OBJECT
public:
    // saveDialog, company and location belong to the main window and outlive the form.
    // tableRoutine saves the table for spreadsheets ("Export table for spreadsheets"), reportRoutine
    // the commissioning report as a web page or a PDF ("Commissioning report"); each returns as
    // saveRoutine does, and its choice is offered only when it is given.
    TSaveExportForm(QWidget* owner, MessageBoxes::FileDialog& saveDialog, QString& company, QString& location,
                    std::function<bool()> saveRoutine, std::function<bool()> tableRoutine = {},
                    std::function<bool()> reportRoutine = {});

    QRadioButton* rbSaveKXC = nullptr;
    QRadioButton* rbExportCSV = nullptr;
    QRadioButton* rbExportTXT = nullptr;
    QRadioButton* rbExportPrint = nullptr;
    QRadioButton* rbExportTable = nullptr;
    QRadioButton* rbExportReport = nullptr;
    QLineEdit* tfCompany = nullptr;
    QLineEdit* tfLocation = nullptr;
    QPushButton* btnSave = nullptr;

    void choiceClick();
    void btnSaveClick();
    // Prepares the file dialog for a configuration file (".kxc"), as the form's first choice does.
    static void prepareConfigurationDialog(MessageBoxes::FileDialog& saveDialog);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The routine of the choice that saves by itself (the table, the report); none for the choices that
    // go through the main window's save routine.
    const std::function<bool()>* routineOfItsOwn() const;

    MessageBoxes::FileDialog& saveDialog_;
    QString& company_;
    QString& location_;
    // True when done (saved or failed and said so), false when the file dialog was cancelled.
    std::function<bool()> saveRoutine_;
    std::function<bool()> tableRoutine_;
    std::function<bool()> reportRoutine_;
};
