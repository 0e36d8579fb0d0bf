// The model commands: what the definition folder offers and what a model looks like once loaded.

#include "cli/CliArgs.h"
#include "cli/CommandSupport.h"
#include "cli/Commands.h"
#include "cli/OfflineSession.h"
#include "engine/Datacontrollerclass.h"
#include "model/Stringhelperclass.h"
#include "platform/DataFiles.h"

#include <iostream>

namespace {

// Each line goes to standard output, and the result is always ExitOk, even for an empty list.
int printLines(const std::vector<std::string>& lines) {
    for (const auto& line : lines)
        std::cout << line << "\n";
    return ExitOk;
}

// Tabs and line ends inside a text would break the tab-separated lines.
std::string field(std::string text) {
    for (char& c : text)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return text;
}

// Joins the parts with "|" and then flattens tabs and line ends, so a whole list fits in one
// column: {"a","b"} gives "a|b", and an empty list gives an empty column.
std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i)
        text += (i ? "|" : "") + parts[i];
    return field(text);
}

// Float is tested before text, and anything that is neither is reported as "int".
const char* kindName(const Parameter& p) {
    return p.isFloatKind() ? "float" : p.isTextKind() ? "text" : "int";
}

// Tests the kinds in the same order as kindName, so the kind column and the value column of a
// PARAM line always agree.
std::string valueText(const Parameter& p) {
    if (p.isFloatKind())
        return StringHelper::ConfigFloatText(p.floatValue());
    if (p.isTextKind())
        return field(p.textValue());
    return std::to_string(p.intValue());
}

// Writes the PAGE lines first, then the PARAM lines, then the LABEL lines, each beginning with its
// tag. A PARAM line carries id, page, position, register, byte size, kind, access, value, list
// entries and display text, in that order.
void printSession(const DataController& session) {
    for (const auto& [number, caption] : session.device.pageNames())
        std::cout << "PAGE\t" << number << "\t" << field(caption) << "\n";
    for (const Parameter* p : session.parameters)
        std::cout << "PARAM\t" << field(p->id()) << "\t" << p->page() << "\t" << p->position() << "\t"
                  << p->registerAddress() << "\t" << p->byteSize() << "\t" << kindName(*p) << "\t"
                  << p->access() << "\t" << valueText(*p) << "\t" << joined(p->listEntries()) << "\t"
                  << field(p->displayText()) << "\n";
    for (const ParamLabel& label : session.labels)
        std::cout << "LABEL\t" << field(label.id()) << "\t" << field(label.kind()) << "\t" << label.number()
                  << "\t" << joined(label.items()) << "\n";
}

// Accepts one optional sign followed by at least one digit: "-12" and "+3" pass, while "", "-" and
// "1.5" fail.
bool isNumber(const std::string& text) {
    size_t start = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    return text.size() > start && text.find_first_not_of("0123456789", start) == std::string::npos;
}

} // namespace

// Takes no positional arguments. An empty listing of the definition folder is reported as an
// unreadable folder, naming its dev subfolder.
int runModels(const std::vector<std::string>& arguments) {
    CliArgs args(arguments, {});
    if (reportUnexpected(args, 0, "models"))
        return ExitUsage;
    if (FileManager::listDefinitionFolder().empty()) {
        std::cerr << "Cannot read the definition folder " << (platform::cfgFolder() / "dev").string()
                  << ".\n";
        return ExitFailure;
    }
    return printLines(DataController::ListModels());
}

// Takes exactly one positional argument, the model code. An empty list of versions is a failure,
// not empty output.
int runVersions(const std::vector<std::string>& arguments) {
    CliArgs args(arguments, {});
    if (reportUnexpected(args, 1, "versions"))
        return ExitUsage;
    const std::string& model = args.positionals()[0];
    auto versions = DataController::ListVersions(model);
    if (versions.empty()) {
        std::cerr << "No definition file of model " << model << " lists a version.\n";
        return ExitFailure;
    }
    return printLines(versions);
}

int runDescribe(const std::vector<std::string>& arguments) {
    CliArgs args(arguments, {});
    auto model = args.option("--model");
    auto version = args.option("--version");
    const std::string internalId = args.option("--internal-id", "");
    const std::string options = args.option("--options", "");
    auto unitType = args.option("--unit-type");
    if (reportUnexpected(args, 0, "describe"))
        return ExitUsage;
    // --model must be given and not empty, and --version must be given, though it may be empty.
    if (!model || model->empty() || !version) {
        reportUsageError("describe needs --model CODE and --version VVVVVV.", "describe");
        return ExitUsage;
    }
    // Checked here so that a unit type that is not a number is a usage error before ReadInt sees
    // it.
    if (unitType && !isNumber(*unitType)) {
        reportUsageError("--unit-type needs a number.", "describe");
        return ExitUsage;
    }

    // The offline session releases its parameters on every return below, the LoadModel failure
    // included.
    OfflineSession offline;
    DataController& session = offline.session();
    Device& device = session.device;
    device.setModelCode(*model);
    device.setInternalId(internalId);
    device.setOptions(options);
    // Without a device the unit type is the number inside the model code, as when a model is chosen.
    device.setUnitType(unitType ? StringHelper::ReadInt(*unitType)
                                : StringHelper::ReadInt(model->substr(1, 3)));
    device.setFirmwareVersionText(*version);
    device.setFirmwareVersion(device.firmwareVersion());
    const int32_t firmware = device.firmwareVersion();
    // A firmware number of zero or below is passed to LoadModel as "000000".
    const std::string versionText = firmware > 0 ? StringHelper::SixDigitVersionText(firmware) : "000000";

    std::string error;
    // On failure only LoadModel's error text is written, to standard error; standard output stays
    // empty.
    if (!session.LoadModel(*model, internalId, versionText, error)) {
        std::cerr << error << "\n";
        return ExitFailure;
    }
    printSession(session);
    return ExitOk;
}
