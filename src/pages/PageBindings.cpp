/*
 * Keeps a hash from each control to its binding, and a list of guarded pointers in binding order.
 * A destroyed connection, with guard_ as its context, drops the hash entry when the control dies.
 * clear only empties the list, and controlOf walks the list, skipping deleted and disabled
 * controls.
 */
#include "pages/PageBindings.h"

#include "gui/Latin1.h"

void PageBindings::bind(QWidget* control, Binding binding, const QString& accessibleName) {
    control->setToolTip(latin1Text(binding.id));
    if (!accessibleName.isEmpty())
        control->setAccessibleName(accessibleName);
    // The connection is made only on the first bind, so rebinding replaces the binding without
    // adding a second connection; the control is still appended to controls_ again.
    if (!bindings_.contains(control))
        QObject::connect(control, &QObject::destroyed, &guard_,
                         [this, control] { bindings_.remove(control); });
    bindings_.insert(control, std::move(binding));
    controls_.append(control);
}

const PageBindings::Binding* PageBindings::find(const QObject* control) const {
    auto it = bindings_.constFind(control);
    return it == bindings_.constEnd() ? nullptr : &it.value();
}

PageBindings::Binding* PageBindings::find(const QObject* control) {
    auto it = bindings_.find(control);
    return it == bindings_.end() ? nullptr : &it.value();
}

std::string PageBindings::idOf(const QObject* control) const {
    const Binding* binding = find(control);
    return binding ? binding->id : std::string();
}

int32_t PageBindings::tagOf(const QObject* control) const {
    const Binding* binding = find(control);
    return binding ? binding->tag : 0;
}

QWidget* PageBindings::controlOf(const std::string& id) const {
    for (const QPointer<QWidget>& control : controls_)
        if (control && control->isEnabled() && idOf(control) == id)
            return control;
    return nullptr;
}

void PageBindings::clear() {
    controls_.clear();
}
