/*
 * Checks how LoadModel reads a model's definition file and label file from the data root into
 * parameters, page names, value lists and label records, and how the static listings scan the same
 * folder. SetUp points the data root at a fresh temporary folder, and writeModel places the two
 * files under lib/cfg/dev and its lbl subfolder by key. load sets the device's options, unit type
 * and firmware before each LoadModel call, because the option rules use them to decide which pages
 * and parameters survive. Cases that load more than once release the parameters and replace the
 * session first.
 */
#include "RecordingBus.h"
#include "engine/Datacontrollerclass.h"
#include "engine/RegisterCodec.h"
#include "platform/AppPaths.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <set>

using Strings = std::vector<std::string>;

namespace {

// A VERSION line, page lines of the form number=name, then definitions. The first fields after
// each name are register, size, page and default, then a list name or '-'; the test below also
// shows access in the seventh field and position in the ninth.
const char* const OptionModel = "VERSION=030700,030701;\n"
                                "10=Operator\n"
                                "11=Setup\n"
                                "20=Datalogging\n"
                                "21=Ticket\n"
                                "22=Runtime\n"
                                "23=Pressure\n"
                                "24=Temperature\n"
                                "26=Formula\n"
                                "TOTAL=Total,100,8,10,0,-,0,0,1,0\n"
                                "LOGINTERVAL=Log interval,200,2,20,0,-,1,0,1,0\n"
                                "NZLTIME=Time,210,4,11,0,-,1,0,2,0\n"
                                "PRTHEADER=Header,300,16,21,Hello,-,1,0,1,16,1\n"
                                "PRTCOMMODE=Printer mode,310,1,11,0,-,1,0,3,0\n"
                                "COMMODE=Mode,320,1,11,0,-,1,0,4,0\n"
                                "TPRUNTEMP=Temp,400,4,22,0,-,0,1,1,0\n"
                                "TARUNTEMP=Temp,404,4,22,0,-,0,1,2,0\n"
                                "EGRUNPRESS=Press,408,4,22,0,-,0,1,3,0\n"
                                "ELRUNX=Formula,412,4,22,0,-,0,1,4,0\n"
                                "RUNHOURS=Hours,416,4,22,0,-,0,0,5,0\n"
                                "PRESS1=Pressure,500,4,23,0,-,1,1,1,0\n"
                                "TPCOEF=Coefficient,510,4,24,0,-,1,1,1,0\n"
                                "TACOEF=Coefficient,514,4,24,0,-,1,1,2,0\n"
                                "TEMPX=Unprefixed,518,4,24,0,-,1,1,3,0\n"
                                "EGFORM=Gas,520,4,26,0,-,1,1,1,0\n"
                                "ELFORM=Liquid,524,4,26,0,-,1,1,2,0\n"
                                "ZUMODE=ZU mode,600,1,11,0,-,1,0,5,0\n"
                                "ZUDELAY=ZU delay,602,2,11,0,-,1,0,6,0\n";

class LoadModelTest : public ::testing::Test {
protected:
    // Every file read or listed in a test comes from the temporary folder; TearDown clears the
    // root again after releasing the parameters.
    void SetUp() override { platform::setDataRoot(dir.path()); }
    void TearDown() override {
        session.ReleaseParameters();
        platform::setDataRoot({});
    }

    void writeModel(const std::string& key, const std::string& definitions,
                    const std::string& labelLines = "LBL-NONE=VAL,0\n") {
        // The definition file is lib/cfg/dev/<key>.cfg and its label file is
        // lib/cfg/dev/lbl/<key>_lbls.cfg, where the key is the model code, an underscore and the
        // version.
        dir.write("lib/cfg/dev/" + key + ".cfg", definitions);
        dir.write("lib/cfg/dev/lbl/" + key + "_lbls.cfg", labelLines);
    }

    // Device settings go in before LoadModel because the option rules read them. error is cleared
    // so an old message cannot pass for this one, and the empty second argument gives no internal
    // id.
    bool load(const std::string& options, int32_t unitType = 0, int32_t firmware = 30700) {
        session.device.setOptions(options);
        session.device.setUnitType(unitType);
        session.device.setFirmwareVersion(firmware);
        error.clear();
        return session.LoadModel("K327AB", "", "030700", error);
    }

    // Ids in the session's order, which the expectations show to be sorted by id whatever the file
    // order.
    Strings ids() const {
        Strings result;
        for (const Parameter* p : session.parameters)
            result.push_back(p->id());
        return result;
    }

    std::set<int32_t> pageNumbers() const {
        std::set<int32_t> result;
        for (const auto& [number, caption] : session.device.pageNames())
            result.insert(number);
        return result;
    }

    TempDir dir;
    DataController session;
    std::string error;
};

} // namespace

TEST_F(LoadModelTest, BuildsParametersFromDefinitionLines) {
    // lists.ini supplies value lists under LI- names; a definition refers to a list by the part
    // after LI-.
    dir.write("lib/cfg/lists.ini", "LI-ONOFF=Off,On\nLI-fill=kept\n");
    // ZETA comes first in the file but last in the session. DELTA has only nine fields and is not
    // loaded, ECHO's unreadable numbers become 0 but it still loads, and the text after the comma
    // on the page 11 line is dropped.
    writeModel("K327AB_030700", "10=Operator\n"
                                "11=Setup,extra\n"
                                "ZETA=Last,1,2,11,5,ONOFF,1,0,9,0\n"
                                "ALPHA=First,7,4,10,12.5,-,1,1,3,0,1\n"
                                "BRAVO=Text,20,8,11,007,-,2,0,1,8,1\n"
                                "CHARLIE=Ten fields,30,2,11,-3,NOLIST,0,0,2,4\n"
                                "DELTA=Nine fields,40,2,11,0,-,0,0,2\n"
                                "ECHO=Blank numbers,x,y,10,w,-,a,b,c,d\n");
    ASSERT_TRUE(load(""));
    EXPECT_EQ(error, "");
    EXPECT_EQ(ids(), (Strings{"ALPHA", "BRAVO", "CHARLIE", "ECHO", "ZETA"}));
    EXPECT_EQ(session.parametersById.size(), 5u);
    EXPECT_EQ(session.device.pageNames(), (std::map<int32_t, std::string>{{10, "Operator"}, {11, "Setup"}}));
    EXPECT_EQ(session.device.variantLetter(), "K");

    const Parameter& alpha = *session.parametersById.at("ALPHA");
    EXPECT_TRUE(alpha.isFloatKind());
    // The default 12.5 is stored as 12.0 in the float value, and the text value stays empty.
    EXPECT_EQ(alpha.floatValue(), 12.0f);
    EXPECT_EQ(alpha.textValue(), "");
    EXPECT_EQ(alpha.registerAddress(), 7);
    EXPECT_EQ(alpha.position(), 3);

    const Parameter& bravo = *session.parametersById.at("BRAVO");
    EXPECT_TRUE(bravo.isTextKind());
    EXPECT_EQ(bravo.textValue(), "007");
    EXPECT_EQ(bravo.access(), 2);
    EXPECT_EQ(bravo.maxLength(), 8);

    const Parameter& charlie = *session.parametersById.at("CHARLIE");
    EXPECT_TRUE(charlie.isIntegerKind());
    EXPECT_EQ(charlie.intValue(), -3);
    // NOLIST names no known list, so CHARLIE gets none.
    EXPECT_FALSE(charlie.hasList());

    const Parameter& echo = *session.parametersById.at("ECHO");
    EXPECT_EQ(echo.registerAddress(), 0);
    EXPECT_EQ(echo.name(), "Blank numbers");

    const Parameter& zeta = *session.parametersById.at("ZETA");
    EXPECT_EQ(zeta.listEntries(), (Strings{"Off", "On"}));
    EXPECT_EQ(zeta.intValue(), 5);
    // A list is kept even when no definition uses it.
    EXPECT_EQ(session.valueLists.at("fill"), Strings{"kept"});
}

TEST_F(LoadModelTest, OptionRulesKeepPagesAndParameters) {
    writeModel("K327AB_030700", OptionModel);
    struct Case {
        std::string options;
        int32_t unitType;
        int32_t firmware;
        std::set<int32_t> pages;
        Strings ids;
    };
    // Pages 10, 11 and 22 survive whatever the options are; each case adds the pages its options
    // bring.
    const std::set<int32_t> base = {10, 11, 22};
    auto with = [&base](std::initializer_list<int32_t> more) {
        auto pages = base;
        pages.insert(more);
        return pages;
    };
    // Examples: -ZL adds page 20 and LOGINTERVAL but drops NZLTIME. -ZP, or unit type 119, adds
    // page 21 with the printer settings and drops COMMODE. With -EG and -EL together ELFORM stays
    // and EGFORM goes, and -TA swaps the TP pair for the TA pair. ZUMODE needs -ZU, while ZUDELAY
    // also appears on firmware 30701. TEMPX never survives.
    const Case cases[] = {
        {"", 0, 30700, base, {"COMMODE", "NZLTIME", "RUNHOURS", "TOTAL"}},
        {"-ZL", 0, 30700, with({20}), {"COMMODE", "LOGINTERVAL", "RUNHOURS", "TOTAL"}},
        {"-ZP", 0, 30700, with({21}), {"NZLTIME", "PRTCOMMODE", "PRTHEADER", "RUNHOURS", "TOTAL"}},
        {"", 119, 30700, with({21}), {"NZLTIME", "PRTCOMMODE", "PRTHEADER", "RUNHOURS", "TOTAL"}},
        {"-EG",
         0,
         30700,
         with({23, 26}),
         {"COMMODE", "EGFORM", "EGRUNPRESS", "NZLTIME", "PRESS1", "RUNHOURS", "TOTAL"}},
        {"-EL", 0, 30700, with({26}), {"COMMODE", "ELFORM", "ELRUNX", "NZLTIME", "RUNHOURS", "TOTAL"}},
        {"-EG-EL",
         0,
         30700,
         with({23, 26}),
         {"COMMODE", "EGRUNPRESS", "ELFORM", "NZLTIME", "PRESS1", "RUNHOURS", "TOTAL"}},
        {"-TP", 0, 30700, with({24}), {"COMMODE", "NZLTIME", "RUNHOURS", "TOTAL", "TPCOEF", "TPRUNTEMP"}},
        {"-TP-TA", 0, 30700, with({24}), {"COMMODE", "NZLTIME", "RUNHOURS", "TACOEF", "TARUNTEMP", "TOTAL"}},
        {"-ZU", 0, 30700, base, {"COMMODE", "NZLTIME", "RUNHOURS", "TOTAL", "ZUDELAY", "ZUMODE"}},
        {"", 0, 30701, base, {"COMMODE", "NZLTIME", "RUNHOURS", "TOTAL", "ZUDELAY"}},
    };
    for (const auto& c : cases) {
        // The old session's parameters are released before it is replaced, so each case loads into
        // an empty session.
        session.ReleaseParameters();
        session = DataController();
        ASSERT_TRUE(load(c.options, c.unitType, c.firmware)) << error;
        EXPECT_EQ(pageNumbers(), c.pages) << "options '" << c.options << "' unit type " << c.unitType;
        EXPECT_EQ(ids(), c.ids) << "options '" << c.options << "' unit type " << c.unitType;
    }
}

TEST_F(LoadModelTest, WithoutPressurePageParametersOfPageZeroNeedEG) {
    // LOOSE is on page 0 and this model has no pressure page, so it survives only when the options
    // include -EG.
    writeModel("K327AB_030700", "10=Operator\n20=Datalogging\nLOOSE=Loose,1,2,0,0,-,1,0,1,0\n"
                                "KEPT=Kept,3,2,10,0,-,1,0,1,0\n");
    ASSERT_TRUE(load("-ZL"));
    EXPECT_EQ(ids(), Strings{"KEPT"});
    session.ReleaseParameters();
    session = DataController();
    ASSERT_TRUE(load("-ZL-EG"));
    EXPECT_EQ(ids(), (Strings{"KEPT", "LOOSE"}));
}

TEST_F(LoadModelTest, LabelLinesBecomeRecords) {
    // The expectations show records sorted by id, the 0 item dropped from B, LBL-C with nothing
    // after its number not kept, and LBL-D's x read as number 0 with both zero items dropped. The
    // VAL record is applied during loading: 1234 at two places shows as 12.34.
    writeModel("K327AB_030700", "10=Operator\nRATE=Rate,1,4,10,1234,-,0,0,1,0\n",
               "LBL-B=UNIT,0,RATE,5,0,7\n"
               "LBL-A=VAL,2,RATE\n"
               "LBL-C=VAL,1\n"
               "LBL-D=VAL,x,0,0\n");
    ASSERT_TRUE(load(""));
    ASSERT_EQ(session.labels.size(), 3u);
    EXPECT_EQ(session.labels[0].id(), "A");
    EXPECT_EQ(session.labels[0].number(), 2);
    EXPECT_EQ(session.labels[1].items(), (Strings{"RATE", "5", "7"}));
    EXPECT_EQ(session.labels[1].kind(), "UNIT");
    EXPECT_TRUE(session.labels[2].items().empty());
    EXPECT_EQ(session.labels[2].number(), 0);
    EXPECT_EQ(session.parametersById.at("RATE")->displayText(), "12.34");
}

TEST_F(LoadModelTest, FailuresLeaveTheSessionEmpty) {
    // With no definition file the load fails and leaves no parameters.
    EXPECT_FALSE(load(""));
    EXPECT_EQ(error, "Unit-File not found.");
    EXPECT_TRUE(session.parameters.empty());

    dir.write("lib/cfg/dev/K327AB_030700.cfg", "10=Operator\nA=A,1,2,10,0,-,1,0,1,0\n");
    EXPECT_FALSE(load(""));
    EXPECT_EQ(error, "Label-File not found.");
    EXPECT_TRUE(session.parameters.empty() && session.labels.empty());
    // Even after this failed load the device is expected to hold seven page names.
    EXPECT_EQ(session.device.pageNames().size(), 7u);

    // An empty label file is enough for the load to succeed.
    dir.write("lib/cfg/dev/lbl/K327AB_030700_lbls.cfg", "");
    EXPECT_TRUE(load(""));
    EXPECT_EQ(ids(), Strings{"A"});
}

TEST_F(LoadModelTest, VariantLetterPrefersInternalId) {
    writeModel("N210CD_020100", "10=Operator\n");
    // The internal id N210CD picks both the file key and the variant letter, so the letter is N
    // rather than K.
    ASSERT_TRUE(session.LoadModel("K327AB", "N210CD", "020100", error)) << error;
    EXPECT_EQ(session.device.variantLetter(), "N");
}

TEST_F(LoadModelTest, ListsModelsFilesAndVersions) {
    // Before any file exists the listing is empty.
    EXPECT_TRUE(DataController::ListModels().empty());
    writeModel("K327AB_030700", "VERSION=030700,030701;\nVERSION=030702\n");
    writeModel("K327AB_030500", "VERSION=030500,,030600;x\n");
    writeModel("N210CD_020100", "VERSION=020100;\n");
    dir.write("lib/cfg/dev/.hidden_1.cfg", "VERSION=1\n");
    dir.write("lib/cfg/dev/K327AB.txt", "VERSION=999999\n");

    // Hidden files are skipped. K327AB.txt, which has no underscore, is listed under its full name
    // among the models and under its stem among the model files.
    EXPECT_EQ(DataController::ListModels(), (Strings{"K327AB.txt", "K327AB", "N210CD"}));
    EXPECT_EQ(DataController::ListModelFiles(),
              (Strings{"K327AB", "K327AB_030500", "K327AB_030700", "N210CD_020100"}));
    // The versions of both K327AB files are merged in order; the empty entry between commas and
    // the text after ';' are dropped.
    EXPECT_EQ(DataController::ListVersions("K327AB"),
              (Strings{"030500", "030600", "030700", "030701", "030702"}));
    // A shorter prefix such as K327 matches no model.
    EXPECT_EQ(DataController::ListVersions("K327"), Strings{});
}

TEST(DataController, ToolVersionText) {
    DataController session;
    EXPECT_EQ(session.toolVersion, "");
    // toolVersion stays empty until ToolVersionText fills it in.
    EXPECT_EQ(session.ToolVersionText(), "Version: 3.4");
    EXPECT_EQ(session.toolVersion, "Version: 3.4");
    EXPECT_EQ(session.sessionMode, 0);
    EXPECT_EQ(session.modbus, nullptr);
}

TEST(DataController, ParametersOfPageKeepTheSessionOrder) {
    DataController session;
    for (auto [id, page] : {std::pair{"A", 11}, {"B", 10}, {"C", 11}}) {
        session.parameters.push_back(new Parameter(id, 0, 2, page, 0, {}, 1, false, 1, 0, false, ""));
        session.parameters.back()->setId(id);
    }
    session.RebuildIndex();
    // Only A and C are on page 11, and they come in session order.
    auto page = session.ParametersOfPage(11);
    ASSERT_EQ(page.size(), 2u);
    EXPECT_EQ(page[0]->id(), "A");
    EXPECT_EQ(page[1]->id(), "C");
    EXPECT_TRUE(session.ParametersOfPage(12).empty());
    // The index points at the same objects that the list holds.
    EXPECT_EQ(session.parametersById.at("B"), session.parameters[1]);
    session.ReleaseParameters();
    EXPECT_TRUE(session.parameters.empty() && session.parametersById.empty());
}

// Sizes and registers a definition file may give but no bus carries: the parameters load, and a
// transfer of one fails before it reaches the bus, without building an image of that size (a size of
// 2^31 - 1 once overflowed the text image's size).
TEST_F(LoadModelTest, ParametersTheBusCannotCarryAreNeverTransferred) {
    // Each definition is beyond the bus: sizes far past 255 bytes, a register outside 0 to 65535,
    // or a size of 0.
    writeModel("K327AB_030700", "10=Operator\n"
                                "HUGETEXT=Text,100,1099999999999999911,10,0,-,1,0,1,0,1\n"
                                "HUGENUMBER=Number,110,2147483647,10,0,-,1,0,2,0\n"
                                "LONGTEXT=Text,120,255,10,0,-,1,0,3,0,1\n"
                                "FARREGISTER=Far,70000,2,10,0,-,1,0,4,0\n"
                                "NEGATIVE=Negative,-2,2,10,0,-,1,0,5,0\n"
                                "ZERO=Zero,130,0,10,0,-,1,0,6,0\n");
    ASSERT_TRUE(load(""));
    ASSERT_EQ(session.parameters.size(), 6u);
    // TextImageSize of INT32_MAX is expected to stay positive, at 2147483646.
    EXPECT_EQ(RegisterCodec::TextImageSize(2147483647), 2147483646);
    RecordingBus bus;
    // Every transfer goes through this counting bus, so a call count of zero shows that each
    // transfer failed before sending.
    session.modbus = &bus;
    for (Parameter* parameter : session.parameters) {
        SCOPED_TRACE(parameter->id());
        if (parameter->isTextKind()) {
            EXPECT_FALSE(session.ReadTextParameter(parameter));
            EXPECT_FALSE(session.WriteTextParameter(parameter));
        } else {
            EXPECT_FALSE(session.ReadNumberParameter(parameter));
            EXPECT_FALSE(session.WriteNumberParameter(parameter));
        }
    }
    EXPECT_EQ(bus.calls, 0);
    // The bus is unhooked before it goes out of scope, because the session lives on into TearDown.
    session.modbus = nullptr;
}
