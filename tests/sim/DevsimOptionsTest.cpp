/*
 * Tests sim::parseDevsimOptions, which fills a DevsimOptions from devsim's argument list or
 * returns false with a message in error. It checks the defaults derived from the model code and
 * version, and every field that a full argument list sets. It also checks which values and
 * command-line shapes are refused, and with which messages. Comma-separated lists for --model,
 * --version, --address and --serial become one entry in devices per address. The parsed helper
 * runs the parser and reports the parser's own message when it refuses.
 */
#include "DevsimOptions.h"

#include <gtest/gtest.h>

using sim::DevsimOptions;

namespace {

DevsimOptions parsed(std::vector<std::string> args) {
    DevsimOptions options;
    std::string error;
    // The options are returned even after a failed parse, so the calling test carries on with the
    // failure already reported.
    EXPECT_TRUE(sim::parseDevsimOptions(args, options, error)) << error;
    return options;
}

} // namespace

TEST(DevsimOptions, DefaultsComeFromTheModelCode) {
    auto options = parsed({"--model", "K327FR", "--version", "30702"});
    // The version is zero-padded to six digits: 30702 becomes "030702", while firmwareVersion
    // keeps the number.
    EXPECT_EQ(options.versionText, "030702");
    EXPECT_EQ(options.identity.firmwareVersion, 30702);
    // From the model code "K327FR" the test expects unit type 327 and variant letter 'K'.
    EXPECT_EQ(options.identity.unitType, 327);
    EXPECT_EQ(options.identity.variantLetter, 'K');
    EXPECT_EQ(options.identity.serialNumber, 1u);
    EXPECT_EQ(options.link.address, 1);
    EXPECT_EQ(options.link.framing, sim::Framing::Rtu);
    EXPECT_EQ(options.link.mode, sim::CommMode::Standard);
    EXPECT_EQ(options.readOnlyWrites.action, sim::ReadOnlyWrites::Action::Refuse);

    // This list moves each field off its default. Fault flags are named by the sim::fault
    // constants, and some of them take the value that follows.
    options = parsed({"--model",
                      "K327FR",
                      "--version",
                      "030702",
                      "--internal-id",
                      "N119BT",
                      "--unit-type",
                      "5",
                      "--variant",
                      "Q",
                      "--pace",
                      "19200",
                      "--read-only-write",
                      "4",
                      sim::fault::kException,
                      "1181:6",
                      sim::fault::kLimit,
                      "2",
                      sim::fault::kSilent,
                      sim::fault::kSplit,
                      "40",
                      sim::fault::kTruncated,
                      sim::fault::kGarbage,
                      sim::fault::kRate,
                      "10",
                      sim::fault::kSeed,
                      "99",
                      sim::fault::kReport,
                      "--mode",
                      "kx300"});
    EXPECT_EQ(options.identity.unitType, 5);
    EXPECT_EQ(options.identity.variantLetter, 'Q');
    EXPECT_EQ(options.link.baud, 19200);
    EXPECT_EQ(options.link.mode, sim::CommMode::Kx300);
    EXPECT_EQ(options.readOnlyWrites.exceptionCode, 4);
    // The value "1181:6" splits at the colon into the register and the exception code.
    EXPECT_EQ(options.faults.exceptionRegister, 1181);
    EXPECT_EQ(options.faults.exceptionCode, 6);
    EXPECT_EQ(options.faults.limit, 2);
    EXPECT_TRUE(options.faults.silent);
    EXPECT_EQ(options.faults.splitMs, 40);
    EXPECT_TRUE(options.faults.truncated);
    EXPECT_TRUE(options.faults.garbage);
    EXPECT_EQ(options.faults.ratePercent, 10);
    EXPECT_EQ(options.faults.seed, 99u);
    EXPECT_TRUE(options.faults.report);
}

TEST(DevsimOptions, RefusesValuesItCannotUse) {
    // The refused cases are: a seven-digit version, a version with a letter, a negative serial, an
    // unknown protocol, a two-letter variant, an exception fault without a code, a read-only
    // exception code of 0, and an option with no value.
    const std::vector<std::vector<std::string>> cases = {
        {"--model", "K327FR", "--version", "0307021"},
        {"--model", "K327FR", "--version", "3a"},
        {"--model", "K327FR", "--version", "030702", "--serial", "-1"},
        {"--model", "K327FR", "--version", "030702", "--protocol", "tcp"},
        {"--model", "K327FR", "--version", "030702", "--variant", "AB"},
        {"--model", "K327FR", "--version", "030702", sim::fault::kException, "165"},
        {"--model", "K327FR", "--version", "030702", "--read-only-write", "0"},
        {"--model", "K327FR", "--version", "030702", "--com"},
    };
    for (const auto& args : cases) {
        DevsimOptions options;
        std::string error;
        // The message names the last argument, which is the offending one in each case.
        EXPECT_FALSE(sim::parseDevsimOptions(args, options, error)) << args[args.size() - 1];
        EXPECT_FALSE(error.empty());
    }
}

TEST(DevsimOptions, ReadsTheCommandLineAsTheToolDoes) {
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    const Case cases[] = {
        {{"--model", "K327FR", "--version", "030702", "--com"}, "Option --com needs a value."},
        {{"--model", "K327FR", "--version", "030702", "stray"}, "Unexpected arguments."},
        // A misspelt option last on the line is unknown, not short of a value.
        {{"--model", "K327FR", "--version", "030702", "--fault-slient"}, "unknown option: --fault-slient"},
    };
    for (const Case& c : cases) {
        DevsimOptions options;
        std::string error;
        EXPECT_FALSE(sim::parseDevsimOptions(c.arguments, options, error));
        EXPECT_EQ(error, c.error);
    }
    // Flags and options in any order; the last of a repeated option counts.
    const auto options = parsed({sim::fault::kBadChecksum, "--address", "7", "--model", "K327FR", "--address",
                                 "9", "--version", "030702"});
    EXPECT_TRUE(options.faults.badChecksum);
    // The second --address 9 replaces the earlier 7.
    EXPECT_EQ(options.link.address, 9);
}

TEST(DevsimOptions, AnAddressListPutsADeviceAtEachAddress) {
    // Two models, two versions and two addresses give two devices. The single serial counts on
    // from 100, and the single options value applies to both.
    auto options = parsed({"--model", "K327FR,K115FC", "--version", "30702,30701", "--address", "4,9",
                           "--serial", "100", "--options", "-EG"});
    ASSERT_EQ(options.devices.size(), 2u);
    EXPECT_EQ(options.devices[0].address, 4);
    EXPECT_EQ(options.devices[0].identity.modelCode, "K327FR");
    EXPECT_EQ(options.devices[0].identity.unitType, 327);
    EXPECT_EQ(options.devices[1].address, 9);
    EXPECT_EQ(options.devices[1].versionText, "030701");
    EXPECT_EQ(options.devices[1].identity.firmwareVersion, 30701);
    EXPECT_EQ(options.devices[1].identity.unitType, 115);
    EXPECT_EQ(options.devices[1].identity.serialNumber, 101u) << "counts on from the first";
    EXPECT_EQ(options.devices[1].identity.optionText, "-EG") << "one value for all";
    // The top-level link and identity follow the first device.
    EXPECT_EQ(options.link.address, 4);
    EXPECT_EQ(options.identity.modelCode, "K327FR");

    // Without lists there is still exactly one device, at the default address 1 with serial 1.
    options = parsed({"--model", "K327FR", "--version", "30702"});
    ASSERT_EQ(options.devices.size(), 1u);
    EXPECT_EQ(options.devices[0].address, 1);
    EXPECT_EQ(options.devices[0].identity.serialNumber, 1u);

    // Lists are refused when --serial has more values than there are addresses, when an address
    // repeats, or when a list item is empty.
    const std::pair<std::vector<std::string>, std::string> wrong[] = {
        {{"--model", "K327FR", "--version", "30702", "--address", "4,9", "--serial", "1,2,3"},
         "--serial gives 3 values for 2 addresses"},
        {{"--model", "K327FR", "--version", "30702", "--address", "4,4"}, "invalid value for --address: 4,4"},
        {{"--model", "K327FR", "--version", "30702", "--address", "4,"}, "invalid value for --address: 4,"},
    };
    for (const auto& [arguments, message] : wrong) {
        DevsimOptions rejected;
        std::string error;
        EXPECT_FALSE(sim::parseDevsimOptions(arguments, rejected, error));
        EXPECT_EQ(error, message);
    }
}
