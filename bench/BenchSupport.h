#pragma once

#include <optional>
#include <string>
#include <vector>

class BusInterface;

// What the Modbus benchmarks share: the paced simulated device, wire times and the full read.
namespace benchsupport {

// The demo flow computer, K115FC with -EG-TP-ZL, answering in the given framing with every byte
// paced at baud (10 bits a character).
std::vector<std::string> devsimArguments(int baud, int protocol, std::vector<std::string> more = {});
int speedIndexOf(int baud);

// Characters on the wire of the request and of the response of a transaction moving size bytes.
int requestCharacters(bool write, int size, int protocol);
int responseCharacters(bool write, int size, int protocol);
double wireMs(int characters, int baud);

double median(std::vector<double> values);

// A figure in ms with two decimals, and the ratio a / b; "-" for what is missing.
std::string figure(const std::optional<double>& ms);
std::string ratio(const std::optional<double>& a, const std::optional<double>& b);

// Identifies the device on the bus, loads its model and reads every value, as the command-line tool's
// read does; the time spent on the bus (identification and the read) in ms, or nothing with error
// set when a step fails.
std::optional<double> fullRead(BusInterface& bus, std::string& error);

} // namespace benchsupport
