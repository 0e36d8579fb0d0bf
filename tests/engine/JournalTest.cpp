// The journal of every write: its file (whole lines only, a header, UTF-8 texts), its times, and the
// lines a write through the session leaves in it.

#include "engine/Journal.h"
#include "DeviceSessionFixture.h"
#include "engine/JournalRecorder.h"
#include "engine/SessionCopy.h"
#include "model/CsvTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

JournalEntry entry(const std::string& id, const std::string& newValue) {
    return {"2026-12-13T15:04:05+01:00", "0004711", "K115FC", "03:07:01",      id,
            "Caption, \"quoted\"",       "1.000",   newValue, Journal::Written};
}

std::vector<std::string> ids(const std::vector<JournalEntry>& entries) {
    std::vector<std::string> result;
    for (const JournalEntry& e : entries)
        result.push_back(e.id);
    return result;
}

// "ID: old -> new (result)", the part of a line a test looks at.
std::vector<std::string> changes(const std::vector<JournalEntry>& entries) {
    std::vector<std::string> result;
    for (const JournalEntry& e : entries)
        result.push_back(e.id + ": " + e.oldValue + " -> " + e.newValue + " (" + e.result + ")");
    return result;
}

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

TEST(JournalFileTest, LinesReadBackAsWrittenUnderOneHeader) {
    TempDir dir;
    Journal journal(dir.path() / "journal.csv");
    ASSERT_TRUE(journal.Append(entry("KFACTTOTAL", "98.250 pulses/L"))) << journal.Failure();
    ASSERT_TRUE(journal.Append(entry("LOGINTERVAL", "line\r\nbreak"))) << journal.Failure();

    const auto rows = CsvTable::Parse(fileText(journal.Path()));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0],
              (std::vector<std::string>{"time", "serial number", "model", "firmware version", "identifier",
                                        "caption", "old value", "new value", "result"}));
    const auto read = Journal::Read(journal.Path());
    ASSERT_TRUE(read);
    ASSERT_EQ(ids(*read), (std::vector<std::string>{"KFACTTOTAL", "LOGINTERVAL"}));
    EXPECT_EQ((*read)[0].caption, "Caption, \"quoted\"");
    EXPECT_EQ((*read)[1].newValue, "line\r\nbreak");
    EXPECT_EQ(Journal::Read(dir.path() / "none.csv")->size(), 0u);
}

// A program killed between two lines leaves the lines it wrote whole; a line cut in the middle of its
// write (a kill, a full disk) is left out and the next line stands apart from it.
TEST(JournalFileTest, AKillBetweenTwoLinesLeavesWholeLines) {
    TempDir dir;
    const auto path = dir.path() / "journal.csv";
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        Journal journal(path);
        journal.Append(entry("FIRST", "1"));
        ::kill(::getpid(), SIGKILL);
        journal.Append(entry("NEVER", "2"));
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(ids(*Journal::Read(path)), std::vector<std::string>{"FIRST"});

    const std::string whole = fileText(path);
    std::ofstream(path, std::ios::binary | std::ios::app) << "2026-12-13T15:04:06+01:00,0004711,K115";
    Journal journal(path);
    ASSERT_TRUE(journal.Append(entry("THIRD", "3")));
    EXPECT_EQ(ids(*Journal::Read(path)), (std::vector<std::string>{"FIRST", "THIRD"}));
    EXPECT_EQ(fileText(path).substr(0, whole.size()), whole);
}

TEST(JournalFileTest, Times) {
    platform::LocalTime t{2026, 3, 7, 9, 5, 2, 3600 + 1800};
    EXPECT_EQ(Journal::TimeText(t), "2026-03-07T09:05:02+01:30");
    t.utcOffset = -5 * 3600;
    EXPECT_EQ(Journal::TimeText(t), "2026-03-07T09:05:02-05:00");

    const int64_t noonUtc = 1797163200; // 2026-12-13T12:00:00Z
    struct Case {
        std::string text;
        std::optional<int64_t> moment;
    };
    const std::vector<Case> moments = {
        {"2026-12-13T12:00:00+00:00", noonUtc},
        {"2026-12-13T13:30:00+01:30", noonUtc},
        {"2026-12-13T07:00:00-05:00", noonUtc},
        {"2026-12-13T12:00:00Z", noonUtc},
        {"2026-12-13T12:00:00", std::nullopt}, // a journal time carries its offset
        {"2026-13-13T12:00:00+00:00", std::nullopt},
        {"13.12.2026 12:00", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : moments)
        EXPECT_EQ(Journal::Moment(c.text), c.moment) << c.text;

    ScopedEnv zone("TZ", "UTC");
    ::tzset();
    EXPECT_EQ(Journal::SinceMoment("2026-12-13"), noonUtc - 12 * 3600);
    EXPECT_EQ(Journal::SinceMoment("2026-12-13T12:00"), noonUtc);
    EXPECT_EQ(Journal::SinceMoment("2026-12-13 12:00:00"), noonUtc);
    EXPECT_EQ(Journal::SinceMoment("2026-12-13T13:00+01:00"), noonUtc);
    EXPECT_EQ(Journal::SinceMoment("yesterday"), std::nullopt);
    EXPECT_EQ(Journal::SinceMoment("2026-12-13T25:00"), std::nullopt);
}

TEST(JournalFileTest, SerialNumbers) {
    EXPECT_TRUE(Journal::SameSerial("0004711", 4711));
    EXPECT_FALSE(Journal::SameSerial("0004711", 471));
    EXPECT_FALSE(Journal::SameSerial("", 0));
}

namespace {

class JournalRecorderTest : public DeviceSessionFixture, public ::testing::Test {
protected:
    std::filesystem::path journalPath() const { return appDir.path() / "journal.csv"; }
    std::vector<JournalEntry> lines() const { return *Journal::Read(journalPath()); }
};

} // namespace

// Old values come from the device as last read; each value sent is a line, a failed one with its
// reason, and a value the device holds otherwise after the read-back gets a line of its own.
TEST_F(JournalRecorderTest, OneLinePerValueSentWithOldAndNewAsThePagesShowThem) {
    startDevice(K115FC);
    connect();
    ASSERT_TRUE(session.ReadAllValues(0).succeeded());
    session.device.setWriteLogClock(false);
    session.MirrorKFactorSettings();
    parameter("KFACTFLOWMTRA").setIntValue(100500);
    parameter("LOGINTERVAL").setIntValue(10);
    parameter("EGREFTEMP").setFloatValue(25.5f);
    bus->exceptionAt[parameter("EGREFTEMP").registerAddress()] = 2;

    SessionCopy held(session);
    held.session().TakeDeviceValues();
    std::vector<std::string> complaints;
    JournalRecorder recorder(session, &held.session(), Journal(journalPath()),
                             [&complaints](const std::string& why) { complaints.push_back(why); });
    const std::vector<Parameter*> work = {&parameter("EGREFTEMP"), &parameter("KFACTFLOWMTRA"),
                                          &parameter("LOGINTERVAL")};
    EXPECT_EQ(session.WriteValues(work).kind(), DeviceResult::ValuesFailed);
    EXPECT_EQ(changes(lines()),
              (std::vector<std::string>{"EGREFTEMP: 15 -> 25.5 (failed: exception 2, Illegal data address)",
                                        "KFACTFLOWMTRA: 98.250 pulses/L -> 100.500 pulses/L (written)",
                                        "LOGINTERVAL: 1 hour -> 24 hours (written)"}));

    // Someone else changes the interval before the read-back.
    const uint8_t other[] = {5, 0};
    ASSERT_EQ(bus->WriteValue(other, bus->BusAddress(), parameter("LOGINTERVAL").byteSize(),
                              static_cast<uint16_t>(parameter("LOGINTERVAL").registerAddress())),
              0);
    session.ReadValues(work);
    recorder.ReadBack();
    const auto all = lines();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(changes({all[3]}),
              std::vector<std::string>{"LOGINTERVAL: 24 hours -> 30 min (read back different)"});
    const JournalEntry& e = all[1];
    EXPECT_EQ(e.serial, "0004711");
    EXPECT_EQ(e.model, "K115FC");
    EXPECT_EQ(e.firmware, "03:07:01");
    EXPECT_EQ(e.caption, "K-factor flowmeter A");
    EXPECT_TRUE(Journal::Moment(e.time)) << e.time;
    EXPECT_TRUE(complaints.empty());
}

// The device is the truth: a journal that cannot be written is said once, at the first value, and
// every value is still sent.
TEST_F(JournalRecorderTest, AnUnwritableJournalIsSaidAtOnceAndDoesNotStopTheWrite) {
    startDevice(K115FC);
    connect();
    session.MirrorKFactorSettings();
    const auto notAFolder = appDir.write("file", "");
    std::vector<std::string> complaints;
    size_t sentWhenSaid = 0;
    JournalRecorder recorder(session, nullptr, Journal(notAFolder / "journal.csv"),
                             [&](const std::string& why) {
                                 complaints.push_back(why);
                                 sentWhenSaid = bus->requests.size();
                             });
    parameter("KFACTFLOWMTRA").setIntValue(100500);
    const size_t before = bus->requests.size();
    EXPECT_TRUE(session.WriteAllValues(0).succeeded());
    ASSERT_EQ(complaints.size(), 1u);
    EXPECT_NE(complaints[0].find("Not a directory"), std::string::npos) << complaints[0];
    EXPECT_EQ(recorder.Failure(), complaints[0]);
    EXPECT_LE(sentWhenSaid, before + 2); // the serial number check, then the first value
    EXPECT_TRUE(deviceHolds(parameter("KFACTFLOWMTRA")));
}

// A write after the device's values were never read: the old values are not known, and say so by
// staying empty; the new ones are the session's, defaults included.
TEST_F(JournalRecorderTest, OldValuesStayEmptyWhenTheDeviceWasNotRead) {
    startDevice(K115FC);
    connect();
    session.MirrorKFactorSettings();
    EXPECT_FALSE(session.KnowsDeviceValues());
    JournalRecorder recorder(session, nullptr, Journal(journalPath()), nullptr);
    session.SetPassCode(592614);
    ASSERT_TRUE(session.WriteAllValues(0).succeeded());
    const auto all = lines();
    ASSERT_FALSE(all.empty());
    for (const JournalEntry& e : all) {
        EXPECT_EQ(e.oldValue, "") << e.id;
        EXPECT_EQ(e.result, Journal::Written) << e.id;
    }
    // The service code is written, and the journal says so without the code.
    EXPECT_EQ(fileText(journalPath()).find("592614"), std::string::npos);
    const auto written = changes(all);
    EXPECT_NE(std::find(written.begin(), written.end(), "passCode:  -> (not shown) (written)"), written.end());
    EXPECT_TRUE(session.KnowsDeviceValues());
}
