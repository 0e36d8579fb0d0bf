#pragma once

#include "RegisterDefinition.h"

#include <string>
#include <vector>

// The values a device of a model serves: every parameter line of the model's definition file (read
// below the data root), whatever the options, as the simulated device takes them.
std::vector<sim::RegisterDefinition> modelDefinitions(const std::string& modelCode,
                                                      const std::string& versionText);
