/*
 * Offers the caller's device names in an editable combo box with a placeholder shown. On
 * "Connect", the trimmed text is stored in the caller's string unless it is empty or the
 * placeholder. The list is filled on the first show only, and every show re-centres the dialog
 * over its owner.
 */
#include "mainwindow/Selectunitform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TformSelectUnit::TformSelectUnit(QWidget* owner, const QStringList& deviceNames, QString& choice)
    : QDialog(owner), deviceNames_(deviceNames), choice_(choice) {
    setWindowTitle("Select Device");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* layout = new QVBoxLayout(this);
    for (const char* line :
         {"Please select your device from the list provided below.",
          "If your device is not listed, it might not be available", "for configuration at this time."})
        layout->addWidget(new QLabel(line, this));
    ddDevice = new QComboBox(this);
    // Editable so the user can type a name that is not listed; NoInsert keeps typed text out of
    // the list itself.
    ddDevice->setEditable(true);
    ddDevice->setInsertPolicy(QComboBox::NoInsert);
    ddDevice->setEditText(Placeholder);
    ddDevice->setAccessibleName("Device");
    layout->addWidget(ddDevice);
    cbLogData = new QCheckBox("Log data", this);
    layout->addWidget(cbLogData);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnCancel = new QPushButton("Cancel", this);
    btnConnect = new QPushButton("Connect", this);
    btnConnect->setDefault(true);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnConnect);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnConnect, &QPushButton::clicked, this, &TformSelectUnit::btnConnectClick);
}

void TformSelectUnit::showEvent(QShowEvent* event) {
    // filled_ makes the items go in once even if the dialog is shown again. After adding them,
    // index -1 and the placeholder text leave no entry preselected.
    if (!filled_) {
        filled_ = true;
        ddDevice->addItems(deviceNames_);
        ddDevice->setCurrentIndex(-1);
        ddDevice->setEditText(Placeholder);
    }
    if (QWidget* owner = parentWidget())
        move(owner->frameGeometry().center() - rect().center());
    QDialog::showEvent(event);
}

// The list also takes typed text; with nothing chosen (the placeholder still shown) nothing is
// stored, as on "Cancel".
void TformSelectUnit::btnConnectClick() {
    // Trimming makes text of only spaces count as empty; the placeholder is compared after
    // trimming.
    const QString text = ddDevice->currentText().trimmed();
    if (!text.isEmpty() && text != Placeholder)
        choice_ = text;
    // Accepts even when nothing was stored, so the caller sees Accepted with its string unchanged.
    accept();
}
