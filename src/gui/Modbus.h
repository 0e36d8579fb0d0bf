#pragma once

#include "engine/BusInterface.h"
#include "gui/ImageList.h"

#include <QColor>
#include <QPointer>
#include <QStatusBar>

#include <filesystem>
#include <memory>

class QMenu;
class QPainter;
class QPlainTextEdit;
class QtUiHooks;
class TextEditView;
class TModConfigForm;
class TModThread;
class StatusPanel;

namespace platform {
class IniFile;
}

// The one way the tool reaches the bus: a status bar at the bottom of the main window that owns the
// Modbus worker and the port setup dialog. Its panels show the link as an LED, the port, the try
// count, the worker's state and the last result; its popup menu opens the setup dialog. The line
// settings, slave address, tries and time-outs live in the dialog, which applies them to the worker.
class TModbus : public QStatusBar, public BusInterface {
    Q_OBJECT
public:
    static constexpr int PanelCount = 5;
    enum Panel { PanelLed = 0, PanelPort = 1, PanelTries = 2, PanelState = 3, PanelResult = 4 };

    // suppressWorker leaves the component without a worker (and without a dialog).
    explicit TModbus(QWidget* parent = nullptr, bool suppressWorker = false);
    ~TModbus() override;

    // ---- Properties ----
    bool AutoPort() const { return autoPort_; }
    // Setting it opens the first COM port that opens and refreshes the dialog.
    void SetAutoPort(bool on);
    bool MemoRemember() const { return memoRemember_; }
    void SetMemoRemember(bool on);
    ImageList* Images() const { return images_; }
    void SetImages(ImageList* images);
    TModThread* ModThread() const { return worker_; }
    // Attaches another worker (not owned unless it is the component's own), or none.
    void SetModThread(TModThread* worker);
    QPlainTextEdit* Memo() const;
    void SetMemo(QPlainTextEdit* view);
    QPlainTextEdit* PrinterMemo() const;
    void SetPrinterMemo(QPlainTextEdit* view);
    bool ShowAddress() const { return showAddress_; }
    void SetShowAddress(bool show);
    bool ShowMiscellaneous() const { return showMiscellaneous_; }
    void SetShowMiscellaneous(bool show);
    QString ConfigRegistry() const { return configRegistry_; }
    void SetConfigRegistry(const QString& key);
    TModConfigForm* ConfigForm() const { return form_; }

    // ---- BusInterface ----
    int ReadValue(uint8_t* destination, uint8_t slave, int size, uint16_t reg) override;
    int WriteValue(const uint8_t* source, uint8_t slave, int size, uint16_t reg) override;
    int LastResult() const override;
    int ExceptionCode() const override;
    std::string PortFailure() const override;
    uint8_t BusAddress() const override;
    void SetBusAddress(uint8_t address) override;
    int PortNumber() const override;
    void SetPortNumber(int port) override;
    void SetCommMode(int mode) override;
    int Tries() const override;
    void SetTries(int tries) override;
    void SetResponseTimeout(int milliseconds) override;
    void SetRtuTimeout(int milliseconds) override;
    void SetSpeedIndex(int index) override;
    void SetDataBitsIndex(int index) override;
    void SetParityIndex(int index) override;
    void SetStopBitsIndex(int index) override;
    void SetProtocol(int protocol) override;
    void WaitPumping(int milliseconds) override;

    // ---- Settings file, section "Modbus" ----
    void LoadSettings(const platform::IniFile& file);
    void LoadSettings(const std::filesystem::path& path);
    void SaveSettings(platform::IniFile& file) const;
    // False, with "<path>: <reason>" in errorText, when the file cannot be written, or cannot be read
    // (it is then left as it is).
    bool SaveSettings(const std::filesystem::path& path, std::string& errorText) const;

    // ---- Panels ----
    QString panelText(int panel) const;
    int panelWidth(int panel) const;
    void setPanelWidth(int panel, int width);
    StatusPanel* panel(int index) const;
    // The colour the LED shows now, and the port panel's background.
    QColor ledColor() const;
    QColor portPanelColor() const;

    // Refreshes the panels from the worker.
    void UpdateStatusBar();
    // Owner-draw of the LED and the port panel.
    void ModbusDrawPanel(QPainter& painter, int panel, const QRect& rect);
    // The popup menu's "&Modbus Setup".
    void ModbusSetupClick();
    void ImagesChanged();
    QMenu* popupMenu() const { return popupMenu_; }

    // A double click on the last-result panel opens the bus monitor.
    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;

private:
    void createPanels();
    void fitPortPanel(const QString& text, bool network);
    void attachWorker(TModThread* worker);
    void detachWorker();
    void applyStatusHandler();
    void setPanelText(int panel, const QString& text);

    std::unique_ptr<QtUiHooks> hooks_;
    std::unique_ptr<TModThread> ownWorker_;
    TModThread* worker_ = nullptr;
    TModConfigForm* form_ = nullptr; // owned
    // The port panel's width as set; a network port's name may widen the panel beyond it.
    int portPanelWidth_ = -1;
    std::unique_ptr<TextEditView> memo_;
    std::unique_ptr<TextEditView> printerMemo_;
    QPointer<ImageList> images_;
    QMenu* popupMenu_ = nullptr;
    StatusPanel* panels_[PanelCount] = {};
    bool autoPort_ = false;
    bool memoRemember_ = false;
    bool showAddress_ = false;
    bool showMiscellaneous_ = false;
    QString configRegistry_;
    bool destroying_ = false;
};
