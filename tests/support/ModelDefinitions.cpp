/*
 * Turns the parameter lines a FileManager loads for a model and version into register definitions
 * for the simulated device. Each number is taken from a fixed field position.
 */
#include "support/ModelDefinitions.h"

#include "model/Filemanagerclass.h"
#include "model/Stringhelperclass.h"

std::vector<sim::RegisterDefinition> modelDefinitions(const std::string& modelCode,
                                                      const std::string& versionText) {
    std::string error;
    FileManager files(modelCode, "", versionText, error);
    std::vector<sim::RegisterDefinition> definitions;
    for (const auto& [id, fields] : files.definitionLines()) {
        // Lines shorter than 10 fields are skipped; field 10, the text flag, is read only when the
        // line has it.
        if (fields.size() < 10)
            continue;
        auto number = [&fields](size_t i) { return StringHelper::ReadInt(fields[i]); };
        sim::RegisterDefinition definition;
        definition.id = id;
        definition.registerAddress = number(1);
        definition.byteSize = number(2);
        const bool isFloat = number(7) != 0;
        const bool isText = fields.size() > 10 && number(10) != 0;
        // Float wins over text, so a line with both flags set becomes Float.
        definition.kind = isFloat  ? sim::ValueKind::Float
                          : isText ? sim::ValueKind::Text
                                   : sim::ValueKind::Integer;
        definition.defaultNumber = number(4);
        // The text default is field 4 as written, while defaultNumber is the same field parsed as
        // an integer.
        definition.defaultText = isText ? fields[4] : std::string();
        // A zero in field 6 marks the value read-only, and any other number makes it writable.
        definition.readOnly = number(6) == 0;
        definition.position = number(8);
        definitions.push_back(definition);
    }
    return definitions;
}
