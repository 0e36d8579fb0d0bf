#pragma once

#include "engine/LogReadout.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class RegisterReaderPanel;
class TModbus;

// "Tessaline - Logdata": reads the data logs of the connected device. The user picks a list by name,
// "Read data" reads it record by record into the readout text, and "&Save log data" saves that text
// as a semicolon-separated file; "Save as &table" saves the records as a table for spreadsheets (UTF-8,
// RFC 4180, a header row). While the window is open every transaction is a single attempt: the
// readout counts and repeats failures itself. Transactions let events through, so the window repaints
// and "Cancel" and the close box act while a readout runs.
//
// The main window opens it for an identified device and keeps itself disabled meanwhile:
//
//   TLogdataForm logdata(&modbus, this);
//   logdata.exec();
//
// Showing it reads the device's list names; closing it (which may ask to save) gives the component
// back the tries it had. The register reader panel lies beside the log panel, outside the window's
// width, and is disabled.
class TLogdataForm : public QDialog, private LogReadout::Observer {
    Q_OBJECT
public:
    // The component must outlive the window.
    explicit TLogdataForm(TModbus* modbus, QWidget* parent = nullptr);
    ~TLogdataForm() override;

    static constexpr const char* kNoSelection = "<< select >>";
    static constexpr int kLogPanelWidth = 640;
    static constexpr int kRegisterPanelWidth = 360;

    // ---- Handlers ----
    void btnReadDataClick();
    void btnSaveClick();
    void btnSaveTableClick();
    void btnSpeedClick();

    QComboBox* cbLogLists() const { return cbLogLists_; }
    QPushButton* btnReadData() const { return btnReadData_; }
    QPushButton* btnSave() const { return btnSave_; }
    QPushButton* btnSaveTable() const { return btnSaveTable_; }
    QToolButton* btnSpeed() const { return btnSpeed_; }
    QLabel* lblHeader() const { return lblHeader_; }
    QPlainTextEdit* memReadout() const { return memReadout_; }
    QProgressBar* progress() const { return progress_; }
    QWidget* logPanel() const { return logPanel_; }
    RegisterReaderPanel* registerPanel() const { return registerPanel_; }
    const LogReadout& readout() const { return readout_; }
    bool notSaved() const { return notSaved_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Escape closes the window the way the close box does.
    void reject() override;

private:
    void FormShow();
    void readListNames();
    void runReadout();
    bool FormCloseQuery();
    void FormClose();
    // Asks whether to save the readout first; false when the user wanted it saved and the file could
    // not be written, so that the window stays with the readout.
    bool askToSave();
    // Runs the save dialog and writes the readout in that format to the file chosen; false when that
    // write failed (the user has been told why), true when it succeeded or the dialog was cancelled.
    bool saveReadout(LogReadout::Format format = LogReadout::Format::AsTheDevice);

    // LogReadout::Observer
    void textCleared() override;
    void lineAdded(const std::string& line) override;
    void headerRead(const std::string& line) override;
    void recordsRead(int records, int recordCount) override;
    void registerRead(int reg, int length, const RegisterReading& reading) override;

    TModbus* modbus_;
    LogReadout readout_;
    QWidget* logPanel_;
    QComboBox* cbLogLists_;
    QPushButton* btnReadData_;
    QPushButton* btnSave_;
    QPushButton* btnSaveTable_;
    QToolButton* btnSpeed_;
    QLabel* lblHeader_;
    QProgressBar* progress_;
    QPlainTextEdit* memReadout_;
    RegisterReaderPanel* registerPanel_;
    QString saveFileName_ = "*.csv";
    int shownTries_ = 0;
    bool shown_ = false;
    bool busy_ = false;         // list names or a readout on their way
    bool closePending_ = false; // closed while busy: the window goes once the readout has stopped
    bool notSaved_ = false;
};
