/*
 * Turns line-setting indexes into text by looking them up in the portsettings tables: one speed,
 * every speed in index order, or the port's settings string.
 */
#include "comm/PortSettings.h"

namespace portsettings {

std::string SpeedText(int index) {
    return std::to_string(Speeds[index]);
}

std::vector<std::string> SpeedTexts() {
    std::vector<std::string> texts;
    for (int i = 0; i < SpeedCount; ++i)
        texts.push_back(SpeedText(i));
    return texts;
}

std::string SettingsString(int speedIndex, int dataBitsIndex, int parityIndex, int stopBitsIndex) {
    // Parity comes before data bits: index 0 for parity, data bits and stop bits gives N, 8 and 1,
    // so Speed9600 yields "9600,N,8,1".
    return SpeedText(speedIndex) + "," + ParityLetters[parityIndex] + "," +
           std::to_string(DataBitsValues[dataBitsIndex]) + "," +
           std::to_string(StopBitsValues[stopBitsIndex]);
}

} // namespace portsettings
