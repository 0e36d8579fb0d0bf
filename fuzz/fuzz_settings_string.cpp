// The settings string of a serial port ("9600,N,8,1"). What parses is a setting the tool offers, and
// writing it out and reading it again gives the same setting.
#include "FuzzCheck.h"

#include "comm/PortSettings.h"
#include "platform/SerialPort.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    platform::LineSettings settings;
    // A marker that a failed parse must leave in place, so the check below catches a parser that
    // half-fills settings before it rejects the text.
    settings.baud = -1;
    if (!platform::parseSettingsString(text, settings)) {
        FUZZ_CHECK(settings.baud == -1);
        return 0;
    }
    const auto speed = portsettings::SpeedIndexOf(settings.baud);
    FUZZ_CHECK(speed.has_value());
    FUZZ_CHECK(settings.parity == 'N' || settings.parity == 'E' || settings.parity == 'O');
    FUZZ_CHECK(settings.dataBits == 7 || settings.dataBits == 8);
    FUZZ_CHECK(settings.stopBits == 1 || settings.stopBits == 2);
    const std::string written = platform::formatSettingsString(settings);
    // The parity letter's index in ParityLetters, the form SettingsString takes. A letter missing
    // from the table would give the table's length.
    const int parity = static_cast<int>(std::find(std::begin(portsettings::ParityLetters),
                                                  std::end(portsettings::ParityLetters), settings.parity) -
                                        std::begin(portsettings::ParityLetters));
    // The tool's own builder is fed the indexes it uses (7 data bits and 2 stop bits as 1, the
    // others as 0). It must produce exactly the text the platform formatter wrote.
    FUZZ_CHECK(written == portsettings::SettingsString(*speed, settings.dataBits == 7 ? 1 : 0, parity,
                                                       settings.stopBits == 2 ? 1 : 0));
    platform::LineSettings again;
    // Round trip: the written text must parse again, this time without a marker, into the same
    // four values.
    FUZZ_CHECK(platform::parseSettingsString(written, again));
    FUZZ_CHECK(again.baud == settings.baud && again.parity == settings.parity &&
               again.dataBits == settings.dataBits && again.stopBits == settings.stopBits);
    return 0;
}
