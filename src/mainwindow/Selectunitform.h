#pragma once

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QPushButton;

// "Select Device": the user picks one of the device names the caller offers. "Connect" stores the
// choice in the caller's text; "Cancel" leaves it as it was.
class TformSelectUnit : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* Placeholder = "<< select device >>";

    TformSelectUnit(QWidget* owner, const QStringList& deviceNames, QString& choice);

    QComboBox* ddDevice = nullptr;
    QCheckBox* cbLogData = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnConnect = nullptr;

    void btnConnectClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QStringList deviceNames_;
    QString& choice_;
    bool filled_ = false;
};
