// A configuration file as the fuzzer makes it, loaded into a session of a small model. What a load
// takes must survive a save: saving the loaded values and loading that file again gives the same
// values, bit for bit.
#include "FuzzCheck.h"
#include "FuzzFolder.h"

#include "engine/ConfigurationFile.h"
#include "engine/Datacontrollerclass.h"
#include "platform/AppPaths.h"

#include <cstring>

namespace {

const char* const Model = "VERSION=030700;\n"
                          "10=Operator\n"
                          "11=Setup\n"
                          "TOTAL=Total,100,8,10,0,-,0,0,1,0\n"
                          "RATE=Rate,104,4,10,0,-,1,1,2,0\n"
                          "DECIMALS=Decimals,106,1,11,2,-,1,0,1,0\n"
                          "UNIT=Unit,107,1,11,0,UNITS,1,0,2,0\n"
                          "TAG=Tag,120,8,11,AB,-,1,0,3,8,1\n"
                          "SCALE=Scale,130,4,11,12,-,1,1,4,0\n"
                          "NEG=Offset,140,2,11,-5,-,1,0,5,0\n";

const FuzzFolder& folder() {
    static const FuzzFolder made;
    static const bool written = [] {
        made.write("lib/cfg/dev/K100FZ_030700.cfg", Model);
        made.write("lib/cfg/dev/lbl/K100FZ_030700_lbls.cfg", "LBL-TOTAL=VAL,2,TOTAL\n");
        made.write("lib/cfg/lists.ini", "LI-UNITS=L,m3,gal\n");
        return true;
    }();
    (void)written;
    return made;
}

// A session of the model, loaded once; each input starts it from its defaults and first device.
struct Session {
    DataController controller;
    Device pristine;
    Session() {
        platform::setDataRoot(folder().path());
        controller.device.setModelCode("K100FZ");
        controller.device.setFirmwareVersion(30700);
        std::string error;
        FUZZ_CHECK(controller.LoadModel("K100FZ", "", "030700", error));
        controller.sessionMode = 1;
        pristine = controller.device;
    }
    ~Session() { controller.ReleaseParameters(); }
    DataController& fresh() {
        controller.device = pristine;
        controller.LoadDefaults();
        return controller;
    }
};

// Each parameter's value as bytes: an integer's 8, a float's bit pattern, a text's characters.
std::vector<std::string> values(const DataController& controller) {
    std::vector<std::string> result;
    for (const Parameter* parameter : controller.parameters) {
        const auto storage = parameter->valueStorage();
        result.emplace_back(reinterpret_cast<const char*>(storage.data()), storage.size());
    }
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const FuzzFolder& files = folder();
    files.write("in.kxc", std::string_view(reinterpret_cast<const char*>(data), size));
    static Session first, second;
    std::string error;
    const bool modelLoaded = size % 2 == 0;
    DataController& loaded = first.fresh();
    if (!loaded.LoadConfiguration((files.path() / "in.kxc").string(), true, modelLoaded, error))
        return 0;
    FUZZ_CHECK(loaded.SaveConfiguration((files.path() / "again.kxc").string(), "="));
    DataController& again = second.fresh();
    FUZZ_CHECK(again.LoadConfiguration((files.path() / "again.kxc").string(), false, true, error));
    FUZZ_CHECK(values(loaded) == values(again));
    return 0;
}
