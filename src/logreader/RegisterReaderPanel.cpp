/*
 * A panel that reads registers through a RegisterReader on the given bus and shows the result. A
 * "Recieve" click reads the register and length typed in the fields; showReading fills fields and
 * results from a read made elsewhere. Both paths end in showResult, which either shows the
 * reading's message in a box or fills the value, text and dump fields.
 */
#include "logreader/RegisterReaderPanel.h"

#include "engine/RegisterReader.h"
#include "gui/Latin1.h"
#include "gui/MessageBoxes.h"

#include <QFontDatabase>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

QLineEdit* resultField(QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setReadOnly(true);
    return field;
}

// Read-only, unwrapped and in a fixed-width font, so each line of text stays whole and its
// characters line up.
QPlainTextEdit* textArea(QWidget* parent) {
    auto* area = new QPlainTextEdit(parent);
    area->setReadOnly(true);
    area->setLineWrapMode(QPlainTextEdit::NoWrap);
    area->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    return area;
}

} // namespace

// Only digits can be typed; deleting and Enter pass as in any edit.
QLineEdit* RegisterReaderPanel::numberField(const QString& text, int digits, QWidget* parent) {
    auto* field = new QLineEdit(text, parent);
    field->setMaxLength(digits);
    // The pattern allows up to digits digits; for digits 3 it is \d{0,3}, which accepts "" through
    // "999". The validator is parented to the field and goes with it.
    field->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,%1}").arg(digits)), field));
    return field;
}

RegisterReaderPanel::RegisterReaderPanel(BusInterface& bus, QWidget* parent)
    : QWidget(parent), bus_(bus), edSlaveAddress_(numberField("1", 3, this)),
      edRegister_(numberField("0", 5, this)), edLength_(numberField("2", 5, this)),
      btnRecieve_(new QPushButton("Recieve", this)), btnFaultBurst_(new QPushButton("Fault burst", this)),
      edValueDec_(resultField(this)), edValueHex_(resultField(this)), edText_(resultField(this)),
      edTextSwapped_(resultField(this)), memTextOutput_(textArea(this)), memCommunication_(textArea(this)) {
    // The fault burst button exists but is hidden; its handler can still be called directly.
    btnFaultBurst_->hide();
    auto* fields = new QFormLayout;
    fields->addRow("Slave &Address", edSlaveAddress_);
    fields->addRow("&Register", edRegister_);
    fields->addRow("&Length", edLength_);
    fields->addRow(QString(), btnRecieve_);
    fields->addRow("Return value (dec)", edValueDec_);
    fields->addRow("Return value (hex)", edValueHex_);
    fields->addRow("Return text", edText_);
    fields->addRow("Return text byte-swapped", edTextSwapped_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(new QLabel("Text output", this));
    layout->addWidget(memTextOutput_, 2);
    layout->addWidget(new QLabel("Communication data", this));
    layout->addWidget(memCommunication_, 1);
    connect(btnRecieve_, &QPushButton::clicked, this, [this] { ReadRegisters(); });
    connect(btnFaultBurst_, &QPushButton::clicked, this, &RegisterReaderPanel::btnFaultBurstClick);
}

bool RegisterReaderPanel::ReadRegisters() {
    // A RegisterReader is made for each read; the fields' texts are passed unparsed, and the slave
    // address field is not among them.
    const RegisterReading reading = RegisterReader(bus_).ReadRegisters(edRegister_->text().toStdString(),
                                                                       edLength_->text().toStdString());
    showResult(reading);
    return reading.ok;
}

void RegisterReaderPanel::showReading(int reg, int length, const RegisterReading& reading) {
    edRegister_->setText(QString::number(reg));
    edLength_->setText(QString::number(length));
    showResult(reading);
}

// A refused read leaves the result fields as they were.
void RegisterReaderPanel::showResult(const RegisterReading& reading) {
    // A message goes to a box and returns before any field is written.
    if (!reading.message.empty()) {
        MessageBoxes::instance().ask(latin1Text(reading.message), QString(), MessageBoxes::Ok,
                                     MessageBoxes::NoIcon);
        return;
    }
    edValueDec_->setText(latin1Text(reading.decimalText));
    edValueHex_->setText(latin1Text(reading.hexText));
    edText_->setText(latin1Text(reading.text));
    edTextSwapped_->setText(latin1Text(reading.swappedText));
    memTextOutput_->setPlainText(latin1Text(reading.dump));
}

void RegisterReaderPanel::btnFaultBurstClick() {
    // The count is checked before the read, so at most 1000 reads are made; the first failing read
    // ends the loop, whose body is empty.
    for (int i = 0; i < kFaultBurstReads && ReadRegisters(); ++i) {
    }
}
