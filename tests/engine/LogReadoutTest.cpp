// The log readout against the simulated device's log lists: the readout text and file, the pointer
// walk with its repeats, the limits that end a readout, cancelling, and the bus's tries.
#include "engine/LogReadout.h"
#include "model/CsvTable.h"
#include "platform/ErrorText.h"
#include "support/InjectedFaults.h"
#include "support/SimBus.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

namespace {

// Fixed text the readout's clock returns, so every "End of readout" line and proposed file name is
// predictable; the file name shows its colons turned into hyphens.
constexpr const char* kTime = "2026-03-07 14:05:09";
// List indexes given to run, in the same order as the names listNames returns.
constexpr int kInterval = 0, kDaily = 1, kEvents = 2, kBatch = 3;

// Reads the whole file in binary mode, so CR LF line ends and Latin-1 bytes compare byte for byte.
std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Calls back on every record read.
struct RecordHook : LogReadout::Observer {
    // Gets the running count of records read; tests use it to change the bus's faults or to cancel
    // partway through a readout.
    std::function<void(int)> onRecord;
    std::function<void(int)> onRegister;
    // The second argument is ignored, and an empty function is skipped, so a test sets only the
    // hooks it needs.
    void recordsRead(int records, int) override {
        if (onRecord)
            onRecord(records);
    }
    // Passes only the register number; the cancel test uses it to act while the serial number is
    // being read.
    void registerRead(int reg, int, const RegisterReading&) override {
        if (onRegister)
            onRegister(reg);
    }
};

class LogReadoutTest : public ::testing::Test {
protected:
    // Rebuilds device, bus and readout in that order, because the bus refers to the device and the
    // readout to the bus and the hook; calling it again gives a test a fresh set with no faults
    // left over.
    void startDevice(int intervalRecords = 24) {
        sim::DeviceIdentity identity;
        identity.modelCode = "K115FC";
        identity.optionText = "-EG-ZL";
        identity.firmwareVersion = 30701;
        identity.serialNumber = 1234;
        device = std::make_unique<sim::SimulatedDevice>(identity, std::vector<sim::RegisterDefinition>{},
                                                        sim::LinkSettings{});
        // The interval log's length, which the limit cases set to 150 and 10050 records.
        device->setLogRecords(intervalRecords);
        bus = std::make_unique<SimBus>(*device);
        readout = std::make_unique<LogReadout>(*bus, &hook);
        readout->setClock([] { return std::string(kTime); });
    }
    // Every test starts with an interval log of 24 records.
    void SetUp() override { startDevice(); }

    // The requests of the readout at one register.
    size_t requestsAt(int reg) const {
        // Counts every request the bus saw at one register, whether it succeeded or not.
        return static_cast<size_t>(std::count_if(bus->requests.begin(), bus->requests.end(),
                                                 [reg](const SimBus::Request& r) { return r.reg == reg; }));
    }
    // The min keeps the start iterator inside the lines when more lines are asked for than exist,
    // returning all of them.
    std::vector<std::string> lastLines(size_t count) const {
        const auto& lines = readout->lines();
        return {lines.end() - static_cast<long>(std::min(count, lines.size())), lines.end()};
    }

    std::unique_ptr<sim::SimulatedDevice> device;
    std::unique_ptr<SimBus> bus;
    RecordHook hook;
    std::unique_ptr<LogReadout> readout;
};

// The 71-character rule that frames the record lines of a readout.
const std::string kRule(71, '=');

} // namespace

TEST_F(LogReadoutTest, ListsAreNamedByTheTextBeforeTheirSemicolonWithoutTrailingBlanks) {
    EXPECT_EQ(readout->listNames(),
              (std::vector<std::string>{"Interval log", "Daily log", "Event log", "Batch log"}));

    // A list whose name cannot be read keeps its place, so the lists after it keep their indexes.
    bus->loseAnswer = [](const SimBus::Request& r) { return r.reg == LogReadout::kName; };
    // Each lost name leaves an empty entry, yet the list count still gives four entries.
    EXPECT_EQ(readout->listNames(), (std::vector<std::string>{"", "", "", ""}));
    bus->exceptionAt[LogReadout::kListCount] = 2;
    // Without the list count no names are read at all.
    EXPECT_TRUE(readout->listNames().empty()) << "no list count, no lists";
}

TEST_F(LogReadoutTest, AListIsSavedAsTheExpectedFile) {
    // Three tries are set on the bus so the test can see the readout change them and give them
    // back.
    bus->SetTries(3);
    int triesWhileReading = 0;
    // Records what the bus holds while records are being read: the readout runs with one try and
    // does its own repeats.
    hook.onRecord = [&](int) { triesWhileReading = bus->Tries(); };

    EXPECT_TRUE(readout->run("Daily log", kDaily).succeeded());
    TempDir folder;
    std::string error;
    ASSERT_TRUE(readout->save(folder.path() / "out.csv", error)) << error;
    EXPECT_EQ(fileText(folder.path() / "out.csv"),
              fileText(TESSALINE_SOURCE_DIR "/tests/engine/data/daily-log-readout.csv"));
    // The name joins the list name, the serial number padded to seven digits (1234 gives
    // "0001234") and the clock text with hyphens for colons.
    EXPECT_EQ(readout->proposedFileName(), "Daily log - 0001234 - 2026-03-07 14-05-09.csv");
    EXPECT_EQ(triesWhileReading, 1);
    EXPECT_EQ(bus->Tries(), 3) << "tries given back";
    // First, then Up until the end of the list: every record read once.
    EXPECT_EQ(requestsAt(LogReadout::kFirst), 1u);
    // First gives record 1, six Ups give records 2 to 7, and a seventh Up meets the end of the
    // list, which becomes the "0000008;NO RECORD FOUND" line.
    EXPECT_EQ(requestsAt(LogReadout::kUp), 7u);
    EXPECT_EQ(requestsAt(LogReadout::kCurrent), 0u);
}

// The readout is in the device's memory no longer: a file it replaces must survive a failed save.
TEST_F(LogReadoutTest, AFailedSaveKeepsTheOldFileAndSaysWhy) {
    ASSERT_TRUE(readout->run("Daily log", kDaily).succeeded());
    // Each save fault is tried in a fresh folder holding an older file of the same name.
    for (const SaveFault& fault : saveFaults()) {
        SCOPED_TRACE(platform::errorText(fault.error));
        TempDir folder;
        const auto file = folder.write("daily.csv", "yesterday's readout\r\n");
        InjectedFaults faults;
        // Makes the next call of the given kind fail with the given error, so each fault hits one
        // step of the save.
        faults.failNext(fault.call, fault.error);
        std::string error;
        EXPECT_FALSE(readout->save(file, error));
        // The error names the file and the platform's text for the failure.
        EXPECT_EQ(error, file.string() + ": " + platform::errorText(fault.error));
        EXPECT_EQ(folder.read("daily.csv"), "yesterday's readout\r\n");
        // No other file is left in the folder after the failed save.
        EXPECT_EQ(folder.names(), std::vector<std::string>{"daily.csv"});
    }
}

TEST_F(LogReadoutTest, AnEmptyListYieldsOneRecordLine) {
    EXPECT_TRUE(readout->run("Event log", kEvents).succeeded());
    const std::vector<std::string> expected = {"There are 0 records in this list.",
                                               kRule,
                                               "## read;Date;Time;Event",
                                               "0000001;NO RECORD FOUND",
                                               kRule,
                                               "End of readout: Event log - 0001234 - " + std::string(kTime),
                                               "Total number of retries: 0"};
    EXPECT_EQ(lastLines(expected.size()), expected);
    // One line comes before the shown ones: the header line that precedes "There are N records".
    EXPECT_EQ(readout->lines().size(), expected.size() + 1);
    // The First read already meets the end, so no Up follows.
    EXPECT_EQ(requestsAt(LogReadout::kUp), 0u);
}

TEST_F(LogReadoutTest, ALostUpAnswerIsMadeGoodByReadingTheCurrentRecord) {
    int ups = 0;
    // Only the third Up loses its answer; every other request is answered.
    bus->loseAnswer = [&](const SimBus::Request& r) { return r.reg == LogReadout::kUp && ++ups == 3; };
    EXPECT_TRUE(readout->run("Daily log", kDaily).succeeded());
    const auto& lines = readout->lines();
    // The first 18 characters are the seven-digit record number, the semicolon and the first ten
    // characters of the date field: 7 + 1 + 10.
    for (int day = 1; day <= 7; ++day)
        EXPECT_EQ(lines[static_cast<size_t>(3 + day)].substr(0, 18),
                  "000000" + std::to_string(day) + ";2026-01-0" + std::to_string(day))
            << "no gap, no duplicate";
    EXPECT_EQ(lines[11], "0000008;NO RECORD FOUND");
    // The one lost answer counts as one retry.
    EXPECT_EQ(lines.back(), "Total number of retries: 1");
    // The repeat reads the current record once instead of stepping Up again, and the records still
    // come out once each.
    EXPECT_EQ(requestsAt(LogReadout::kCurrent), 1u);
}

TEST_F(LogReadoutTest, ReadoutsFailAtTheirLimits) {
    struct Case {
        const char* what;
        int intervalRecords;
        std::function<void(SimBus&)> fault;
        std::string lastRecord;
        int errors;
    };
    // The second and fourth fields set the interval log's length and the faults; the last two give
    // the final record line and the error count the closing line must show.
    const std::vector<Case> cases = {
        {"a record that five repeats do not bring", 24,
         [](SimBus& bus) {
             // With Up and Current both silent, record 2 never comes; it is written as its number
             // alone, after five errors.
             bus.silentAt = {LogReadout::kUp, LogReadout::kCurrent};
         },
         "0000002;", 5},
        {"a list whose records cannot be read", 24,
         [](SimBus& bus) { bus.exceptionAt[LogReadout::kFirst] = 4; }, "0000001;", 15},
        {"a hundred repeats over the readout", 150,
         [](SimBus& bus) {
             // Every Up loses its answer, so each record after the first costs one retry: record 1
             // comes from First, records 2 to 101 cost 100 retries, and the readout ends after
             // record 101.
             bus.loseAnswer = [](const SimBus::Request& r) { return r.reg == LogReadout::kUp; };
         },
         "0000101;2026-01-19;04:00:00;3500;12.5", 100},
        {"ten thousand lines", 10050, [](SimBus&) {}, "0009996;2027-03-07;11:00:00;250875;12.5", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh device, so one case's faults do not reach the next.
        startDevice(c.intervalRecords);
        c.fault(*bus);
        const DeviceResult result = readout->run("Interval log", kInterval);
        EXPECT_EQ(result.kind(), DeviceResult::ValuesFailed);
        EXPECT_EQ(result.message(), "Readout NOT successful!");
        const std::vector<std::string> closing = {
            c.lastRecord, kRule, "End of readout: Interval log - 0001234 - " + std::string(kTime),
            "Total number of errors: " + std::to_string(c.errors) +
                " - errors forced termination of readout.",
            "Readout NOT successful!"};
        // The last case ends at its line limit: four lines come before record 1, so record 9996 is
        // the ten thousandth line.
        EXPECT_EQ(lastLines(closing.size()), closing);
    }
    // The ten thousand lines of the last case, plus the four closing lines appended after the
    // limit.
    EXPECT_EQ(readout->lines().size(), 10000u + 4u);
}

// The port fails under the readout (an adapter pulled out): every later read would fail too, so the
// readout ends there, after the one read that met it, and keeps the port's reason.
TEST_F(LogReadoutTest, APortThatFailsEndsTheReadoutAtOnce) {
    const std::string failure = "/dev/ttyUSB0: Input/output error";
    // After the third record the port fails and Up and Current go silent, so the fourth record's
    // read is the one that meets the failure.
    hook.onRecord = [&](int records) {
        if (records == 3) {
            bus->portFailure = failure;
            bus->silentAt = {LogReadout::kUp, LogReadout::kCurrent};
        }
    };
    const DeviceResult result = readout->run("Interval log", kInterval);
    EXPECT_EQ(result.kind(), DeviceResult::PortFailed);
    // The result message is the port's own text followed by a period.
    EXPECT_EQ(result.message(), failure + ".");
    EXPECT_EQ(requestsAt(LogReadout::kCurrent), 0u) << "no repeat on a failed port";
    const std::vector<std::string> closing = {
        "0000004;", kRule, "End of readout: Interval log - 0001234 - " + std::string(kTime),
        "Total number of errors: 1 - errors forced termination of readout.", "Readout NOT successful!"};
    EXPECT_EQ(lastLines(closing.size()), closing);
    // In the table the record the port failed under keeps its row, with its number alone.
    const auto rows = CsvTable::Parse(readout->tableText());
    // A header row plus records 1 to 4.
    ASSERT_EQ(rows.size(), 1u + 4u);
    EXPECT_EQ(rows[3], (std::vector<std::string>{"0000003", "2026-01-15", "02:00:00", "1050", "12.5"}));
    EXPECT_EQ(rows[4], std::vector<std::string>{"0000004"});

    // The next readout starts afresh once the port works again.
    bus->portFailure.clear();
    bus->silentAt.clear();
    hook.onRecord = nullptr;
    EXPECT_EQ(readout->run("Daily log", kDaily).kind(), DeviceResult::Success);
}

TEST_F(LogReadoutTest, AFailedSerialNumberKeepsThePreviousTextAndAddsTheClosingLines) {
    ASSERT_TRUE(readout->run("Daily log", kDaily).succeeded());
    // A copy, since the lines are rebuilt by the next run.
    const std::vector<std::string> previous = readout->lines();
    bus->silentAt = {LogReadout::kSerialNumber};
    EXPECT_FALSE(readout->run("Daily log", kDaily).succeeded());
    const auto& lines = readout->lines();
    // The failed run keeps every earlier line and only appends four closing lines.
    ASSERT_EQ(lines.size(), previous.size() + 4);
    EXPECT_TRUE(std::equal(previous.begin(), previous.end(), lines.begin()));
    // With no serial number read, the number shows as seven zeros.
    EXPECT_EQ(lines[previous.size() + 1], "End of readout: Daily log - 0000000 - " + std::string(kTime));
    EXPECT_EQ(lines.back(), "Readout NOT successful!");
    // One read from the first run, then a read and five repeats in the failed run.
    EXPECT_EQ(requestsAt(LogReadout::kSerialNumber), 1u + 6u) << "a read and five repeats";
    EXPECT_EQ(readout->proposedFileName(), "Daily log - 0000000 - 2026-03-07 14-05-09.csv");
}

TEST_F(LogReadoutTest, ACancelledReadoutStopsAfterTheRecordInHandAndEndsLikeASuccessfulOne) {
    // The cancel is asked for while the third record is in hand; that record is still written.
    hook.onRecord = [&](int records) {
        if (records == 3)
            readout->requestCancel();
    };
    EXPECT_TRUE(readout->run("Interval log", kInterval).succeeded());
    // The record line, the rule, the end line and the retry count: the same close as a readout
    // that reached the end.
    const auto lines = lastLines(4);
    EXPECT_EQ(lines[0].substr(0, 8), "0000003;");
    EXPECT_EQ(lines[3], "Total number of retries: 0");
    EXPECT_FALSE(readout->reading());

    hook.onRecord = nullptr;
    // A cancel does not carry over: the whole daily log is read, up to its end mark.
    EXPECT_TRUE(readout->run("Daily log", kDaily).succeeded()) << "the next readout starts uncancelled";
    EXPECT_EQ(readout->lines()[11], "0000008;NO RECORD FOUND");

    // Asked for before the records come, the cancel stops the readout after the first record.
    bool readingAtSerial = false;
    // Cancels while the serial number is read, before any record comes.
    hook.onRegister = [&](int reg) {
        if (reg == LogReadout::kSerialNumber) {
            readingAtSerial = readout->reading();
            readout->requestCancel();
        }
    };
    EXPECT_TRUE(readout->run("Interval log", kInterval).succeeded());
    // The readout already counts as reading while it reads the serial number.
    EXPECT_TRUE(readingAtSerial);
    // Four opening lines, the first record and three closing lines.
    EXPECT_EQ(readout->lines().size(), 4u + 1u + 3u);
}

TEST_F(LogReadoutTest, RecordTextsEndAtTheirZeroByteAndKeepTheirLinesInTheFile) {
    EXPECT_TRUE(readout->run("Batch log", kBatch).succeeded());
    const std::vector<std::string> records(readout->lines().begin() + 4, readout->lines().begin() + 9);
    EXPECT_EQ(records, (std::vector<std::string>{"0000001;1;Diesel;1500.0;21.5\xB0"
                                                 "C",
                                                 "0000002;2;Heiz\xF6l;980.5;19.0\xB0"
                                                 "C",
                                                 "0000003;3;Water;12.0;4.0\xB0"
                                                 "C",
                                                 "0000004;4;Glycol??50%;300.0;-5.0\xB0"
                                                 "C",
                                                 "0000005;NO RECORD FOUND"}));
    std::istringstream file(readout->fileText());
    std::string line;
    size_t count = 0;
    while (std::getline(file, line))
        ++count;
    // Each readout line is exactly one line of the file text, so no record text carries a line
    // break into the file.
    EXPECT_EQ(count, readout->lines().size());

    // Saved for spreadsheets, the device's Latin-1 texts become UTF-8 and nothing else changes.
    TempDir folder;
    std::string error;
    ASSERT_TRUE(readout->save(folder.path() / "utf8.csv", error, LogReadout::Format::Utf8)) << error;
    // The expected UTF-8 file is the plain file text with each Latin-1 byte replaced by its
    // two-byte UTF-8 form.
    std::string expected = readout->fileText();
    for (const auto& [latin1, utf8] :
         {std::pair<std::string, std::string>{"\xF6", "\xC3\xB6"}, {"\xB0", "\xC2\xB0"}})
        for (size_t at = expected.find(latin1); at != std::string::npos;
             at = expected.find(latin1, at + utf8.size()))
            expected.replace(at, latin1.size(), utf8);
    EXPECT_EQ(fileText(folder.path() / "utf8.csv"), expected);
    // Checks one converted record directly, so an empty or unchanged expectation cannot pass.
    EXPECT_NE(expected.find("Heiz\xC3\xB6l;980.5;19.0\xC2\xB0"
                            "C"),
              std::string::npos);
}

// The table for spreadsheets: a header row from the device's header line, a row of fields for each
// record, the end mark left out, the device's Latin-1 texts in UTF-8.
TEST_F(LogReadoutTest, TheTableHasAHeaderRowAndARowOfFieldsForEachRecord) {
    ASSERT_TRUE(readout->run("Batch log", kBatch).succeeded());
    // The "## read" header field becomes "Record", and the end mark gets no row.
    const std::vector<std::vector<std::string>> expected = {
        {"Record", "Batch", "Product", "Volume", "Temperature"},
        {"0000001", "1", "Diesel", "1500.0",
         "21.5\xC2\xB0"
         "C"},
        {"0000002", "2", "Heiz\xC3\xB6l", "980.5",
         "19.0\xC2\xB0"
         "C"},
        {"0000003", "3", "Water", "12.0",
         "4.0\xC2\xB0"
         "C"},
        {"0000004", "4", "Glycol??50%", "300.0",
         "-5.0\xC2\xB0"
         "C"}};
    EXPECT_EQ(CsvTable::Parse(readout->tableText()), expected);
    // The header row is 39 characters plus CR LF, 41 in all.
    EXPECT_EQ(readout->tableText().substr(0, 41), "Record,Batch,Product,Volume,Temperature\r\n");

    TempDir folder;
    std::string error;
    ASSERT_TRUE(readout->save(folder.path() / "table.csv", error, LogReadout::Format::Table)) << error;
    // Saved as a table, the file holds exactly the table text.
    EXPECT_EQ(fileText(folder.path() / "table.csv"), readout->tableText());

    // An empty list is a header row alone.
    ASSERT_TRUE(readout->run("Event log", kEvents).succeeded());
    // The Event log's header gives the columns, and with no records nothing follows it.
    EXPECT_EQ(readout->tableText(), "Record,Date,Time,Event\r\n");
}
