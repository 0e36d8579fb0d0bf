// A model's definition, label and list files as the fuzzer makes them (the input in three parts,
// split at the first two zero bytes), read by LoadModel. Whatever a load gives, a parameter reaches the
// bus only at its own register with its own size, both within what the bus carries (1 to 255 bytes,
// registers 0 to 65535); one outside that is refused before the bus, never sent at a register cut to
// 16 bits. Building texts and register images never reaches outside the values.
#include "FuzzCheck.h"
#include "FuzzFolder.h"

#include "engine/ConfigurationFile.h"
#include "engine/Datacontrollerclass.h"
#include "engine/RecordingBus.h"
#include "engine/RegisterBus.h"
#include "engine/RegisterCodec.h"
#include "platform/AppPaths.h"

#include <string_view>

namespace {

const FuzzFolder& folder() {
    static const FuzzFolder made;
    static const bool pointed = (platform::setDataRoot(made.path()), true);
    (void)pointed;
    return made;
}

std::string_view part(std::string_view& rest) {
    const size_t end = rest.find('\0');
    const std::string_view taken = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return taken;
}

bool busCarries(int size, int32_t reg) {
    return size >= 1 && size <= RegisterBus::MaxValueSize && reg >= 0 && reg <= RegisterBus::LastRegister;
}

void checkTransfers(DataController& session, RecordingBus& bus, Parameter& parameter) {
    const int before = bus.calls;
    const size_t writesBefore = bus.writes.size();
    int size = parameter.byteSize();
    if (parameter.isTextKind()) {
        size = RegisterCodec::TextImageSize(parameter.byteSize());
        session.ReadTextParameter(&parameter);
        session.WriteTextParameter(&parameter);
    } else {
        session.ReadNumberParameter(&parameter);
        session.WriteNumberParameter(&parameter);
    }
    const bool carried = busCarries(size, parameter.registerAddress());
    FUZZ_CHECK(bus.calls - before == (carried ? 2 : 0));
    if (!carried)
        return;
    FUZZ_CHECK(bus.writes.size() == writesBefore + 1);
    FUZZ_CHECK(bus.writes.back().reg == parameter.registerAddress());
    FUZZ_CHECK(bus.writes.back().data.size() == static_cast<size_t>(size));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const FuzzFolder& files = folder();
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    files.write("lib/cfg/dev/K100FZ_030700.cfg", part(rest));
    files.write("lib/cfg/dev/lbl/K100FZ_030700_lbls.cfg", part(rest));
    files.write("lib/cfg/lists.ini", part(rest));

    DataController session;
    session.device.setOptions(size % 2 ? "-EG-ZL-ZU" : "-TP-TA-ZP-ZR");
    session.device.setFirmwareVersion(30700);
    std::string error;
    if (session.LoadModel("K100FZ", "", "030700", error)) {
        RecordingBus bus;
        session.modbus = &bus;
        for (Parameter* parameter : session.parameters)
            checkTransfers(session, bus, *parameter);
        session.modbus = nullptr;
        FUZZ_CHECK(session.parametersById.size() <= session.parameters.size());
        session.ApplyLabels();
        (void)ConfigurationFile(session.device, session.parameters).Text("=", "Version: 3.4");
    } else {
        FUZZ_CHECK(!error.empty());
    }
    session.ReleaseParameters();
    return 0;
}
