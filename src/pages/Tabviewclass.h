#pragma once

#include "engine/VisibilityRules.h"

#include <QDateTimeEdit>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <string>

class DataController;
class Parameter;
class QAbstractButton;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QTabWidget;

// One generated parameter page: a frame per parameter of one page of the device definition, each
// with the control that suits its kind, laid out in a flow of half-width (375) and full-width (750)
// frames. Every control that edits or shows a parameter carries the parameter's identifier as its
// "hint" property and tool tip; handlers find the parameter through it in the session. Every device
// access goes through the session.
class TabView : public QWidget {
    Q_OBJECT
public:
    // Property names the controls carry.
    static constexpr const char* HintProperty = "hint";
    static constexpr const char* TagProperty = "tag";

    // Builds the page for pageIndex and adds it to pageControl. liveUpdateFlag (owned by the caller,
    // may be null) is the shared switch of the refresh button.
    TabView(QTabWidget* pageControl, DataController& session, bool isFirstPage, bool isLastPage,
            int32_t pageIndex, bool* liveUpdateFlag);

    // Replaces every frame and the controls in it; the page's own buttons stay.
    void rebuild();
    // Brings the controls up to date after the session's values changed (read, load, live update).
    void refreshValues();
    // Recomputes the display texts and rewrites every value label.
    void updateLabels();

    int32_t pageIndex() const { return pageIndex_; }
    const QString& caption() const { return caption_; }
    const QList<QGroupBox*>& groupBoxes() const { return groupBoxes_; }
    QWidget* flowPanel() const { return flowPanel_; }
    const VisibilityRules::Switches& switches() const { return switches_; }
    float maxFrequency() const { return maxFrequency_; }
    int clearButtonCount() const { return clearButtonCount_; }
    bool timeWriteRequested() const { return timeWriteRequested_; }
    QTimeEdit* timePicker() const { return timePicker_; }
    QDateEdit* datePicker() const { return datePicker_; }

signals:
    // The user changed a value on this page.
    void valueChanged();
    // Leaving an edit rewrote what the user typed (a limit, padding): "Calculation period = 300: at
    // most 255 on this firmware (becomes 255)".
    void valueRewritten(const QString& note);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    enum class KeyFilter { Number, Text, PulseWidth };

    // Builders.
    void buildPage();
    void buildStandardPage();
    void buildDeviceInfoPage();
    void buildDataloggingPage();
    void buildLinearizationPage();
    void takeSwitches();
    QList<Parameter*> parametersInPositionOrder(int first, bool (*keep)(const Parameter&)) const;
    QGroupBox* addFrame(const Parameter& parameter, int width, int height);
    void addStandardFrame(Parameter& parameter);
    void addChoiceButtons(Parameter& parameter, QGroupBox* frame);
    void keepTabOnChoice(QGroupBox* frame);
    void fitChoiceCaptions(const Parameter& parameter, QGroupBox* frame, int count);
    void addNumberEdit(Parameter& parameter, QGroupBox* frame);
    void addTextEdit(Parameter& parameter, QGroupBox* frame);
    void addValueDisplay(Parameter& parameter, QGroupBox* frame);
    void addInfoField(const Parameter& parameter, QGroupBox* frame, const std::string& text);
    void addPulseOutputBox(Parameter& pulseWidth, QGroupBox* frame, QLineEdit* edit, QLabel* label);
    void addDeviceClock(const Parameter& parameter, QGroupBox* frame);
    void addLogClock(const Parameter& parameter, QGroupBox* frame);
    void addDailyClock(const Parameter& parameter, QGroupBox* frame);
    void addLinearizationRow(int row, Parameter& frequency, Parameter* mFactor, QWidget* box);
    QLineEdit* addLinearizationEdit(Parameter& parameter, QWidget* box, int left, int top, bool exitChecks);
    QLineEdit* newEdit(const Parameter& parameter, QWidget* parent, KeyFilter filter, bool exitChecks);
    QLabel* newLabel(const QString& text, QWidget* parent, int left, int top, const std::string& hint = {});
    QPushButton* newFrameButton(const QString& name, const QString& text, QWidget* frame, int left);
    void tagControl(QWidget* control, const std::string& hint, const QString& accessibleName);
    void setNumberEditText(const Parameter& parameter, QLineEdit* edit) const;

    // The page's own buttons.
    void addNavigationButtons(bool isFirstPage, bool isLastPage);
    void addSessionButtons();
    QPushButton* addPageButton(const QString& name, const QString& text, int width);
    void placePageButtons();

    // Handlers.
    void onControlChange(QObject* sender);
    void onEditExit(QObject* sender);
    bool onNumberKey(QLineEdit* edit, const QString& key);
    bool onTextKey(QLineEdit* edit, const QString& key);
    void onPulseWidthKey();
    void onButtonClick(QPushButton* button);
    void onPickerChanged(QDateTimeEdit* picker);

    // The text an edit shows for the parameter's value, the sign of an analog rate with it.
    QString shownText(const Parameter& parameter) const;
    bool storeEdit(QLineEdit* edit);
    void storeChoice(QRadioButton* button);
    void storeClock(QDateTimeEdit* picker);
    void choosePulseFrequency(int32_t index);
    void applyDependentValues();
    bool rereadSwitch(const std::string& id, int32_t& cached) const;
    bool runExitChecks(QLineEdit* edit, const Parameter& parameter);
    void refreshControl(QObject* control);
    void refreshDataloggingClock();

    void clearTotal(const QString& totalId);
    void rereadTotals(const QString& totalId);
    void finish();
    void writeAllAndReport();
    void enterShelfMode();
    void toggleLiveUpdate(QPushButton* button);
    void writeClock(QPushButton* button, bool time);
    void selectNeighbour(int step);

    Parameter* parameterOf(const QObject* control) const;
    Parameter* find(const std::string& id) const;
    int64_t intValueOf(const std::string& id, int64_t missing = 0) const;
    void showMessage(const std::string& text) const;
    void showError(const std::string& text) const;

    QTabWidget* pageControl_;
    DataController& session_;
    int32_t pageIndex_;
    QString caption_;
    int32_t sessionMode_;
    bool* liveUpdateFlag_;
    QScrollArea* scrollArea_;
    QWidget* flowPanel_;
    QList<QGroupBox*> groupBoxes_;
    // Edits, labels and buttons in frames, in creation order; emptied by a rebuild.
    QList<QPointer<QWidget>> controls_;
    QList<QPushButton*> pageButtons_;
    VisibilityRules::Switches switches_;
    int32_t analogRatePage_ = -1;
    bool hasPulseFrequency_ = false;
    float maxFrequency_ = 0;
    int clearButtonCount_ = 0;
    bool timeWriteRequested_ = false;
    QPointer<QTimeEdit> timePicker_;
    QPointer<QDateEdit> datePicker_;
    // Counts rebuilds, so a loop over controls stops when a handler replaced them.
    int generation_ = 0;
    // Set while values are put into controls by the program, not by the user.
    int programmatic_ = 0;
    // Set while a button puts the clock into a picker: that is no change by the user.
    int quietPickers_ = 0;
    // The value a number edit's parameter had when the edit took the focus.
    QPointer<QLineEdit> enteredEdit_;
    // What the exit checks rewrote on leaving the edit, told once the value is stored.
    QString rewriteNote_;
    int64_t enteredValue_ = 0;
};
