#include "gui/TextEditView.h"

#include <QPlainTextEdit>
#include <QTextCursor>

namespace {

// The worker's texts end their lines with CR LF; the edit keeps lines of its own.
QString shown(const std::string& text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())).replace("\r\n", "\n");
}

} // namespace

TextEditView::TextEditView(QPlainTextEdit* edit) : edit_(edit) {}

std::string TextEditView::text() const {
    return edit_ ? edit_->toPlainText().replace("\n", "\r\n").toLatin1().toStdString() : std::string();
}

void TextEditView::setText(const std::string& text) {
    if (edit_)
        edit_->setPlainText(shown(text));
}

void TextEditView::appendToLastLine(const std::string& text) {
    if (!edit_)
        return;
    QTextCursor cursor(edit_->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(shown(text));
}
