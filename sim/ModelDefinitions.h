#pragma once

#include "RegisterDefinition.h"

#include <map>
#include <string>
#include <vector>

namespace sim {

// The values a model's definition lines describe: every line with at least ten fields and a register.
// Field 7 nonzero makes a float, else field 10 nonzero a text; access 0 is read-only.
std::vector<RegisterDefinition>
registerDefinitions(const std::map<std::string, std::vector<std::string>>& lines);

// Reads the definition file of a model below the data folder, the way the tool finds it (by internal ID
// or model code, and the six-digit version text). False with the reader's message when it is missing.
bool loadModelDefinitions(const std::string& modelCode, const std::string& internalId,
                          const std::string& versionText, std::vector<RegisterDefinition>& definitions,
                          std::string& error);

} // namespace sim
