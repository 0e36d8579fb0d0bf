/*
 * Turns the device simulator's command line into DevsimOptions and then into one BusDevice per
 * address. Options with a value are handlers in a map keyed by option name, and flags are pointers
 * to the bool they set. Every name is first looked up in CliArgs, so unknown options and stray
 * arguments are reported before any value is judged. The handlers then validate and store each
 * value, putting list-valued identity options into IdentityLists. Last, --model and --version are
 * required, --pace sets the link speed, and buildDevices pairs the lists with the addresses.
 */
#include "DevsimOptions.h"

#include "cli/CliArgs.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <map>
#include <set>
#include <utility>

namespace sim {

namespace {

// Accepts only a whole decimal string inside [low, high]. from_chars must consume every character,
// so "", " 12" and "+12" fail, and text too large for long long sets ec. On a false return value
// may already hold a parsed number: "12x" stores 12.
bool readNumber(const std::string& text, long long low, long long high, long long& value) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && value >= low && value <= high;
}

// Empty text is refused, and so is any sign or space, though from_chars alone would take a leading
// '-'.
bool allDigits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// Without a unit type of its own the device takes the number in the model code's characters 2 to 4,
// as the tool does when a model is chosen by its code.
int unitTypeOfModelCode(const std::string& code) {
    int value = 0;
    // Reads only indexes 1 to 3 and stops at the first non-digit. "F100X" gives 100, "K3A" gives
    // 3, and "FZ100" gives 0 because index 1 is a letter.
    for (size_t i = 1; i < code.size() && i < 4 && code[i] >= '0' && code[i] <= '9'; ++i)
        value = value * 10 + (code[i] - '0');
    return value;
}

// Left-pads with zeros to six characters, so "30700" becomes "030700". The text must be at most
// six characters long, which the --version handler checks before calling.
std::string paddedVersion(const std::string& digits) {
    return std::string(6 - digits.size(), '0') + digits;
}

// The identity options that may name one value for every device or one for each address.
struct IdentityLists {
    // Each list is empty when its option was absent, holds one item to share, or holds one item
    // per address. Addresses are distinct and each lies in 1 to 255.
    std::vector<int> addresses;
    std::vector<uint32_t> serials;
    std::vector<std::string> models, versions, internalIds, optionTexts;
};

// The item of a list for the device at index, or the one item every device shares.
const std::string& itemFor(const std::vector<std::string>& items, size_t index, const std::string& none) {
    // An empty list means the option was not given, so the caller's default, taken from options,
    // is used.
    if (items.empty())
        return none;
    // With more than one item, index must be below the list's size, which buildDevices has checked
    // before calling.
    return items.size() == 1 ? items[0] : items[index];
}

// Every device of the bus from the lists; false with the message when a list does not fit the
// addresses. Without a list of serial numbers each further device counts on from the first's.
bool buildDevices(const IdentityLists& lists, DevsimOptions& options, bool unitTypeGiven, bool variantGiven,
                  std::string& error) {
    // Without an --address list there is still one device, at options.link.address.
    const size_t count = std::max<size_t>(1, lists.addresses.size());
    const std::pair<const char*, size_t> sizes[] = {
        {"--serial", lists.serials.size()},      {"--model", lists.models.size()},
        {"--version", lists.versions.size()},    {"--internal-id", lists.internalIds.size()},
        {"--options", lists.optionTexts.size()},
    };
    // A list of one is shared, so only longer lists must match the device count. For example,
    // --address 1,5 with --serial 7,8,9 is refused.
    for (const auto& [name, size] : sizes) {
        if (size > 1 && size != count) {
            error = std::string(name) + " gives " + std::to_string(size) + " values for " +
                    std::to_string(count) + " addresses";
            return false;
        }
    }
    options.devices.clear();
    for (size_t i = 0; i < count; ++i) {
        BusDevice device;
        // Starts from the first device's identity, so a unit type or variant given on the command
        // line reaches every device.
        device.identity = options.identity;
        device.address = lists.addresses.empty() ? options.link.address : lists.addresses[i];
        device.identity.modelCode = itemFor(lists.models, i, options.identity.modelCode);
        device.identity.internalId = itemFor(lists.internalIds, i, options.identity.internalId);
        device.identity.optionText = itemFor(lists.optionTexts, i, options.identity.optionText);
        device.versionText = itemFor(lists.versions, i, options.versionText);
        // stoi turns the padded digits into the number: "030700" gives 30700.
        device.identity.firmwareVersion = std::stoi(device.versionText);
        // A single --serial value is the first device's, and the others count up from it. --serial
        // 500 with three addresses gives 500, 501 and 502, wrapping past 4294967295 as uint32_t
        // arithmetic does.
        if (lists.serials.size() > 1)
            device.identity.serialNumber = lists.serials[i];
        else
            device.identity.serialNumber = options.identity.serialNumber + static_cast<uint32_t>(i);
        // Unless given on the line, the unit type follows each device's own model code and the
        // variant its own id. A given value copied from options.identity stays as it is.
        if (!unitTypeGiven)
            device.identity.unitType = unitTypeOfModelCode(device.identity.modelCode);
        if (!variantGiven) {
            // The variant letter is the first character of the internal id, or of the model code
            // when the id is empty. Model "FZ100" without an id gives 'F'.
            const std::string& source =
                device.identity.internalId.empty() ? device.identity.modelCode : device.identity.internalId;
            device.identity.variantLetter = source.empty() ? 0 : source[0];
        }
        options.devices.push_back(device);
    }
    // options.identity ends as the first device's complete identity, including its derived unit
    // type, variant and serial.
    options.identity = options.devices.front().identity;
    return true;
}

} // namespace

std::string devsimUsage() {
    return "usage: tessaline-devsim --model CODE --version VVVVVV [--internal-id ID] [--options -EG-ZL]\n"
           "         [--serial N] [--unit-type N] [--variant L] [--address N] [--protocol rtu|ascii]\n"
           "         [--mode standard|alternative|kx300] [--com N] [--pace BAUD] [--check-speed] [--tcp "
           "PORT]\n"
           "         [--dump FILE] [--cfg-dir DIR]\n"
           "         [--read-only-write CODE|ignore|store] [--log-records N]\n"
           "         [--fault-silent] [--fault-bad-checksum] [--fault-wrong-address]\n"
           "         [--fault-exception REGISTER:CODE] [--fault-delay MS] [--fault-truncated]\n"
           "         [--fault-split MS] [--fault-garbage] [--fault-limit N] [--fault-rate PERCENT]\n"
           "         [--fault-seed N] [--fault-report] [--fault-lost-up N] [--fault-dead-list INDEX]\n"
           "         [--fault-double] [--fault-register REGISTER] [--fault-hang-up N]\n"
           "A bus of several devices: --address 1,5,17 puts one device at each address, all on the one\n"
           "line; --serial, --model, --version, --internal-id and --options then give one value for all or\n"
           "one for each (without a list the serial numbers count on from the first). The faults hit\n"
           "every device; --tcp and --dump serve the first one.\n"
           "--check-speed: the devices answer only while the port runs at their own speed (--pace, or\n"
           "their speed value); at another speed they hear only noise.\n";
}

bool parseDevsimOptions(const std::vector<std::string>& args, DevsimOptions& options, std::string& error) {
    // These record only that the option was named, so buildDevices keeps the given value instead
    // of deriving it from the model code or id.
    bool unitTypeGiven = false;
    bool variantGiven = false;
    // One scratch number shared by every handler. Handlers run one after another, so each
    // overwrites it before reading.
    long long number = 0;
    IdentityLists lists;
    using Handler = std::function<bool(const std::string&)>;
    // Each handler checks its text and stores it into options or lists, returning false for a
    // value it cannot use. The form "(x = y, true)" stores and then reports success.
    const std::map<std::string, Handler> withValue = {
        {"--model",
         [&](const std::string& v) {
             lists.models = CliArgs::listItems(v);
             options.identity.modelCode = lists.models[0];
             // Any empty item refuses the whole model list.
             return std::none_of(lists.models.begin(), lists.models.end(),
                                 [](const std::string& m) { return m.empty(); });
         }},
        {"--version",
         [&](const std::string& v) {
             lists.versions = CliArgs::listItems(v);
             for (auto& version : lists.versions) {
                 // Each version must be one to six digits and is kept padded, so "30700" is stored
                 // as "030700".
                 if (!allDigits(version) || version.size() > 6)
                     return false;
                 version = paddedVersion(version);
             }
             options.versionText = lists.versions[0];
             options.identity.firmwareVersion = std::stoi(options.versionText);
             return true;
         }},
        {"--internal-id",
         [&](const std::string& v) {
             lists.internalIds = CliArgs::listItems(v);
             // Internal ids and option texts are taken as given, with no check on their items.
             return options.identity.internalId = lists.internalIds[0], true;
         }},
        {"--options",
         [&](const std::string& v) {
             lists.optionTexts = CliArgs::listItems(v);
             return options.identity.optionText = lists.optionTexts[0], true;
         }},
        {"--serial",
         [&](const std::string& v) {
             lists.serials.clear();
             for (const auto& item : CliArgs::listItems(v)) {
                 // Each serial must fit in 32 bits, 0 to 4294967295; one bad item refuses the
                 // whole list.
                 if (!readNumber(item, 0, 0xFFFFFFFFLL, number))
                     return false;
                 lists.serials.push_back(static_cast<uint32_t>(number));
             }
             options.identity.serialNumber = lists.serials[0];
             return true;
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
             lists.addresses.clear();
             for (const auto& item : CliArgs::listItems(v)) {
                 // Each address must lie in 1 to 255 and appear once: "1,5,5" is refused.
                 if (!readNumber(item, 1, 255, number) ||
                     std::find(lists.addresses.begin(), lists.addresses.end(), number) !=
                         lists.addresses.end())
                     return false;
                 lists.addresses.push_back(static_cast<int>(number));
             }
             // The first address goes to the link; the rest stay in lists until buildDevices.
             options.link.address = lists.addresses[0];
             return true;
         }},
        {"--protocol",
         [&](const std::string& v) {
             // Framing is set before the name is checked. An unknown name leaves Rtu, but the
             // false return stops parsing anyway.
             options.link.framing = v == "ascii" ? Framing::Ascii : Framing::Rtu;
             return v == "rtu" || v == "ascii";
         }},
        {"--mode",
         [&](const std::string& v) {
             // Mode is likewise set first and falls back to Standard for an unknown name, which
             // the check below refuses.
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
             // Port 0 is allowed here; the default -1 stays when --tcp is absent.
             return readNumber(v, 0, 65535, number) && (options.tcpPort = static_cast<int>(number), true);
         }},
        {"--dump", [&](const std::string& v) { return options.dumpFile = v, !v.empty(); }},
        {"--cfg-dir", [&](const std::string& v) { return options.cfgDir = v, !v.empty(); }},
        {"--read-only-write",
         [&](const std::string& v) {
             using Action = ReadOnlyWrites::Action;
             // The value is a word, ignore or store, or an exception code from 1 to 255. Anything
             // else sets Refuse first and is kept only if it reads as a code, so "2" refuses
             // writes with exception 2.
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
             // Splits at the first colon: "101:4" sets exceptionRegister 101 and exceptionCode 4.
             // The register may be 0 to 65535, the code 1 to 255, and text without a colon is
             // refused.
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
             // A split needs at least 1 ms, while a delay may be 0.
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
    // Flags take no value; each entry points straight at the bool it sets.
    const std::map<std::string, bool*> flags = {
        {fault::kSilent, &options.faults.silent},
        {fault::kBadChecksum, &options.faults.badChecksum},
        {fault::kWrongAddress, &options.faults.wrongAddress},
        {fault::kTruncated, &options.faults.truncated},
        {fault::kGarbage, &options.faults.garbage},
        {fault::kReport, &options.faults.report},
        {fault::kDouble, &options.faults.doubled},
        {"--check-speed", &options.checkSpeed},
        {"--help", &options.help},
    };

    // CliArgs is given the flag names so it can tell flags from options that carry a value.
    std::set<std::string> flagNames;
    for (const auto& [name, target] : flags)
        flagNames.insert(name);
    const CliArgs line(args, flagNames);
    // A flag already true in options stays true. A flag on the line only turns it on; none can
    // turn one off.
    for (const auto& [name, target] : flags)
        *target = *target || line.flag(name);
    // Every option is asked for before any is read, so that an unknown one is reported first.
    std::vector<std::pair<const std::string*, std::string>> given;
    // The pointers into withValue's keys stay valid because the map is never changed afterwards.
    for (const auto& [name, handler] : withValue)
        if (auto value = line.option(name))
            given.emplace_back(&name, *value);
    if (const auto unknown = line.unused(); !unknown.empty()) {
        error = "unknown option: " + unknown.front();
        return false;
    }
    // An empty string from unexpected(0) lets parsing go on; otherwise it is already the message.
    if (error = line.unexpected(0); !error.empty())
        return false;
    // Handlers run in the map's order, sorted by option name, not in command-line order. The first
    // refusal ends parsing with the option and its text.
    for (const auto& [name, value] : given) {
        if (!withValue.at(*name)(value)) {
            error = "invalid value for " + *name + ": " + value;
            return false;
        }
    }
    // --help skips the required checks and device building, so options.devices is left as it was.
    if (options.help)
        return true;
    if (options.identity.modelCode.empty() || options.versionText.empty()) {
        error = "--model and --version are required";
        return false;
    }
    // A paced line sets link.baud to the pace; otherwise it stays at its default.
    if (options.paceBaud > 0)
        options.link.baud = options.paceBaud;
    return buildDevices(lists, options, unitTypeGiven, variantGiven, error);
}

} // namespace sim
