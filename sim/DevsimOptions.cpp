#include "DevsimOptions.h"

#include "cli/CliArgs.h"

#include <charconv>
#include <functional>
#include <map>
#include <set>
#include <utility>

namespace sim {

namespace {

bool readNumber(const std::string& text, long long low, long long high, long long& value) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && value >= low && value <= high;
}

bool allDigits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// Without a unit type of its own the device takes the number in the model code's characters 2 to 4,
// as the tool does when a model is chosen by its code.
int unitTypeOfModelCode(const std::string& code) {
    int value = 0;
    for (size_t i = 1; i < code.size() && i < 4 && code[i] >= '0' && code[i] <= '9'; ++i)
        value = value * 10 + (code[i] - '0');
    return value;
}

} // namespace

std::string devsimUsage() {
    return "usage: tessaline-devsim --model CODE --version VVVVVV [--internal-id ID] [--options -EG-ZL]\n"
           "         [--serial N] [--unit-type N] [--variant L] [--address N] [--protocol rtu|ascii]\n"
           "         [--mode standard|alternative|kx300] [--com N] [--pace BAUD] [--tcp PORT] [--dump FILE]\n"
           "         [--cfg-dir DIR]\n"
           "         [--read-only-write CODE|ignore|store] [--log-records N]\n"
           "         [--fault-silent] [--fault-bad-checksum] [--fault-wrong-address]\n"
           "         [--fault-exception REGISTER:CODE] [--fault-delay MS] [--fault-truncated]\n"
           "         [--fault-split MS] [--fault-garbage] [--fault-limit N] [--fault-rate PERCENT]\n"
           "         [--fault-seed N] [--fault-report] [--fault-lost-up N] [--fault-dead-list INDEX]\n"
           "         [--fault-double] [--fault-register REGISTER] [--fault-hang-up N]\n";
}

bool parseDevsimOptions(const std::vector<std::string>& args, DevsimOptions& options, std::string& error) {
    bool unitTypeGiven = false;
    bool variantGiven = false;
    long long number = 0;
    using Handler = std::function<bool(const std::string&)>;
    const std::map<std::string, Handler> withValue = {
        {"--model", [&](const std::string& v) { return options.identity.modelCode = v, !v.empty(); }},
        {"--version",
         [&](const std::string& v) {
             if (!allDigits(v) || v.size() > 6)
                 return false;
             options.versionText = std::string(6 - v.size(), '0') + v;
             options.identity.firmwareVersion = std::stoi(v);
             return true;
         }},
        {"--internal-id", [&](const std::string& v) { return options.identity.internalId = v, true; }},
        {"--options", [&](const std::string& v) { return options.identity.optionText = v, true; }},
        {"--serial",
         [&](const std::string& v) {
             return readNumber(v, 0, 0xFFFFFFFFLL, number) &&
                    (options.identity.serialNumber = static_cast<uint32_t>(number), true);
         }},
        {"--unit-type",
         [&](const std::string& v) {
             unitTypeGiven = true;
             return readNumber(v, 0, 0xFFFF, number) &&
                    (options.identity.unitType = static_cast<int>(number), true);
         }},
        {"--variant",
         [&](const std::string& v) {
             variantGiven = true;
             return v.size() == 1 && (options.identity.variantLetter = v[0], true);
         }},
        {"--address",
         [&](const std::string& v) {
             return readNumber(v, 1, 255, number) && (options.link.address = static_cast<int>(number), true);
         }},
        {"--protocol",
         [&](const std::string& v) {
             options.link.framing = v == "ascii" ? Framing::Ascii : Framing::Rtu;
             return v == "rtu" || v == "ascii";
         }},
        {"--mode",
         [&](const std::string& v) {
             options.link.mode = v == "alternative" ? CommMode::Alternative
                                 : v == "kx300"     ? CommMode::Kx300
                                                    : CommMode::Standard;
             return v == "standard" || v == "alternative" || v == "kx300";
         }},
        {"--com",
         [&](const std::string& v) {
             return readNumber(v, 1, 255, number) && (options.comPort = static_cast<int>(number), true);
         }},
        {"--pace",
         [&](const std::string& v) {
             return readNumber(v, 50, 4000000, number) && (options.paceBaud = static_cast<int>(number), true);
         }},
        {"--tcp",
         [&](const std::string& v) {
             return readNumber(v, 0, 65535, number) && (options.tcpPort = static_cast<int>(number), true);
         }},
        {"--dump", [&](const std::string& v) { return options.dumpFile = v, !v.empty(); }},
        {"--cfg-dir", [&](const std::string& v) { return options.cfgDir = v, !v.empty(); }},
        {"--read-only-write",
         [&](const std::string& v) {
             using Action = ReadOnlyWrites::Action;
             if (v == "ignore" || v == "store") {
                 options.readOnlyWrites.action = v == "ignore" ? Action::Ignore : Action::Store;
                 return true;
             }
             options.readOnlyWrites.action = Action::Refuse;
             return readNumber(v, 1, 255, number) &&
                    (options.readOnlyWrites.exceptionCode = static_cast<uint8_t>(number), true);
         }},
        {"--log-records",
         [&](const std::string& v) {
             return readNumber(v, 0, 100000, number) && (options.logRecords = static_cast<int>(number), true);
         }},
        {fault::kException,
         [&](const std::string& v) {
             auto colon = v.find(':');
             long long reg = 0;
             if (colon == std::string::npos || !readNumber(v.substr(0, colon), 0, 0xFFFF, reg) ||
                 !readNumber(v.substr(colon + 1), 1, 255, number))
                 return false;
             options.faults.exceptionRegister = static_cast<int>(reg);
             options.faults.exceptionCode = static_cast<uint8_t>(number);
             return true;
         }},
        {fault::kDelay,
         [&](const std::string& v) {
             return readNumber(v, 0, 600000, number) &&
                    (options.faults.delayMs = static_cast<int>(number), true);
         }},
        {fault::kSplit,
         [&](const std::string& v) {
             return readNumber(v, 1, 600000, number) &&
                    (options.faults.splitMs = static_cast<int>(number), true);
         }},
        {fault::kRate,
         [&](const std::string& v) {
             return readNumber(v, 1, 100, number) &&
                    (options.faults.ratePercent = static_cast<int>(number), true);
         }},
        {fault::kSeed,
         [&](const std::string& v) {
             return readNumber(v, 0, 0xFFFFFFFFLL, number) &&
                    (options.faults.seed = static_cast<uint32_t>(number), true);
         }},
        {fault::kRegister,
         [&](const std::string& v) {
             return readNumber(v, 0, 0xFFFF, number) &&
                    (options.faults.faultRegister = static_cast<int>(number), true);
         }},
        {fault::kHangUp,
         [&](const std::string& v) {
             return readNumber(v, 1, 1000000, number) &&
                    (options.faults.hangUpAfter = static_cast<int>(number), true);
         }},
        {fault::kLimit,
         [&](const std::string& v) {
             return readNumber(v, 1, 1000000, number) &&
                    (options.faults.limit = static_cast<int>(number), true);
         }},
        {fault::kLostUp,
         [&](const std::string& v) {
             return readNumber(v, 1, 1000000, number) &&
                    (options.faults.lostUpRead = static_cast<int>(number), true);
         }},
        {fault::kDeadList,
         [&](const std::string& v) {
             return readNumber(v, 0, 255, number) &&
                    (options.faults.deadLogList = static_cast<int>(number), true);
         }},
    };
    const std::map<std::string, bool*> flags = {
        {fault::kSilent, &options.faults.silent},
        {fault::kBadChecksum, &options.faults.badChecksum},
        {fault::kWrongAddress, &options.faults.wrongAddress},
        {fault::kTruncated, &options.faults.truncated},
        {fault::kGarbage, &options.faults.garbage},
        {fault::kReport, &options.faults.report},
        {fault::kDouble, &options.faults.doubled},
        {"--help", &options.help},
    };

    std::set<std::string> flagNames;
    for (const auto& [name, target] : flags)
        flagNames.insert(name);
    const CliArgs line(args, flagNames);
    for (const auto& [name, target] : flags)
        *target = *target || line.flag(name);
    // Every option is asked for before any is read, so that an unknown one is reported first.
    std::vector<std::pair<const std::string*, std::string>> given;
    for (const auto& [name, handler] : withValue)
        if (auto value = line.option(name))
            given.emplace_back(&name, *value);
    if (const auto unknown = line.unused(); !unknown.empty()) {
        error = "unknown option: " + unknown.front();
        return false;
    }
    if (error = line.unexpected(0); !error.empty())
        return false;
    for (const auto& [name, value] : given) {
        if (!withValue.at(*name)(value)) {
            error = "invalid value for " + *name + ": " + value;
            return false;
        }
    }
    if (options.help)
        return true;
    if (options.identity.modelCode.empty() || options.versionText.empty()) {
        error = "--model and --version are required";
        return false;
    }
    if (!unitTypeGiven)
        options.identity.unitType = unitTypeOfModelCode(options.identity.modelCode);
    if (!variantGiven) {
        const std::string& source =
            options.identity.internalId.empty() ? options.identity.modelCode : options.identity.internalId;
        options.identity.variantLetter = source.empty() ? 0 : source[0];
    }
    if (options.paceBaud > 0)
        options.link.baud = options.paceBaud;
    return true;
}

} // namespace sim
