/*
 * Builds the linearization page in two steps. First, addTable pairs FREQ and MFACT parameters
 * below position 15 into rows of edits and value labels inside a scrolled frame. Then build adds a
 * frame for each parameter that parametersInPositionOrder yields when given the row count. Each
 * table edit stores its value on every change.
 */
#include "pages/LinearizationPageBuilder.h"

#include "engine/Datacontrollerclass.h"
#include "gui/Latin1.h"
#include "pages/Tabviewclass.h"

#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QScrollArea>

#include <utility>

void LinearizationPageBuilder::build() {
    const int rowCount = addTable();
    for (Parameter* p : parametersInPositionOrder(rowCount, nullptr)) {
        QGroupBox* other = addFrame(*p, FrameHalf, 50);
        // A parameter with access 0 only shows its value, and its frame is widened from FrameHalf
        // to FrameFull.
        if (p->access() == 0) {
            addValueDisplay(*p, other);
            other->setFixedSize(FrameFull, 50);
        } else if (p->hasList()) {
            addChoiceButtons(*p, other);
        } else {
            addNumberEdit(*p, other);
        }
    }
}

int LinearizationPageBuilder::addTable() {
    QList<Parameter*> frequencies;
    QList<Parameter*> mFactors;
    for (Parameter* p : parametersInPositionOrder(0, nullptr)) {
        // Parameters at position 15 or higher stay out of the table.
        if (p->position() >= 15)
            continue;
        // Frequencies and M-factors pair up by their order: the i-th frequency gets the i-th
        // M-factor. A frequency without one gets a row without it, and M-factors beyond the last
        // frequency get no row.
        if (p->id().compare(0, 4, "FREQ") == 0)
            frequencies.append(p);
        else if (p->id().compare(0, 5, "MFACT") == 0)
            mFactors.append(p);
    }
    auto* frame = new QGroupBox(" Linearization Entries ", page_.flowPanel_);
    frame->setFixedSize(FrameFull, 270);
    page_.flowPanel_->layout()->addWidget(frame);
    auto* scroll = new QScrollArea(frame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setGeometry(4, 36, 742, 230);
    auto* rows = new QWidget;
    const int rowCount = static_cast<int>(frequencies.size());
    // Rows are 22 pixels apart with 8 spare pixels below; more rows than the 230-pixel-high scroll
    // area shows are scrolled.
    rows->resize(720, 22 * rowCount + 8);
    scroll->setWidget(rows);
    // The headings' left edges line up with the row columns: edits at 60 and 200, value labels at
    // 360 and 500.
    const std::pair<const char*, int> headings[] = {
        {"#", 16}, {"Frequencies", 64}, {"M-Factors", 210}, {"Frequency", 360}, {"M-Factor", 500}};
    for (const auto& [text, left] : headings)
        newLabel(text, frame, left, 16);
    for (int i = 0; i < rowCount; ++i)
        addRow(i + 1, *frequencies[i], i < mFactors.size() ? mFactors[i] : nullptr, rows);
    page_.groupBoxes_.append(frame);
    return rowCount;
}

void LinearizationPageBuilder::addRow(int row, Parameter& frequency, Parameter* mFactor, QWidget* box) {
    // Row 1 starts at 0 and row 3 at 44; labels sit 6 pixels below the row top, edits 4.
    const int top = 22 * (row - 1);
    newLabel(QString::number(row), box, 12, top + 6);
    addTableEdit(frequency, box, 60, top + 4, false);
    if (frequency.hasTexts())
        newValueLabel(latin1Text(frequency.displayText()), box, 360, top + 6, frequency.id());
    if (!mFactor)
        return;
    addTableEdit(*mFactor, box, 200, top + 4, true);
    if (mFactor->hasTexts())
        newValueLabel(latin1Text(mFactor->displayText()), box, 500, top + 6, mFactor->id());
}

QLineEdit* LinearizationPageBuilder::addTableEdit(Parameter& parameter, QWidget* box, int left, int top,
                                                  bool exitChecks) {
    QLineEdit* edit = newEdit(parameter, box, Keys::Number, exitChecks);
    edit->move(left, top);
    // newEdit has already bound the edit, so find gives a binding here; its tag gets the
    // parameter's display position.
    PageBindings::Binding& binding = *page_.bindings_.find(edit);
    binding.tag = parameter.position();
    if (parameter.isFloatKind()) {
        edit->setText(QString::number(parameter.floatValue(), 'g', 15));
    } else {
        // Integer kinds accept digits only, limited to maxLength when that is not 0.
        binding.numbersOnly = true;
        if (parameter.maxLength() != 0)
            edit->setMaxLength(parameter.maxLength());
        edit->setText(QString::number(parameter.intValue()));
    }
    storeOnChange(edit);
    return edit;
}
