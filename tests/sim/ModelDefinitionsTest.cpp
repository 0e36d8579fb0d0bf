/*
 * Tests turning model definition lines into sim::RegisterDefinition values, and serving the demo
 * models' data files. registerDefinitions maps lines keyed by id to definitions in key order,
 * without the VERSION entry. loadModelDefinitions reads a model's file under the data root set
 * with platform::setDataRoot, and each test clears the root again. A SimulatedDevice built from
 * the loaded definitions must leave nothing out and answer every plain value. Demo values must
 * come back laid out as their kind requires.
 */
#include "ModelDefinitions.h"
#include "SimFixture.h"
#include "SimulatedDevice.h"
#include "platform/AppPaths.h"

#include <gtest/gtest.h>

TEST(ModelDefinitions, DefinitionLinesBecomeValuesInTheirKinds) {
    const std::map<std::string, std::vector<std::string>> lines = {
        {"KFACT", {"K-factor", "1104", "4", "11", "12.5", "-", "1", "1", "4", "0"}},
        {"TAG", {"Tag", "1300", "16", "26", "PUMP 7", "-", "1", "0", "0", "16", "1"}},
        {"TOTAL", {"Total", "1000", "5", "10", "-3", "-", "0", "0", "0", "0"}},
        {"FREQ0", {"Point 0", "1170", "6", "18", "20", "-", "1", "0", "0", "5"}},
        {"VERSION", {"030701", "030702"}},
    };
    auto definitions = sim::registerDefinitions(lines);
    // The VERSION entry yields no definition, so four remain. std::map order puts FREQ0 first and
    // TOTAL last.
    ASSERT_EQ(definitions.size(), 4u);
    EXPECT_EQ(definitions[0].id, "FREQ0");
    EXPECT_EQ(definitions[0].position, 0);
    EXPECT_EQ(definitions[1].kind, sim::ValueKind::Float);
    // The default "12.5" becomes 12.
    EXPECT_EQ(definitions[1].defaultNumber, 12) << "a float default is read as a whole number";
    EXPECT_FALSE(definitions[1].readOnly);
    EXPECT_EQ(definitions[2].kind, sim::ValueKind::Text);
    EXPECT_EQ(definitions[2].defaultText, "PUMP 7");
    EXPECT_EQ(definitions[3].registerAddress, 1000);
    EXPECT_EQ(definitions[3].byteSize, 5);
    EXPECT_EQ(definitions[3].defaultNumber, -3);
    EXPECT_TRUE(definitions[3].readOnly);
}

TEST(ModelDefinitions, EveryDemoModelIsServedWithItsDefaults) {
    struct Case {
        const char* model;
        const char* version;
    };
    const Case cases[] = {
        {"K115FC", "030701"}, {"K115FC", "030500"}, {"K327FR", "030702"}, {"N119BT", "030600"}};
    platform::setDataRoot(TESSALINE_DATA_DIR);
    for (const auto& c : cases) {
        std::vector<sim::RegisterDefinition> definitions;
        std::string error;
        ASSERT_TRUE(sim::loadModelDefinitions(c.model, "", c.version, definitions, error))
            << c.model << error;
        sim::DeviceIdentity identity;
        identity.modelCode = c.model;
        identity.firmwareVersion = std::stoi(c.version);
        sim::SimulatedDevice device(identity, definitions, sim::LinkSettings{});
        EXPECT_TRUE(device.leftOut().empty()) << c.model << " " << device.leftOut().front();
        for (const auto& definition : definitions) {
            // The fixture model gives M-factors register 0, and FREQ points share one register
            // behind the point selector. Neither kind is read on its own here.
            if (definition.registerAddress == 0 || definition.id.rfind("FREQ", 0) == 0)
                continue;
            // Bytes are rounded up to whole registers, so 5 bytes need 3 registers.
            int count = (definition.byteSize + 1) / 2;
            auto answer = device.handle(simtest::readRequest(1, 3, definition.registerAddress, count));
            ASSERT_TRUE(answer) << c.model << " " << definition.id;
            // The answer is address, function and byte count, then two bytes per register. There
            // is no CRC.
            ASSERT_EQ(answer->size(), 3u + 2u * static_cast<size_t>(count))
                << c.model << " " << definition.id;
        }
    }
    platform::setDataRoot({});
}

TEST(ModelDefinitions, DemoValuesReadAsTheirKindsLayThemOut) {
    platform::setDataRoot(TESSALINE_DATA_DIR);
    std::vector<sim::RegisterDefinition> definitions;
    std::string error;
    ASSERT_TRUE(sim::loadModelDefinitions("K115FC", "", "030702", definitions, error)) << error;
    // The definitions are already loaded, so the root can be cleared before the device is built.
    platform::setDataRoot({});
    sim::SimulatedDevice device(sim::DeviceIdentity{}, definitions, sim::LinkSettings{});
    struct Case {
        const char* id;
        int reg;
        std::vector<uint16_t> words;
    };
    const Case cases[] = {
        {"TOTALCOMP, 5 bytes", 1000, {0x0000, 0x0012, 0xD687}},
        {"KFACTTOTAL, 3 bytes", 1104, {0x0000, 0x03E8}},
        {"FLOWRATEB, float 42", 1012, {0x4228, 0x0000}},
        {"PRTHEADER1, text", 1220, {0x564F, 0x524E, 0x4951, 0x5545, 0x4C00, 0, 0, 0}},
        {"FREQ0 with MFACT0", 1170, {0x0028, 0xB400, 0x0014}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(device.handle(simtest::readRequest(1, 3, c.reg, static_cast<int>(c.words.size()))),
                  simtest::readAnswer(1, 3, c.words))
            << c.id;
}
