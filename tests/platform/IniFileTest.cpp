/*
 * Checks an INI reader and writer against files in a temporary folder. An IniFile reads its path
 * when it is built; a missing file gives an empty document and no error. readString, hasKey,
 * sectionNames, keyNames and entries query that text, while writeString changes it only in memory
 * and save replaces the file. Section and key names match without regard to case or surrounding
 * blanks, and the saved files shown here come out with CR LF line ends.
 */
#include "platform/IniFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>

using platform::IniFile;
namespace fs = std::filesystem;

namespace {

// Rewrites every LF of text as the given line end, so the same sample can be read with each kind.
std::string withLineEnds(const std::string& text, const std::string& end) {
    std::string result;
    for (char c : text) {
        if (c == '\n')
            result += end;
        else
            result += c;
    }
    return result;
}

// Each line is chosen to hit a rule: a key before any section, repeated keys and a repeated
// section in other case, a line without '=', a commented key, a value holding '=', a header with
// words after ']', a tab before a value and a last line with no line end.
const std::string Sample = "; settings of the bus\n"
                           "stray=before any section\n"
                           "[Modbus]\n"
                           "Port = COM3 \n"
                           "  SPEED=9600\n"
                           "Port=COM9\n"
                           "Empty=\n"
                           "NoEquals\n"
                           ";Retries=7\n"
                           "\n"
                           "[model]\n"
                           "ID=K100_030308\n"
                           "Formula=a=b\n"
                           "Unit=\xb0"
                           "C\n"
                           "[ Others ]  trailing words\n"
                           "VERSION =\t03:03:08\n"
                           "Text=   indented text  \n"
                           "[MODBUS]\n"
                           "Retries=5\n"
                           "port=COM4";

} // namespace

TEST(IniFile, ReadsWithPrivateProfileRulesWhateverTheLineEnds) {
    struct Case {
        const char* section;
        const char* key;
        const char* defaultValue;
        std::string expected;
    };
    // Port reads COM3 because its first line wins over COM9 and over port=COM4 further down.
    // Retries reads 5 from the second [MODBUS] section, since the first holds it only behind ';'.
    // Empty and NoEquals both read as empty values rather than missing ones, and stray cannot be
    // reached because it stands before any section.
    const Case cases[] = {
        {"Modbus", "Port", "-", "COM3"},
        {"MODBUS", "pOrT", "-", "COM3"},
        {" modbus ", " Speed ", "-", "9600"},
        {"Modbus", "Retries", "3", "5"},
        {"Modbus", "Missing", "fallback", "fallback"},
        {"Nowhere", "Port", "fallback", "fallback"},
        {"Modbus", "Empty", "fallback", ""},
        {"Modbus", "NoEquals", "fallback", ""},
        {"MODEL", "ID", "", "K100_030308"},
        {"model", "Formula", "", "a=b"},
        {"model", "Unit", "",
         "\xb0"
         "C"},
        {"Others", "version", "", "03:03:08"},
        {"Others", "Text", "", "indented text"},
        {"", "stray", "fallback", "fallback"},
        {"Modbus", ";Retries", "fallback", "fallback"},
    };
    TempDir dir;
    // CR CR LF: a CR LF file converted once more reads like the original.
    for (const std::string end : {"\n", "\r\n", "\r\r\n"}) {
        const IniFile file(dir.write("sample.ini", withLineEnds(Sample, end)));
        ASSERT_TRUE(file.errorText().empty());
        for (const auto& c : cases) {
            EXPECT_EQ(file.readString(c.section, c.key, c.defaultValue), c.expected)
                << "[" << c.section << "] " << c.key << " (line end of " << end.size() << " bytes)";
        }
        EXPECT_TRUE(file.hasKey("modbus", "retries"));
        EXPECT_FALSE(file.hasKey("modbus", "tries"));
        EXPECT_TRUE(file.hasSection("OTHERS"));
        EXPECT_FALSE(file.hasSection("Stray"));
        // Section names come once each, in their first spelling and order, so the later [MODBUS]
        // adds nothing; keyNames merges both Modbus sections the same way.
        EXPECT_EQ(file.sectionNames(), (std::vector<std::string>{"Modbus", "model", "Others"}));
        EXPECT_EQ(file.keyNames("MODBUS"),
                  (std::vector<std::string>{"Port", "SPEED", "Empty", "NoEquals", "Retries"}));
        const auto entries = file.entries("model");
        ASSERT_EQ(entries.size(), 3u);
        EXPECT_EQ(entries[1], (std::pair<std::string, std::string>{"Formula", "a=b"}));
    }
}

TEST(IniFile, MissingFileReadsAsEmptyAndByteOrderMarkIsSkipped) {
    TempDir dir;
    const IniFile missing(dir.path() / "none.ini");
    EXPECT_TRUE(missing.errorText().empty());
    EXPECT_EQ(missing.readString("Modbus", "Port", "COM1"), "COM1");
    EXPECT_TRUE(missing.sectionNames().empty());
    // With the three mark bytes skipped, [MODEL] is the first line's header and its key is found.
    const IniFile marked(dir.write("bom.ini", "\xEF\xBB\xBF[MODEL]\r\nID=X_000000\r\n"));
    EXPECT_EQ(marked.readString("model", "id", ""), "X_000000");
}

TEST(IniFile, WritingUpdatesInPlaceAndAppendsWhatIsMissing) {
    TempDir dir;
    const auto path = dir.write("settings.ini", "; kept\n"
                                                "[Modbus]\n"
                                                "  Port = COM3\n"
                                                "Speed=9600\n"
                                                "\n"
                                                "[Other]\n"
                                                "A=1\n");
    IniFile file(path);
    // The existing line keeps the spelling of its section and key but loses its indent and the
    // blanks around '='. A new key goes after the section's last key, before its blank line. A new
    // section is appended after a blank line at the end, and values are trimmed.
    EXPECT_TRUE(file.writeString("MODBUS", "port", "COM7"));
    EXPECT_TRUE(file.writeString("modbus", "Retries", "  5 "));
    EXPECT_TRUE(file.writeString("Window", "Top", "10"));
    EXPECT_TRUE(file.writeString("Other", "A", "2"));
    ASSERT_TRUE(file.save()) << file.errorText();
    EXPECT_EQ(dir.read("settings.ini"), "; kept\r\n"
                                        "[Modbus]\r\n"
                                        "Port=COM7\r\n"
                                        "Speed=9600\r\n"
                                        "Retries=5\r\n"
                                        "\r\n"
                                        "[Other]\r\n"
                                        "A=2\r\n"
                                        "\r\n"
                                        "[Window]\r\n"
                                        "Top=10\r\n");
    const IniFile again(path);
    EXPECT_EQ(again.readString("modbus", "retries", ""), "5");
    EXPECT_EQ(again.readString("window", "top", ""), "10");
}

TEST(IniFile, FirstOccurrenceIsTheOneRewritten) {
    TempDir dir;
    // Two sections match "a": both the rewrite and the new key go to the first one, [A], and the
    // second one's lines stay as they were.
    IniFile file(dir.write("dup.ini", "[A]\nk=1\n[a]\nK=2\nk=3\n"));
    ASSERT_TRUE(file.writeString("a", "k", "9"));
    ASSERT_TRUE(file.writeString("a", "new", "x"));
    ASSERT_TRUE(file.save());
    EXPECT_EQ(dir.read("dup.ini"), "[A]\r\nk=9\r\nnew=x\r\n[a]\r\nK=2\r\nk=3\r\n");
    EXPECT_EQ(IniFile(file.path()).readString("A", "K", ""), "9");
}

TEST(IniFile, NamesAndValuesThatWouldBreakTheLayoutAreRefused) {
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    };
    const Case cases[] = {
        {"Modbus", "Port", "COM1\r\nRetries=9"},
        {"Modbus", "Po\nrt", "1"},
        {"Mod\rbus", "Port", "1"},
        {"Mod]bus", "Port", "1"},
        {"Modbus", "a=b", "1"},
        {"Modbus", "[Port", "1"},
        {"Modbus", ";Port", "1"},
        {"", "Port", "1"},
        {"Modbus", "  ", "1"},
    };
    TempDir dir;
    IniFile file(dir.write("s.ini", "[Modbus]\r\nPort=COM2\r\n"));
    // Each case would split a line, turn a key into a header or a comment, or name nothing at all;
    // every one is refused, and the file saves unchanged.
    for (const auto& c : cases)
        EXPECT_FALSE(file.writeString(c.section, c.key, c.value)) << c.section << "/" << c.key;
    ASSERT_TRUE(file.save());
    EXPECT_EQ(dir.read("s.ini"), "[Modbus]\r\nPort=COM2\r\n");
}

TEST(IniFile, SavingReplacesTheFileWholeAndKeepsLinkAndPermissions) {
    TempDir dir;
    const auto real = dir.write("real/settings.ini", "[Modbus]\nPort=COM1\n");
    ::chmod(real.c_str(), 0640);
    const auto link = dir.path() / "link.ini";
    fs::create_symlink(real, link);

    // Written through the link, the target is replaced while the link stays a link, mode 0640 is
    // kept and no other file is left beside it.
    ASSERT_TRUE(IniFile::writePrivateProfileString(link, "Modbus", "Port", "COM2"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(dir.read("real/settings.ini"), "[Modbus]\r\nPort=COM2\r\n");
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::mask, fs::perms(0640));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(real.parent_path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"settings.ini"});

    ASSERT_TRUE(IniFile::writePrivateProfileString(dir.path() / "new.ini", "Modbus", "Port", "COM1"));
    EXPECT_EQ(dir.read("new.ini"), "[Modbus]\r\nPort=COM1\r\n");

    IniFile unwritable(dir.path() / "no-such-folder" / "x.ini");
    // writeString only changes the text in memory, so the missing folder first shows up at save,
    // whose error names the file.
    ASSERT_TRUE(unwritable.writeString("A", "b", "c"));
    EXPECT_FALSE(unwritable.save());
    EXPECT_NE(unwritable.errorText().find("x.ini"), std::string::npos);
}

// Another instance of the tool reads the settings file whenever it starts: while this one saves it
// again and again, every read finds a whole file, every key of one save.
TEST(IniFile, AReaderNeverSeesAFileHalfSaved) {
    TempDir dir;
    const auto path = dir.path() / "settings.ini";
    constexpr int Keys = 200;
    // Each generation rereads the file, sets all 200 keys to the generation's number and saves; a
    // read counts as whole when it finds 200 keys that all share one value.
    auto saveGeneration = [&](int generation) {
        IniFile file(path);
        for (int key = 0; key < Keys; ++key)
            file.writeString("Modbus", "Key" + std::to_string(key), std::to_string(generation));
        return file.save();
    };
    // Generation 0 is saved before the reader starts, so a missing file, which reads as no keys,
    // is never counted as broken.
    ASSERT_TRUE(saveGeneration(0));

    std::atomic<bool> done = false;
    int reads = 0;
    int broken = 0;
    std::thread reader([&] {
        while (!done) {
            IniFile file(path);
            const auto entries = file.entries("Modbus");
            ++reads;
            const bool whole = file.errorText().empty() && entries.size() == Keys &&
                               std::all_of(entries.begin(), entries.end(),
                                           [&](const auto& e) { return e.second == entries.front().second; });
            broken += whole ? 0 : 1;
        }
    });
    int saved = 0;
    for (int generation = 1; generation <= 100; ++generation)
        saved += saveGeneration(generation) ? 1 : 0;
    done = true;
    reader.join();
    EXPECT_EQ(saved, 100);
    EXPECT_GT(reads, 0);
    EXPECT_EQ(broken, 0) << "of " << reads << " reads";
    // The last generation, 100, is the one that stays.
    EXPECT_EQ(IniFile(path).readString("Modbus", "Key199", ""), "100");
}
