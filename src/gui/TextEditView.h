#pragma once

#include "comm/UiHooks.h"

#include <QPointer>

class QPlainTextEdit;

// A plain text edit as the bus worker's trace or monitor view. Text is shown as Latin-1, since
// device bytes are not UTF-8; a view whose edit is gone shows nothing.
class TextEditView : public TextView {
public:
    explicit TextEditView(QPlainTextEdit* edit);

    QPlainTextEdit* edit() const { return edit_; }

    std::string text() const override;
    void setText(const std::string& text) override;
    void appendToLastLine(const std::string& text) override;

private:
    QPointer<QPlainTextEdit> edit_;
};
