#pragma once

#include "ModelDefinitions.h"
#include "engine/Datacontrollerclass.h"
#include "model/Stringhelperclass.h"
#include "platform/AppPaths.h"
#include "support/ScopedEnv.h"
#include "support/SimBus.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

// A demo model as a device of it identifies itself.
struct DemoDevice {
    std::string modelCode;
    std::string versionText; // six digits
    std::string options;
    int unitType = 0;
};

inline std::ostream& operator<<(std::ostream& out, const DemoDevice& demo) {
    return out << demo.modelCode << "_" << demo.versionText << demo.options;
}

// A session bound to a simulated device of a demo model over the in-process bus; error logs go to a
// temporary folder.
class DeviceSessionFixture {
protected:
    DeviceSessionFixture() { platform::setDataRoot(TESSALINE_DATA_DIR); }
    ~DeviceSessionFixture() {
        session.ReleaseParameters();
        platform::setDataRoot({});
    }

    void startDevice(const DemoDevice& demo, uint32_t serial = 4711, sim::LinkSettings link = {}) {
        sim::DeviceIdentity identity;
        identity.modelCode = demo.modelCode;
        identity.optionText = demo.options;
        identity.firmwareVersion = StringHelper::ReadInt(demo.versionText);
        identity.serialNumber = serial;
        identity.unitType = demo.unitType;
        identity.variantLetter = demo.modelCode.empty() ? 0 : demo.modelCode[0];
        // A device of older firmware without a model code serves only its fixed registers.
        std::vector<sim::RegisterDefinition> definitions;
        std::string loadError;
        sim::loadModelDefinitions(demo.modelCode, "", demo.versionText, definitions, loadError);
        device = std::make_unique<sim::SimulatedDevice>(identity, definitions, link);
        bus = std::make_unique<SimBus>(*device);
        bus->SetBusAddress(static_cast<uint8_t>(link.address));
        session.ReleaseParameters();
        session = DataController(bus.get());
    }

    // Identify, then load the model as the main window does.
    void connect() {
        const DeviceResult identity = session.IdentifyDevice();
        ASSERT_TRUE(identity.succeeded()) << identity.message();
        ASSERT_TRUE(session.LoadModel(session.device.modelCode(), session.device.internalId(),
                                      StringHelper::SixDigitVersionText(session.device.firmwareVersion()),
                                      error))
            << error;
        session.sessionMode = 2;
        error.clear();
    }

    Parameter& parameter(const std::string& id) {
        auto found = session.parametersById.find(id);
        EXPECT_NE(found, session.parametersById.end()) << id;
        return *found->second;
    }

    // The device's bytes of the value at a register (of the selected point for a point register).
    sim::Bytes deviceBytes(int reg) const { return device->registers().valueBytes(reg); }

    uint64_t deviceNumber(int reg) const {
        uint64_t number = 0;
        for (uint8_t b : deviceBytes(reg))
            number = number << 8 | b;
        return number;
    }

    // The value a point register holds for one point number.
    uint64_t pointValue(int reg, int point) const {
        const std::string key = std::to_string(reg) + ":" + std::to_string(point) + " ";
        for (const auto& line : device->registers().dumpLines())
            if (line.rfind(key, 0) == 0)
                return std::stoull(line.substr(key.size()));
        ADD_FAILURE() << "no point " << key;
        return 0;
    }

    // Whether the device holds the parameter's current value.
    bool deviceHolds(const Parameter& p) const {
        const int reg = p.registerAddress();
        if (p.isTextKind()) {
            sim::Bytes bytes = deviceBytes(reg);
            std::string text(bytes.begin(), bytes.end());
            text.erase(text.find_last_not_of(std::string(" \0", 2)) + 1);
            return text == p.textValue();
        }
        if (p.isFloatKind()) {
            const float value = p.floatValue();
            uint32_t bits = 0;
            std::memcpy(&bits, &value, sizeof bits);
            return deviceNumber(reg) == bits;
        }
        const int size = std::min(p.byteSize(), 8);
        const uint64_t mask = size == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * size)) - 1;
        return deviceNumber(reg) == (static_cast<uint64_t>(p.intValue()) & mask);
    }

    TempDir appDir;
    ScopedEnv appDirEnv{"TESSALINE_APP_DIR", appDir.path().string()};
    std::unique_ptr<sim::SimulatedDevice> device;
    std::unique_ptr<SimBus> bus;
    DataController session;
    std::string error;
};

inline const DemoDevice K115FC{"K115FC", "030701", "-EG-TP-ZL-ZP-ZU", 115};
inline const DemoDevice K115FCOld{"K115FC", "030600", "-EL-TA-ZU", 115};
inline const DemoDevice K327FR{"K327FR", "030702", "-TP-ZL-ZU", 327};
inline const DemoDevice N119BT{"N119BT", "030600", "-ZU-ZL", 119};
