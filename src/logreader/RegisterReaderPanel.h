#pragma once

#include <QWidget>

class BusInterface;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
struct RegisterReading;

// The register reader: reads a run of holding registers at the bus's slave address and shows the
// value in decimal and hexadecimal, the data as text and byte-swapped text, and a byte dump. The log
// window keeps it beside its log panel, out of sight and disabled, and shows in it each read the
// readout makes.
class RegisterReaderPanel : public QWidget {
    Q_OBJECT
public:
    // The bus must outlive the panel.
    explicit RegisterReaderPanel(BusInterface& bus, QWidget* parent = nullptr);

    // "Recieve": one read of the fields' register and length; false when it failed or was refused
    // (a refusal shows its message).
    bool ReadRegisters();
    // Shows a read made elsewhere, with its register and length in the fields.
    void showReading(int reg, int length, const RegisterReading& reading);

    QLineEdit* edSlaveAddress() const { return edSlaveAddress_; }
    QLineEdit* edRegister() const { return edRegister_; }
    QLineEdit* edLength() const { return edLength_; }
    QPushButton* btnRecieve() const { return btnRecieve_; }
    QPushButton* btnFaultBurst() const { return btnFaultBurst_; }
    QLineEdit* edValueDec() const { return edValueDec_; }
    QLineEdit* edValueHex() const { return edValueHex_; }
    QLineEdit* edText() const { return edText_; }
    QLineEdit* edTextSwapped() const { return edTextSwapped_; }
    QPlainTextEdit* memTextOutput() const { return memTextOutput_; }
    QPlainTextEdit* memCommunication() const { return memCommunication_; }

    // The hidden "Fault burst": reads again while the reads succeed, at most this often.
    static constexpr int kFaultBurstReads = 1000;
    void btnFaultBurstClick();

private:
    void showResult(const RegisterReading& reading);
    static QLineEdit* numberField(const QString& text, int digits, QWidget* parent);

    BusInterface& bus_;
    QLineEdit* edSlaveAddress_;
    QLineEdit* edRegister_;
    QLineEdit* edLength_;
    QPushButton* btnRecieve_;
    QPushButton* btnFaultBurst_;
    QLineEdit* edValueDec_;
    QLineEdit* edValueHex_;
    QLineEdit* edText_;
    QLineEdit* edTextSwapped_;
    QPlainTextEdit* memTextOutput_;
    QPlainTextEdit* memCommunication_;
};
