#include "gui/TextEditView.h"

#include <QPlainTextEdit>
#include <QTextCursor>

TextEditView::TextEditView(QPlainTextEdit* edit) : edit_(edit) {}

std::string TextEditView::text() const {
    return edit_ ? edit_->toPlainText().toLatin1().toStdString() : std::string();
}

void TextEditView::setText(const std::string& text) {
    if (edit_)
        edit_->setPlainText(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
}

void TextEditView::appendToLastLine(const std::string& text) {
    if (!edit_)
        return;
    QTextCursor cursor(edit_->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
}
