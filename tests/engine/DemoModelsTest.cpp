// Every demo model loads, with and without its options, and its definitions agree with themselves:
// the simulated device serves exactly these registers.

#include "engine/Datacontrollerclass.h"
#include "model/Stringhelperclass.h"
#include "platform/AppPaths.h"
#include "platform/DataFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

// One inclusive span of registers, from first to last, with the name reported when two spans
// overlap.
struct Range {
    int32_t first;
    int32_t last;
    std::string owner;
};

// Registers the tool itself uses (identity, commands, point selector, log access).
const Range FixedRegisters[] = {
    {2, 3, "log serial"},           {13, 13, "point selector"}, {25, 25, "command"},
    {81, 81, "shelf mode"},         {160, 160, "unit type"},    {162, 163, "firmware"},
    {165, 166, "serial number"},    {173, 173, "presence"},     {4608, 4608, "variant"},
    {4615, 4632, "identity texts"}, {4640, 4640, "clear code"}, {8192, 8223, "log access"}};

// Items a UNIT label may carry that are not definition ids; any other label item must name a
// definition with at least ten fields.
const std::set<std::string> UnitWords = {"pulses", "pulse",  "seconds", "%",
                                         "mult",   "Kelvin", "/16",     "ms (default 15 ms)"};

struct ModelFile {
    std::string key;
    std::string version;
};

// Splits each definition file name "key_version.cfg" at its first underscore; for example
// "A115_12.cfg" gives key "A115" and version "12", since the version length is 11 - 4 - 5 = 2.
// Names with no underscore or no ".cfg" ending are skipped, and the size check keeps substr from
// starting past the end of a short name.
std::vector<ModelFile> demoModelFiles() {
    std::vector<ModelFile> files;
    for (const auto& name : FileManager::listDefinitionFolder()) {
        size_t underscore = name.find('_');
        if (underscore == std::string::npos || name.size() < 4 || name.substr(name.size() - 4) != ".cfg")
            continue;
        files.push_back(
            {name.substr(0, underscore), name.substr(underscore + 1, name.size() - underscore - 5)});
    }
    return files;
}

class DemoModels : public ::testing::Test {
protected:
    // The data root is reset after each test so a later test does not inherit the demo data
    // folder.
    void SetUp() override { platform::setDataRoot(TESSALINE_DATA_DIR); }
    void TearDown() override { platform::setDataRoot({}); }
};

// Loads a model as the offline configuration does: unit type from the code, options and version given.
bool load(DataController& session, const ModelFile& file, const std::string& version,
          const std::string& options, std::string& error) {
    // The unit type comes from the three characters after the first one in the key, so key "A115"
    // gives 115; the device fields are set on the session before LoadModel runs.
    session.device.setModelCode(file.key);
    session.device.setOptions(options);
    session.device.setUnitType(StringHelper::ReadInt(file.key.substr(1, 3)));
    session.device.setFirmwareVersion(StringHelper::ReadInt(version));
    return session.LoadModel(file.key, "", version, error);
}

// Each parameter occupies (byteSize + 1) / 2 registers, rounded up, so 4 bytes at register 100
// span 100 to 101 and 3 bytes also take two registers. Every span is checked against the tool's
// fixed registers and every span accepted before it.
void checkRegisters(const DataController& session, const std::string& context) {
    std::vector<Range> used(std::begin(FixedRegisters), std::end(FixedRegisters));
    std::set<int32_t> pointRegisters;
    for (const Parameter* p : session.parameters) {
        // Points of the linearization table share one register (the point selector picks the row); their
        // M-factors travel inside the point's value.
        if (p->registerAddress() == 0 || StringHelper::BeginsWith(p->id(), "MFACT"))
            continue;
        // Only the first FREQ parameter at each address is checked; the final expectation then
        // requires every FREQ point to share a single register.
        if (StringHelper::BeginsWith(p->id(), "FREQ") && !pointRegisters.insert(p->registerAddress()).second)
            continue;
        Range range{p->registerAddress(), p->registerAddress() + (p->byteSize() + 1) / 2 - 1, p->id()};
        for (const Range& other : used)
            EXPECT_TRUE(range.last < other.first || range.first > other.last)
                << context << ": " << range.owner << " overlaps " << other.owner;
        used.push_back(range);
    }
    EXPECT_LE(pointRegisters.size(), 1u) << context;
}

// Floats must be exactly 4 bytes, texts 1 to 16 and other kinds 1 to 8.
void checkParameters(const DataController& session, const std::string& context) {
    for (const Parameter* p : session.parameters) {
        const std::string where = context + " " + p->id();
        if (p->isFloatKind()) {
            EXPECT_EQ(p->byteSize(), 4) << where;
        } else if (p->isTextKind()) {
            EXPECT_TRUE(p->byteSize() >= 1 && p->byteSize() <= 16) << where;
        } else {
            EXPECT_TRUE(p->byteSize() >= 1 && p->byteSize() <= 8) << where;
        }
        // A parameter on a page the file does not name is kept but shown nowhere (the service code).
        if (session.fileManager.pageLines().count(p->page())) {
            EXPECT_EQ(session.device.pageNames().count(p->page()), 1u) << where << " on a dropped page";
        }
        if (p->hasList()) {
            // A list value must index an existing entry of its list.
            EXPECT_LT(p->intValue(), static_cast<int64_t>(p->listEntries().size())) << where;
        }
        if (StringHelper::BeginsWith(p->id(), "FREQ")) {
            // Each FREQ parameter needs the MFACT with the same fifth character, so "FREQ3" needs
            // "MFACT3"; only one character is taken.
            EXPECT_EQ(session.parametersById.count("MFACT" + p->id().substr(4, 1)), 1u) << where;
        }
    }
}

// Lines with fewer than ten fields are not treated as definitions, and their field 5 is never
// read. In a definition, field 5 must be "-" or the name of a loaded value list.
void checkDefinitionLines(const DataController& session, const std::string& context) {
    const auto& definitions = session.fileManager.definitionLines();
    auto isDefinition = [&](const std::string& id) {
        auto it = definitions.find(id);
        return it != definitions.end() && it->second.size() >= 10;
    };
    for (const auto& [id, fields] : definitions) {
        if (fields.size() < 10)
            continue;
        const std::string& list = fields[5];
        EXPECT_TRUE(list == "-" || session.valueLists.count(list))
            << context << " " << id << " list " << list;
    }
    for (const ParamLabel& label : session.labels) {
        const std::string where = context + " label " + label.id();
        // ASSERT returns from this function on an empty label, so items[0] below is never read
        // when there are no items.
        ASSERT_FALSE(label.items().empty()) << where;
        const auto& items = label.items();
        EXPECT_TRUE(isDefinition(items[0])) << where << " names " << items[0];
        if (items[0] == "ERRORS")
            continue;
        for (size_t i = 1; i < items.size(); ++i) {
            const bool unitWord = label.kind() == "UNIT" && UnitWords.count(items[i]);
            EXPECT_TRUE(unitWord || isDefinition(items[i])) << where << " item " << items[i];
        }
    }
}

} // namespace

// Every version listed on a model file's version line is loaded with four option sets: none, all,
// and two subsets.
TEST_F(DemoModels, EveryVersionOfEveryModelLoadsConsistently) {
    const auto files = demoModelFiles();
    ASSERT_GE(files.size(), 3u) << "no demo models below " << TESSALINE_DATA_DIR;
    const std::string optionSets[] = {"", "-EG-EL-TP-TA-ZP-ZL-ZU", "-EL-TA", "-EG-TP-ZU"};
    for (const auto& file : files) {
        auto versions = DataController::ListVersions(file.key);
        auto lines = platform::readCfgLines("dev/" + file.key + "_" + file.version + ".cfg");
        ASSERT_TRUE(lines);
        auto versionLine = std::find_if(lines->begin(), lines->end(), StringHelper::IsVersionLine);
        ASSERT_NE(versionLine, lines->end()) << file.key << "_" << file.version;
        const auto served = StringHelper::VersionList(*versionLine);
        ASSERT_FALSE(served.empty());
        // Later versions must resolve to the same file, which is checked through definitionPath
        // below.
        EXPECT_EQ(served.front(), file.version) << "the file must be named after its first version";
        for (const auto& version : served) {
            for (const auto& options : optionSets) {
                const std::string context = file.key + " " + version + " '" + options + "'";
                // A fresh session for each version and option pair keeps one load from seeing
                // values left by the previous one.
                DataController session;
                std::string error;
                ASSERT_TRUE(load(session, file, version, options, error)) << context << ": " << error;
                EXPECT_EQ(session.fileManager.definitionPath(),
                          "dev/" + file.key + "_" + file.version + ".cfg");
                EXPECT_FALSE(session.parameters.empty()) << context;
                checkRegisters(session, context);
                checkParameters(session, context);
                checkDefinitionLines(session, context);
                session.ReleaseParameters();
            }
        }
    }
}
