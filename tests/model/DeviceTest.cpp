/*
 * Checks Device defaults and setters: a fresh device's placeholder texts and page names, how the
 * model version ID is built from model code and firmware version, how option strings set flags
 * that only clearOption removes, and how serial numbers shrink to seven digits.
 */
#include "model/Deviceclass.h"

#include <gtest/gtest.h>

using Codes = std::vector<std::string>;

TEST(Device, FreshDevice) {
    Device device;
    EXPECT_EQ(device.serialNumber(), -1);
    EXPECT_EQ(device.serialNumberText(), "0000000");
    EXPECT_EQ(device.firmwareVersionText(), "00:00:00");
    EXPECT_EQ(device.modelVersionId(), "");
    EXPECT_TRUE(device.writeLogClock());
    EXPECT_EQ(device.autoKFactorUnit(), 1);
    EXPECT_EQ(device.pageNames().size(), 7u);
    EXPECT_EQ(device.pageNames().at(10), "Operator");
    EXPECT_EQ(device.pageNames().at(25), "Secrets");
    for (const char* code : {"EG", "EL", "TP", "TA", "ZP", "ZL", "ZU", "ZR", "ZV"})
        EXPECT_FALSE(device.hasOption(code)) << code;

    // With no firmware version set, the version part is padded to six zeros, giving
    // "K327AB_000000".
    device.setModelCode("K327AB");
    EXPECT_EQ(device.modelVersionId(), "K327AB_000000");
}

TEST(Device, ModelVersionIdFollowsFirmwareVersion) {
    Device device;
    device.setModelCode("K327AB");
    device.setFirmwareVersion(30700);
    EXPECT_EQ(device.modelVersionId(), "K327AB_030700");
    // The text setter updates firmwareVersion to 30701, yet the ID is expected to keep "030700",
    // the value from the numeric setter.
    device.setFirmwareVersionText("03:07:01");
    EXPECT_EQ(device.firmwareVersion(), 30701);
    EXPECT_EQ(device.modelVersionId(), "K327AB_030700");
    // A negative version yields the all-zero version part in the ID.
    device.setFirmwareVersion(-4);
    EXPECT_EQ(device.modelVersionId(), "K327AB_000000");
    device.setFirmwareVersionText("030800");
    EXPECT_EQ(device.firmwareVersion(), 30800);
    device.setFirmwareVersionText("x");
    EXPECT_EQ(device.firmwareVersion(), 0);
}

TEST(Device, OptionsSetFlagsAndNeverClearThem) {
    Device device;
    device.setOptions("-EG-ZL");
    EXPECT_EQ(device.optionCodes(), (Codes{"EG", "ZL"}));
    EXPECT_TRUE(device.optionEG() && device.optionZL());
    EXPECT_FALSE(device.optionEL());

    device.setOptions("");
    EXPECT_EQ(device.optionText(), "");
    EXPECT_EQ(device.optionCodes(), (Codes{"EG", "ZL"}));
    EXPECT_TRUE(device.optionEG() && device.optionZL());

    // Empty fields between dashes are dropped and the code list becomes XX and TP, while EG and ZL
    // stay flagged; XX is listed but matches no option flag.
    device.setOptions("-XX--TP-");
    EXPECT_EQ(device.optionCodes(), (Codes{"XX", "TP"}));
    EXPECT_TRUE(device.optionTP() && device.optionEG());
    EXPECT_FALSE(device.hasOption("XX"));

    device.clearOption("ZL");
    EXPECT_FALSE(device.optionZL());
    EXPECT_TRUE(device.optionEG());
}

TEST(Device, UnitType119CarriesThePrinterOption) {
    Device device;
    device.setUnitType(119);
    EXPECT_TRUE(device.optionZP());
    // Moving the unit type away from 119 does not clear ZP.
    device.setUnitType(120);
    EXPECT_EQ(device.unitType(), 120);
    EXPECT_TRUE(device.optionZP());
}

TEST(Device, SerialNumberText) {
    Device device;
    // Only the last seven digits are kept: 12345678 becomes "2345678".
    device.setSerialNumber(12345678);
    EXPECT_EQ(device.serialNumberText(), "2345678");
    device.setSerialNumber(0);
    EXPECT_EQ(device.serialNumberText(), "0000000");
}
