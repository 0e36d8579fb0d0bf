#pragma once

#include "comm/UiHooks.h"

#include <string>

// A text view held in memory: the trace and monitor of the command-line tool and the tests.
class TextBuffer : public TextView {
public:
    std::string text() const override { return text_; }
    void setText(const std::string& text) override { text_ = text; }
    void appendToLastLine(const std::string& text) override { text_ += text; }

private:
    std::string text_;
};
