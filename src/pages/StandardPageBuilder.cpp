/*
 * Builds a standard page: it takes the page's non-hidden parameters in position order, keeps those
 * the visibility rules show under the page's switches, and gives each a frame. Read-only
 * parameters get a full-width value display; editable ones get a half-width frame with choices, a
 * text edit or a number edit.
 */
#include "pages/StandardPageBuilder.h"

#include "engine/Datacontrollerclass.h"
#include "gui/Latin1.h"
#include "pages/Tabviewclass.h"

#include <QGroupBox>

void StandardPageBuilder::build() {
    // The switches were taken by TabView::buildPage just before build runs.
    const VisibilityRules::Context context{latin1Bytes(page_.caption_), session_.device.unitType(),
                                           page_.analogRatePage_};
    auto notHidden = [](const Parameter& p) { return !p.hidden(); };
    for (Parameter* p : parametersInPositionOrder(0, notHidden))
        if (VisibilityRules::Shows(p->id(), p->page(), page_.switches_, context))
            addStandardFrame(*p);
}

void StandardPageBuilder::addStandardFrame(Parameter& parameter) {
    // Access 0 means the value is only shown: a full-width frame, 40 high on the Runtime page and
    // 44 elsewhere.
    if (parameter.access() == 0) {
        QGroupBox* frame = addFrame(parameter, FrameFull, page_.caption_ == "Runtime" ? 40 : 44);
        addValueDisplay(parameter, frame);
        return;
    }
    QGroupBox* frame = addFrame(parameter, FrameHalf, 50);
    if (parameter.hasList())
        addChoiceButtons(parameter, frame);
    else if (parameter.isTextKind())
        addTextEdit(parameter, frame);
    else
        addNumberEdit(parameter, frame);
}
