// tessaline-cli report: the device read whole, one HTML page an HTML parser reads back.

#include "CliDeviceFixture.h"

#include <set>

namespace {

using namespace clitest;

// The simulated K115FC the report is taken from: model, six-digit firmware version, option string,
// and extra simulator arguments.
const DemoDevice K115{"K115FC", "030701", "-EG-TP-ZL-ZP-ZU", {"--read-only-write", "store"}};
// The first test skips rather than fails when this interpreter is absent, since readReport needs
// it.
const char* const Python = "/usr/bin/python3";

using Row = std::vector<std::string>;

// The report as Python's HTML parser reads it: one row of tab-separated fields per line.
std::vector<Row> readReport(const std::string& file) {
    // A helper script in the source tree parses the saved page and prints one tab-separated line
    // per item. A non-zero exit fails the expectation but still returns whatever rows were
    // printed.
    const CommandResult read =
        runCommand(Python, {std::string(TESSALINE_SOURCE_DIR) + "/tests/cli/read_report.py", file});
    EXPECT_EQ(read.exitCode, 0) << read.err;
    std::vector<Row> rows;
    std::istringstream lines(read.out);
    for (std::string line; std::getline(lines, line);) {
        Row row;
        // Splits on every tab: "a\tb" gives {"a", "b"}, and an empty line gives one empty field. A
        // length of npos takes the rest of the line.
        for (size_t start = 0, tab = 0; tab != std::string::npos; start = tab + 1) {
            tab = line.find('\t', start);
            row.push_back(line.substr(start, tab == std::string::npos ? tab : tab - start));
        }
        rows.push_back(row);
    }
    return rows;
}

// Keeps the rows of one kind and drops the kind field, so {"title", "X"} comes back as {"X"}.
std::vector<Row> rowsOf(const std::vector<Row>& rows, const std::string& kind) {
    std::vector<Row> found;
    for (const Row& row : rows)
        if (!row.empty() && row[0] == kind)
            found.push_back(Row(row.begin() + 1, row.end()));
    return found;
}

class ReportCommandsTest : public CliDeviceTest {};

} // namespace

TEST_F(ReportCommandsTest, APageAnHtmlParserReadsWithIdentityPagesAndJournal) {
    if (!std::filesystem::exists(Python))
        GTEST_SKIP() << "needs Debian's python3";
    DevsimProcess devsim(TESSALINE_DEVSIM_PATH, devsimArguments(K115));
    ASSERT_TRUE(devsim.started()) << devsim.error();
    const std::string file = path("device.kxc");
    // The whole device is read into a file first, giving the edit and the only-changed write a
    // baseline.
    ASSERT_EQ(onDevice(devsim, "read", {file}).exitCode, 0);
    // A device text in Latin-1 with what HTML must escape.
    edit(file, {{"KFACTFLOWMTRA", "100500"}, {"PRTHEADER1", "Heiz\xf6l <b>&amp;"}});
    // Writing back only the two edited parameters changes the device and puts the K-factor change
    // into the journal checked at the end.
    ASSERT_EQ(onDevice(devsim, "write", {"--only-changed", file}).exitCode, 0);

    const CommandResult report = onDevice(devsim, "report", {path("report.html")});
    ASSERT_EQ(report.exitCode, 0) << report.err;
    EXPECT_EQ(report.out, "Saved the report.\n");
    const auto rows = readReport(path("report.html"));

    // The firmware digits 030701 are shown split into pairs, and the internal id row is present
    // even when empty.
    EXPECT_EQ(rowsOf(rows, "title"), std::vector<Row>{{"Commissioning report K115FC 0004711"}});
    EXPECT_EQ(rowsOf(rows, "identity"), (std::vector<Row>{{"Serial number", "0004711"},
                                                          {"Model", "K115FC"},
                                                          {"Firmware version", "03:07:01"},
                                                          {"Options", "-EG-TP-ZL-ZP-ZU"},
                                                          {"Internal id", ""}}));
    ASSERT_EQ(rowsOf(rows, "date").size(), 1u);
    // rfind at position 0 is a starts-with test, so the date must begin "Date: 20" without pinning
    // the day.
    EXPECT_EQ(rowsOf(rows, "date")[0][0].rfind("Date: 20", 0), 0u);
    EXPECT_EQ(rowsOf(rows, "errors"), std::vector<Row>{{"0 - No errors"}});

    const auto pages = rowsOf(rows, "page");
    // Page rows hold page, caption and value. A caption that is not found yields "(none)", so the
    // test fails with a readable value instead of an out-of-range access.
    auto valueOf = [&pages](const std::string& caption) {
        for (const Row& row : pages)
            if (row.size() == 3 && row[1] == caption)
                return row[2];
        return std::string("(none)");
    };
    EXPECT_EQ(valueOf("K-factor flowmeter A"), "100.500 pulses/L");
    // The Latin-1 byte comes back as its two-byte UTF-8 form, and the markup comes back as literal
    // text, so the page escaped it.
    EXPECT_EQ(valueOf("Ticket header line 1"), "Heiz\xc3\xb6l <b>&amp;");
    EXPECT_EQ(valueOf("Log interval"), "1 hour");
    // Every page of the device that shows a value, in the file's order; the diff of the same file
    // names nothing the report would show otherwise.
    std::set<std::string> captions;
    for (const Row& row : pages)
        captions.insert(row[0]);
    for (const char* page : {"Ticket", "Datalogging"})
        EXPECT_EQ(captions.count(page), 1u) << page;
    // More than eight distinct pages, including Ticket and Datalogging, shows the report lists the
    // device's pages and not only the edited values.
    EXPECT_GT(captions.size(), 8u);
    EXPECT_EQ(onDevice(devsim, "diff", {file}).exitCode, 0);

    const auto journal = rowsOf(rows, "journal");
    bool kFactorLine = false;
    // Journal rows of six fields carry the parameter name at index 1, the old and new shown values
    // at 3 and 4, and the outcome at 5. Any one matching row is enough.
    for (const Row& row : journal)
        kFactorLine =
            kFactorLine || (row.size() == 6 && row[1] == "KFACTFLOWMTRA" && row[3] == "98.250 pulses/L" &&
                            row[4] == "100.500 pulses/L" && row[5] == "written");
    EXPECT_TRUE(kFactorLine);
}

TEST_F(ReportCommandsTest, NoReportWithoutTheWholeDevice) {
    // The empty option string and the hang-up fault mean the device cannot be read whole, so
    // report must exit 1.
    DevsimProcess devsim(TESSALINE_DEVSIM_PATH,
                         devsimArguments({"K115FC", "030701", "", {"--fault-hang-up", "40"}}));
    ASSERT_TRUE(devsim.started()) << devsim.error();
    const CommandResult report = onDevice(devsim, "report", {path("report.html")});
    EXPECT_EQ(report.exitCode, 1);
    // A failed report leaves no file at the target path.
    EXPECT_FALSE(std::filesystem::exists(path("report.html")));
    // A target inside a directory that does not exist also ends in exit 1.
    EXPECT_EQ(onDevice(devsim, "report", {path("missing/report.html")}).exitCode, 1);
}
