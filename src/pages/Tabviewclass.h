#pragma once

#include "engine/VisibilityRules.h"
#include "pages/PageBindings.h"

#include <QDateTimeEdit>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class DataController;
class PageBuilder;
class Parameter;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QTabWidget;

// One generated parameter page: a frame per parameter of one page of the device definition, each
// with the control that suits its kind, laid out in a flow of half-width (375) and full-width (750)
// frames. The builder for the page's kind is chosen once, when the page is made; every control that
// edits or shows a parameter is bound to it (bindings()) and shows its identifier as tool tip. Every
// device access goes through the session.
class TabView : public QWidget {
    Q_OBJECT
public:
    // Builds the page for pageIndex and adds it to pageControl. liveUpdateFlag (owned by the caller,
    // may be null) is the shared switch of the refresh button.
    TabView(QTabWidget* pageControl, DataController& session, bool isFirstPage, bool isLastPage,
            int32_t pageIndex, bool* liveUpdateFlag);
    ~TabView() override;

    // Replaces every frame and the controls in it; the page's own buttons stay.
    void rebuild();
    // Brings the controls up to date after the session's values changed (read, load, live update).
    void refreshValues();
    // Recomputes the display texts and rewrites every value label.
    void updateLabels();

    int32_t pageIndex() const { return pageIndex_; }
    const QString& caption() const { return caption_; }
    const QList<QGroupBox*>& groupBoxes() const { return groupBoxes_; }
    const PageBindings& bindings() const { return bindings_; }
    // The first enabled control of the parameter, or nullptr.
    QWidget* controlOf(const std::string& id) const { return bindings_.controlOf(id); }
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
    // A line of the journal of the page's own writes could not be written; the write went on.
    void journalFailed(const QString& failure);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The builders make the page's controls and bind them to its handlers.
    friend class PageBuilder;
    friend class StandardPageBuilder;
    friend class DeviceInfoPageBuilder;
    friend class DataloggingPageBuilder;
    friend class LinearizationPageBuilder;

    // Where a button of the page sits along its lower edge.
    enum class ButtonPlace { Left, ClearAll, Previous, Next };
    struct PageButton {
        QPushButton* button;
        ButtonPlace place;
    };

    void buildPage();
    void takeSwitches();

    // The page's own buttons.
    void addNavigationButtons(bool isFirstPage, bool isLastPage);
    void addSessionButtons();
    QPushButton* addPageButton(const QString& name, const QString& text, int width, ButtonPlace place,
                               const std::function<void()>& action);
    void placePageButtons();

    // Handlers.
    void onControlChange(QObject* sender);
    void onEditExit(QObject* sender);
    bool onNumberKey(QLineEdit* edit, const QString& key);
    bool onTextKey(QLineEdit* edit, const QString& key);
    void onPulseWidthKey();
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

    // What the buttons do.
    void clearTotal(const std::string& totalId);
    void rereadTotals(const std::string& totalId);
    void finish();
    void writeAllAndReport();
    void enterShelfMode();
    void toggleLiveUpdate(QPushButton* button);
    // The device's or the log's clock: the PC's, or the one in the picker when custom.
    void writeTime(bool custom);
    void writeDate(bool custom);
    void selectNeighbour(int step);
    // Runs a write the page makes itself with the journal of writes, as the main window's write runs.
    void journaled(const std::function<void()>& write);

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
    std::unique_ptr<PageBuilder> builder_;
    QScrollArea* scrollArea_;
    QWidget* flowPanel_;
    QList<QGroupBox*> groupBoxes_;
    // The controls in frames and what they stand for; emptied by a rebuild.
    PageBindings bindings_;
    QList<PageButton> pageButtons_;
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
