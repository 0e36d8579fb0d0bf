#pragma once

#include <QList>

class AboutStatusBar;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QWidget;
class TModbus;

// The main window's controls, named as the window's form names them, in one place: the window
// inherits them (as a form's generated class is inherited), the tests drive them by these names. The
// top bar and the page control are made by the window, the HOME sheet's controls by HomeSheet.
struct ConfigformControls {
    // Top bar.
    QPushButton* btnLoadDefaultConfig = nullptr;
    QPushButton* btnLoadConfiguration = nullptr;
    QPushButton* btnSaveConfiguration = nullptr;
    QPushButton* SaveConfigButton = nullptr; // never shown
    QPushButton* btnWriteToDevice = nullptr;
    QPushButton* btnReadFromDevice = nullptr;
    AboutStatusBar* StatusBar1 = nullptr;
    QTabWidget* pcMainPageControl = nullptr;
    // HOME sheet.
    QWidget* tsHome = nullptr;
    QLabel* lblInstructions = nullptr;
    QPushButton* btnConnectDevice = nullptr;
    QPushButton* btnModbusConfig = nullptr;
    QPushButton* btnReadLogData = nullptr;
    QPushButton* btnRestartDevice = nullptr;
    QPushButton* btnFactoryReset = nullptr;
    QPushButton* btnCompare = nullptr;
    QPushButton* btnReport = nullptr;
    QPushButton* btnJournal = nullptr;
    // HOME sheet, offline configuration.
    QGroupBox* gbOfflineConfiguration = nullptr;
    QGroupBox* rgProdSeries = nullptr;
    QList<QRadioButton*> rbProdSeries; // "All", "K Series", "N Series"
    QComboBox* ModelBox = nullptr;
    QComboBox* ddFirmwareVersion = nullptr;
    QCheckBox* cbOptionEG = nullptr;
    QCheckBox* cbOptionEL = nullptr;
    QCheckBox* cbOptionTA = nullptr;
    QCheckBox* cbOptionTP = nullptr;
    QCheckBox* cbOptionZL = nullptr;
    QCheckBox* cbOptionZP = nullptr;
    QCheckBox* cbOptionZU = nullptr;
    QPushButton* btnOfflineConfiguration = nullptr;
    QPushButton* btnFactoryConfig = nullptr;
    QPushButton* btnSaveDefaultConfig = nullptr;
    // Bottom.
    QProgressBar* progressBar = nullptr;
    TModbus* modbus = nullptr;

    // The option boxes in the order of the offline group.
    QList<QCheckBox*> optionBoxes() const {
        return {cbOptionEG, cbOptionEL, cbOptionTA, cbOptionTP, cbOptionZL, cbOptionZP, cbOptionZU};
    }
};
