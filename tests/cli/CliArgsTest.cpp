#include "cli/CliArgs.h"

#include <gtest/gtest.h>

TEST(CliArgs, SplitsOptionsFlagsAndPositionals) {
    const CliArgs args({"in.kxc", "--speed", "9600", "--trace", "--", "--port", "--x", "out.kxc"},
                       {"--trace"});
    EXPECT_TRUE(args.ok());
    EXPECT_TRUE(args.flag("--trace"));
    EXPECT_EQ(args.option("--speed", "1200"), "9600");
    // An option's value is taken as it stands, even when it looks like an option.
    EXPECT_EQ(args.option("--port"), "--x");
    EXPECT_EQ(args.option("--parity"), std::nullopt);
    EXPECT_EQ(args.positionals(), (std::vector<std::string>{"in.kxc", "--", "out.kxc"}));
    EXPECT_EQ(args.unexpected(3), "");
}

TEST(CliArgs, NamesTheFirstUsageError) {
    struct Case {
        std::vector<std::string> arguments;
        size_t positionals;
        std::string error;
    };
    // The caller asks for --address only.
    const Case cases[] = {
        {{"--colour", "red", "a"}, 1, "Unknown option --colour."},
        // An option the command does not know is unknown, also where it comes last without a value.
        {{"a", "--colour"}, 1, "Unknown option --colour."},
        {{"a", "--address"}, 1, "Option --address needs a value."},
        {{"--colour", "red", "--address"}, 0, "Unknown option --colour."},
        {{"--address", "3"}, 1, "Unexpected arguments."},
        {{"a", "b"}, 1, "Unexpected arguments."},
        {{"--address", "3", "a"}, 1, ""},
    };
    for (const Case& c : cases) {
        const CliArgs args(c.arguments, {});
        args.option("--address");
        EXPECT_EQ(args.unexpected(c.positionals), c.error) << c.arguments.back();
    }
}
