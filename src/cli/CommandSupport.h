#pragma once

#include <iosfwd>
#include <string>

class DataController;

// What the device and file commands share.

// Prints a message of the engine on a line of its own; its CR LF line ends become plain ones.
void printMessage(std::ostream& stream, const std::string& text);

// The separator of a configuration file by its extension (in any letter case): a tab for ".txt", ";" for
// ".csv", "=" for ".kxc" and any other.
std::string separatorFor(const std::string& path);

// Saves the session in the format OUT's extension selects and says how it went; false when the file
// could not be written.
bool saveConfiguration(DataController& session, const std::string& path);

// False, with a message, when the file cannot be opened for reading.
bool readableFile(const std::string& path);
