#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>

class CliArgs;
class ConnectionOptions;
class DataController;
class DeviceSession;

// What the device and file commands share.

// Prints a message of the engine on a line of its own; its CR LF line ends become plain ones.
void printMessage(std::ostream& stream, const std::string& text);

// A usage error of the command named so: the message, then the command's usage line, on standard
// error.
void reportUsageError(const std::string& message, const std::string& command);

// A usage error, printed with the command's usage line: the command line's own error, an option the
// command did not ask about (ask for all of them first), or another count of positionals.
bool reportUnexpected(const CliArgs& args, size_t positionals, const std::string& command);

// The separator of a configuration file by its extension (in any letter case): a tab for ".txt", ";" for
// ".csv", "=" for ".kxc" and any other.
std::string separatorFor(const std::string& path);

// Saves the session in the format OUT's extension selects and says how it went; false when the file
// could not be written.
bool saveConfiguration(DataController& session, const std::string& path);
// "Unable to save <what> to <path>: <reason>." from a reason that may begin with the path.
std::string unableToSave(const std::string& path, const std::string& why,
                         const std::string& what = "configuration");
// Whether a save of <what> to path could succeed (the folder is there and may be written, the target
// is a regular file or none); prints why not.
bool outputWritable(const std::string& path, const std::string& what = "configuration");
// Names every value the last LoadConfiguration found invalid ("Invalid value: KEY=TEXT") and every
// key the file lacked ("Missing, default taken: KEY") on standard error. False when a value was
// invalid, or when a key was missing and missingIsAnError.
bool reportLoadedValues(const DataController& session, bool missingIsAnError);
// Names every value write all would send that a page would have corrected or refused ("Outside the
// limits: ...", LimitCheck::Line) on standard error; false when there is one. The device's copies of
// the K-factor switches must be set (MirrorKFactorSettings).
bool reportLimits(DataController& session);

// Shows the session's read and write runs on standard error as "<verb> parameter n of m": on a terminal
// one line that overwrites itself, elsewhere a line every few seconds and one at the end.
void showProgress(DataController& session, const std::string& verb);

// False, with a message, when the file cannot be opened for reading.
bool readableFile(const std::string& path);

// Opens the port and identifies the device; with loadModel also its definitions. Prints why not, with
// the last transaction as the bus monitor shows it when the options ask for the trace.
bool identified(DeviceSession& device, const ConnectionOptions& options, bool loadModel);

// Loads a model for offline configuration as the main window does: the device takes the model code
// (which may carry an option suffix) and, as its unit type, the number in the code's characters 2 to 4;
// its options must be set before. Prints why it failed.
bool loadOfflineModel(DataController& session, const std::string& modelCode);

// Loads a configuration file into a session without a device: the model the file names, with the
// options its model code carries and `options` ("-EG-ZL", upper case), then the file's values. Prints
// why not; the values the file could not give are the session's InvalidValues and MissingValues.
bool loadConfigurationFile(DataController& session, const std::string& path, const std::string& options);

// "-EG-ZL": option codes of two letters, each after a "-"; empty for none.
bool isOptionText(const std::string& text);
