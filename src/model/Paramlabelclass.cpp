/*
 * Builds a label entry, moving the identifier, kind and items into its fields and copying the
 * number.
 */
#include "model/Paramlabelclass.h"

#include <utility>

ParamLabel::ParamLabel(std::string id, std::string kind, std::vector<std::string> items, int32_t number)
    : id_(std::move(id)), kind_(std::move(kind)), items_(std::move(items)), number_(number) {}
