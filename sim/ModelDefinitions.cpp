/*
 * Turns a model's definition lines, keyed by value id, into register definitions, and loads those
 * lines from the model's definition file through FileManager. Only an empty set of definition
 * lines counts as a failed load.
 */
#include "ModelDefinitions.h"

#include "model/Filemanagerclass.h"
#include "model/Stringhelperclass.h"

namespace sim {

namespace {
constexpr size_t kParameterFields = 10;
}

std::vector<RegisterDefinition>
registerDefinitions(const std::map<std::string, std::vector<std::string>>& lines) {
    std::vector<RegisterDefinition> definitions;
    for (const auto& [id, fields] : lines) {
        // Shorter lines are skipped without being reported.
        if (fields.size() < kParameterFields)
            continue;
        RegisterDefinition definition;
        definition.id = id;
        definition.registerAddress = StringHelper::ReadInt(fields[1]);
        definition.byteSize = StringHelper::ReadInt(fields[2]);
        bool isFloat = StringHelper::ReadInt(fields[7]) != 0;
        // Field 10 is read only when the line has it; the float flag wins over the text flag.
        bool isText = fields.size() > kParameterFields && StringHelper::ReadInt(fields[10]) != 0;
        definition.kind = isFloat ? ValueKind::Float : isText ? ValueKind::Text : ValueKind::Integer;
        definition.defaultNumber = StringHelper::ReadInt(fields[4]);
        if (definition.kind == ValueKind::Text)
            definition.defaultText = fields[4];
        // Access 0 means read-only; any other number makes the value writable.
        definition.readOnly = StringHelper::ReadInt(fields[6]) == 0;
        definition.position = StringHelper::ReadInt(fields[8]);
        definitions.push_back(definition);
    }
    return definitions;
}

bool loadModelDefinitions(const std::string& modelCode, const std::string& internalId,
                          const std::string& versionText, std::vector<RegisterDefinition>& definitions,
                          std::string& error) {
    std::string errorText;
    FileManager files(modelCode, internalId, versionText, errorText);
    // A missing label file does not matter to the device; a missing definition file does.
    if (files.definitionLines().empty()) {
        error = errorText.empty() ? "no definitions" : errorText;
        return false;
    }
    definitions = registerDefinitions(files.definitionLines());
    return true;
}

} // namespace sim
