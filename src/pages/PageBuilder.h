#pragma once

#include "pages/PageBindings.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QTime>

#include <functional>
#include <memory>
#include <string>

class DataController;
class Parameter;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class TabView;

// Fills a page with its frames and binds each control to its parameter and the page's handlers. One
// builder per page kind, chosen by the page's caption when the page is made; the controls every kind
// uses (choices, number and text edits, value displays) are made here.
class PageBuilder {
public:
    static constexpr int FrameHalf = 375;
    static constexpr int FrameFull = 750;
    static constexpr int EditWidth = 121;
    static constexpr int EditHeight = 21;

    // "Device Info", "Datalogging" and "Linearization" have builders of their own; every other
    // caption is a standard page.
    static std::unique_ptr<PageBuilder> forCaption(const QString& caption, TabView& page);

    explicit PageBuilder(TabView& page);
    virtual ~PageBuilder() = default;
    PageBuilder(const PageBuilder&) = delete;
    PageBuilder& operator=(const PageBuilder&) = delete;

    // Makes the page's frames, in the flow panel, and their controls.
    virtual void build() = 0;
    // A page showing what never changes by a value (the device's identity) is made anew on a refresh.
    virtual bool rebuildsOnRefresh() const { return false; }
    // Runs after the page's controls were brought up to date.
    virtual void refreshed() {}

protected:
    using Keys = PageBindings::Keys;
    using Role = PageBindings::Role;

    // The page's parameters from display position first on, position by position, those kept.
    QList<Parameter*> parametersInPositionOrder(int first, bool (*keep)(const Parameter&)) const;
    QGroupBox* addFrame(const Parameter& parameter, int width, int height);
    void addChoiceButtons(Parameter& parameter, QGroupBox* frame);
    void addNumberEdit(Parameter& parameter, QGroupBox* frame);
    void addTextEdit(Parameter& parameter, QGroupBox* frame);
    void addValueDisplay(Parameter& parameter, QGroupBox* frame);
    QLineEdit* newEdit(const Parameter& parameter, QWidget* parent, Keys keys, bool exitChecks);
    QLabel* newLabel(const QString& text, QWidget* parent, int left, int top);
    // A label showing the parameter's display text.
    QLabel* newValueLabel(const QString& text, QWidget* parent, int left, int top, const std::string& id,
                          Role role = Role::ValueLabel);
    QPushButton* newFrameButton(const QString& name, const QString& text, QWidget* frame, int left,
                                const std::function<void()>& action);
    // A clock parameter's row: "Write current time" (or date) at the frame's left, the picker, and
    // "Write custom time" (or date) on the right, all usable while connected.
    struct ClockRow {
        enum Kind { Time, Date } kind;
        int pickerLeft;
        const char* currentButton; // object names of the two buttons
        const char* customButton;
        bool pickerReportsChanges; // a change of the picker goes to the page's handler
    };
    void addClockRow(const Parameter& parameter, QGroupBox* frame, const ClockRow& row);
    // Stores what the user puts into the control, through the page's change handler.
    void storeOnChange(QLineEdit* edit);
    bool connected() const;
    // A stored clock value's text as the picker's time, or the picker's empty time when the digits
    // spell no time of day; a date's, or today when they spell no date.
    static QTime storedTime(const std::string& text, const QString& format);
    static QDate storedDate(const std::string& text);

    TabView& page_;
    DataController& session_;

private:
    void keepTabOnChoice(QGroupBox* frame);
    void fitChoiceCaptions(const Parameter& parameter, QGroupBox* frame, int count);
    void setNumberEditText(const Parameter& parameter, QLineEdit* edit) const;
    void addPulseOutputBox(Parameter& pulseWidth, QGroupBox* frame, QLineEdit* edit, QLabel* label);
};
