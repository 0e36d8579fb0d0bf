#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <string>

// What each control of a page stands for: the parameter it edits or shows and its role there, bound
// when the control is made. The page's handlers ask the binding instead of reading it off the control.
// The bound control shows its parameter's identifier as its tool tip (technicians read it there).
class PageBindings {
public:
    enum class Role {
        NumberEdit,       // a number, checked when it is left when exitChecks says so
        TextEdit,         // a text for the device's display
        InfoField,        // the device's identity, shown and never stored
        ValueLabel,       // the display text of the parameter
        MaximumFrequency, // the pulse output's maximum frequency for the pulse width
        Choice,           // one value of a list parameter; tag is the value
        Clock,            // a time or date picker
    };
    // Which keys an edit lets through.
    enum class Keys { Any, Number, Text, PulseWidth };

    struct Binding {
        std::string id;
        Role role = Role::ValueLabel;
        // The value a choice stands for; a linearization edit's display position.
        int32_t tag = 0;
        Keys keys = Keys::Any;
        bool exitChecks = false;
        // Digits only: no decimal point, no sign.
        bool numbersOnly = false;
    };

    // Binds the control (which the page owns) and shows the identifier as its tool tip; a non-empty
    // accessible name is given to the control as well.
    void bind(QWidget* control, Binding binding, const QString& accessibleName = {});
    // The control's binding, or nullptr for a control bound to nothing.
    const Binding* find(const QObject* control) const;
    Binding* find(const QObject* control);
    // The identifier the control is bound to; empty for a control bound to nothing.
    std::string idOf(const QObject* control) const;
    int32_t tagOf(const QObject* control) const;
    // The bound controls in the order they were made; a control already deleted is null.
    const QList<QPointer<QWidget>>& controls() const { return controls_; }
    // The first enabled control bound to the identifier, or nullptr.
    QWidget* controlOf(const std::string& id) const;
    // The page's frames are replaced: their controls leave controls(). A control keeps its binding
    // until it is deleted, as a handler of it may still be running.
    void clear();

private:
    QHash<const QObject*, Binding> bindings_;
    QList<QPointer<QWidget>> controls_;
    // The context of the connections that forget a deleted control; it goes first, so that the
    // controls the page deletes after its members tell nobody.
    QObject guard_;
};
