#pragma once

#include "pages/PageBuilder.h"

// A page of the definition without a kind of its own: the parameters the visibility rules keep, each
// in the frame its kind and access ask for.
class StandardPageBuilder : public PageBuilder {
public:
    using PageBuilder::PageBuilder;
    void build() override;

private:
    void addStandardFrame(Parameter& parameter);
};
