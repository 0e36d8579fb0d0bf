#pragma once

#include "engine/Datacontrollerclass.h"

#include <algorithm>
#include <string>

// A session holding a few hand-made parameters, for the rules that know parameters by identifier.
class RulesSession {
public:
    struct Options {
        int32_t maxLength = 0;
        int32_t page = 1;
        bool isFloat = false;
        int32_t access = 1;
    };

    RulesSession() = default;
    ~RulesSession() { session.ReleaseParameters(); }
    RulesSession(const RulesSession&) = delete;
    RulesSession& operator=(const RulesSession&) = delete;

    // A writable integer parameter with a register of its own, named after its id.
    Parameter& add(const std::string& id, int64_t value, Options o) {
        const int32_t reg = 100 + static_cast<int32_t>(session.parameters.size()) * 4;
        auto* p = new Parameter(id + " name", reg, 2, o.page, 0, {}, o.access, o.isFloat, 0, o.maxLength,
                                false, "");
        p->setId(id);
        p->setIntValue(value);
        session.parameters.push_back(p);
        std::sort(session.parameters.begin(), session.parameters.end(),
                  [](const Parameter* a, const Parameter* b) { return a->id() < b->id(); });
        session.RebuildIndex();
        return *p;
    }
    Parameter& add(const std::string& id, int64_t value) { return add(id, value, Options{}); }
    // A writable text parameter of maxLength characters (0: none given).
    Parameter& addText(const std::string& id, const std::string& text, int32_t maxLength) {
        const int32_t reg = 100 + static_cast<int32_t>(session.parameters.size()) * 4;
        auto* p = new Parameter(id + " name", reg, 16, 1, 0, {}, 1, false, 0, maxLength, true, "");
        p->setId(id);
        p->setTextValue(text);
        session.parameters.push_back(p);
        session.RebuildIndex();
        return *p;
    }

    Parameter& operator[](const std::string& id) { return *session.parametersById.at(id); }

    DataController session;
};
