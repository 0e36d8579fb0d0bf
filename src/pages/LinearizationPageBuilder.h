#pragma once

#include "pages/PageBuilder.h"

// The page "Linearization": the table of frequencies and their M-factors, one row per frequency, in
// a scrolled frame; the page's other parameters below it in frames of their own.
class LinearizationPageBuilder : public PageBuilder {
public:
    using PageBuilder::PageBuilder;
    void build() override;

private:
    // Fills the table; the number of rows.
    int addTable();
    void addRow(int row, Parameter& frequency, Parameter* mFactor, QWidget* box);
    QLineEdit* addTableEdit(Parameter& parameter, QWidget* box, int left, int top, bool exitChecks);
};
