#pragma once

#include <QString>

class DataController;

// The question before "Write to device": its specified text, and beside it what the write will
// change (caption, old -> new as the pages show them), in the box's details when the list is long.
class WriteConfirmation {
public:
    // The session's display texts are brought up to date first.
    explicit WriteConfirmation(DataController& session);

    const QString& text() const { return text_; }
    // Empty when the text holds everything.
    const QString& details() const { return details_; }

    static const char* const Question;
    // The most changes listed in the text itself.
    static constexpr int ShortList = 8;

private:
    QString text_;
    QString details_;
};
