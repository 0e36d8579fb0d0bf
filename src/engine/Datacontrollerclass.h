#pragma once

#include "engine/BusInterface.h"
#include "engine/DeviceResult.h"
#include "model/Deviceclass.h"
#include "model/Filemanagerclass.h"
#include "model/Parameterclass.h"
#include "model/Paramlabelclass.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

class DeviceCommands;

// The configuration session: the parameter set of one device model, its label records and value lists,
// the device in hand and the reader of the model's files.
//
// A plain value type. It does not delete its parameters itself: whoever replaces a session releases its
// parameters first (ReleaseParameters), then assigns a fresh session over it.
class DataController {
public:
    // What the session holds: nothing yet, a model configured without a device, a connected device.
    enum SessionMode : int32_t { NoModel = 0, OfflineConfiguration = 1, DeviceConnected = 2 };

    DataController() = default;
    // Every new session starts in the Standard communication mode.
    explicit DataController(BusInterface* bus);

    // Deletes the parameters of a range (of `parameters`); the pointers are left dangling.
    static void ReleaseParameters(std::vector<Parameter*>::iterator first,
                                  std::vector<Parameter*>::iterator last);
    // Deletes every parameter of the session and empties `parameters` and `parametersById`.
    void ReleaseParameters();

    // Reads the model's files (see FileManager) and builds the parameters that the device's options
    // allow. The device's options, unit type and firmware version must be set before. False with the
    // reader's error text when the files could not be read; the session is then unchanged apart from
    // `fileManager`.
    bool LoadModel(std::string modelCode, std::string internalId, std::string firmwareVersion,
                   std::string& errorText);
    // Loads the model of the device in hand: its model code, internal ID and firmware version.
    bool LoadDeviceModel(std::string& errorText);
    // Loads a model for offline configuration: the device takes the model code (which may carry an
    // option suffix) and, as its unit type, the number in the code's characters 2 to 4; its options and
    // firmware version must be set before.
    bool LoadOfflineModel(const std::string& modelCode, std::string& errorText);
    void RebuildIndex();
    // Recomputes every parameter's value text and unit text from the label records and current values.
    void ApplyLabels();
    std::vector<Parameter*> ParametersOfPage(int32_t page) const;

    // "Version: 3.4"; also kept in `toolVersion`.
    std::string ToolVersionText();

    // Model codes and model-version names offered by the definition folder, in listing order.
    static std::vector<std::string> ListModels();
    static std::vector<std::string> ListModelFiles();
    // Every version the VERSION lines of the model's files list, in file and line order.
    static std::vector<std::string> ListVersions(const std::string& model);

    static std::string FixedPointText(int64_t value, int decimals, bool asUnsigned);
    static std::string FloatText(float value, int decimals);

    std::map<std::string, Parameter*> parametersById; // not owning
    std::vector<Parameter*> parameters;               // owning, ascending byte order of ids
    std::vector<ParamLabel> labels;
    std::map<std::string, std::vector<std::string>> valueLists;
    Device device;
    std::string toolVersion;
    BusInterface* modbus = nullptr; // not owned
    bool logStarted = false;
    std::string logFailure;        // why the run's error log could not be written; empty while it could
    int32_t sessionMode = NoModel; // a SessionMode
    FileManager fileManager;
    // When set, ReadAll and WriteAll call it after each parameter with the number handled so far and
    // the number the run handles.
    std::function<void(size_t done, size_t total)> progress;
    // When set, write all and WriteValues call it after each value they send, before the next
    // transfer: with an empty text when the device took the value, else with the reason it failed.
    std::function<void(const Parameter& parameter, const std::string& failure)> written;

    // --- Device operations. Each reports through its result and a message text; nothing is printed.

    // Text transfers: the characters travel in order, the first one in the first register's high byte;
    // reading drops zero bytes and trailing blanks.
    bool ReadTextParameter(Parameter* parameter);
    bool WriteTextParameter(Parameter* parameter);
    // Integer and float transfers through the parameter's value storage (byteSize lowest bytes).
    bool ReadNumberParameter(Parameter* parameter);
    bool WriteNumberParameter(Parameter* parameter);
    // Reads a value a device command changed (a cleared total); `written` hears of it as of a value
    // sent, so that the journal has the change.
    bool ReadChangedParameter(Parameter* parameter);

    // Reads the identity registers into `device`: NoDevice ("No device found.") or PortFailed (the
    // port's reason) when no device was identified.
    DeviceResult IdentifyDevice();
    // Whether the device on the bus is the session's: WrongDevice, NoDevice or PortFailed when not.
    DeviceResult CheckDevice();
    // The service pass code 592614 goes into the parameter "passCode"; any other code is ignored.
    void SetPassCode(int32_t code);

    // Every parameter (page 0) or those of one page, from or to the device: Success, ValuesFailed
    // (failed parameters are logged and named), WrongDevice, NoDevice, PortFailed (the run stops there,
    // with the port's reason), and for the write OutsideLimits (nothing sent: the values and their
    // limits are named).
    DeviceResult ReadAllValues(int32_t page);
    DeviceResult WriteAllValues(int32_t page);
    // Read all and write all over some of the session's parameters, in the session's order: a
    // linearization point travels with its M-factor only when both are among them. The write sends
    // nothing while a value write all would send is outside its limits.
    DeviceResult ReadValues(const std::vector<Parameter*>& work);
    DeviceResult WriteValues(const std::vector<Parameter*>& work);
    // Reads the values of one page for a live refresh: a value the user changed and has not written
    // keeps the user's value.
    DeviceResult RefreshValues(int32_t page);
    // Whether the parameter holds another value than the device held when it was last read or written:
    // the user's change, not yet written. False for a value never read or written and for a value
    // that is not written (a live value, a total).
    bool Edited(const Parameter& parameter) const;
    // Whether the device's values were read (or written) in this connection, so the session knows
    // what the device holds.
    bool KnowsDeviceValues() const { return !heldValues.empty(); }
    // Puts back what the device held when each value was last read or written (values never read
    // keep theirs), then the device's K-factor copies and the display texts follow: the device as
    // last read. For a copy of the session (SessionCopy), not the one the pages show.
    void TakeDeviceValues();
    // One integer value, without serial-number check or log; `written` hears of it as of a value
    // write all sends.
    bool WriteParameter(Parameter* parameter);
    // Whether WriteAll sends this parameter as things stand (access, register, the log clock, the
    // K-factor rules). An M-factor is never sent on its own: it travels inside its linearization point.
    bool SentByWriteAll(const Parameter& parameter) const;
    // Appends one failed parameter to the run's log, creating the log with its header first.
    void LogError(const std::string& logPath, const std::string& name, std::span<const uint8_t> value);
    // Copies FLOWMTRAUTOKUNIT and KFACTFLOWMTR into the device, as the pages do when they are built;
    // WriteAll's K-factor rules follow these copies.
    void MirrorKFactorSettings();
    // The device's log clock follows the PC's: LOGTIME takes the local time, and with the date LOGDATE
    // the local date. The clock a file holds is as old as the file.
    void SetLogClockToNow(bool withDate);

    // Device commands, each followed by the device's 4000 ms pause: Success, CommandFailed (no port,
    // or the device did not take it), or the result of the check that the session's device is on the
    // bus.
    DeviceResult FactoryReset();
    DeviceResult RestartDevice();
    DeviceResult EnterShelfMode();
    DeviceResult ClearTotal(const std::string& totalId);

    // Configuration files: "=" for .kxc, _dft.ini and any other name, a tab for .txt, ";" for .csv.
    // A failed save leaves the file as it was; `why` (when given) gets the file and the system's reason.
    bool SaveConfiguration(const std::string& fileName, const std::string& separator,
                           std::string* why = nullptr);
    bool LoadConfiguration(const std::string& fileName, bool skipIdCheck, bool modelLoaded,
                           std::string& errorText);
    // What the last LoadConfiguration could not take from the file, in the order of the pages: the
    // values that are no valid value for their parameter (a number its register cannot hold, a float
    // that is no number) as key and text, and the keys the file lacks. Both took their defaults.
    const std::vector<std::pair<std::string, std::string>>& InvalidValues() const { return invalidValues; }
    const std::vector<std::string>& MissingValues() const { return missingValues; }
    // Every parameter but "PASSCODE" back to its definition default; then the display texts.
    void LoadDefaults();
    // The option codes the definitions of a model at a firmware version make a difference for;
    // empty when its files cannot be found.
    static std::set<std::string> OptionsOfModel(const std::string& modelCode,
                                                const std::string& firmwareVersion);

    // The text a configuration file holds for a float: the six-digit general form where it reads back
    // as the same float, otherwise the shortest text that does.
    static std::string ConfigurationFloatText(float value);
    // Reads a float of a configuration file: plain decimals with "." or "," and the exponent form;
    // nullopt for a text that is no number.
    static std::optional<float> ConfigurationFloatValue(const std::string& text);

private:
    Parameter* CreateParameter(const std::string& id, const std::vector<std::string>& fields) const;
    void LoadLabels();
    Parameter* Find(const std::string& id) const;

    bool ReadBytes(uint8_t* destination, int size, int32_t reg);
    bool WriteBytes(const uint8_t* source, int size, int32_t reg);
    bool SelectPoint(const Parameter& point);
    Parameter* MFactorOf(const std::vector<Parameter*>& work, const std::string& pointId) const;
    bool ReadOne(Parameter& parameter, const std::vector<Parameter*>& work);
    bool WriteOne(Parameter& parameter, const std::vector<Parameter*>& work);
    bool TakesPartInWriteAll(const std::string& id) const;
    using Transfer = bool (DataController::*)(Parameter&, const std::vector<Parameter*>&);
    DeviceResult TransferValues(const std::vector<Parameter*>& work, const char* logName, Transfer transfer);
    std::string WithinLimits(int32_t page);
    DeviceResult PortFailure(const std::string& logPath) const;
    bool WriteLinearizationPoint(Parameter& point, const std::vector<Parameter*>& work);
    void FollowCommMode(const Parameter& zuMode);
    void FollowLinkSetting(const Parameter& parameter);
    std::string ErrorLogPath(const char* logName);
    void FinishParameter(bool ok, const std::string& logPath, const Parameter& parameter,
                         std::string& errorText);
    // Where the user finds the failed values: the log, or why it could not be written.
    std::string ErrorLogHint(const std::string& logPath) const;
    // Why the last transfer failed: the port's failure, the device's exception, or no valid answer.
    std::string TransferFailure() const;
    DeviceCommands Commands();

    // What the device held, by id, when a value was last read or written.
    struct HeldValue {
        int64_t intValue = 0;
        float floatValue = 0;
        std::string textValue;
    };
    void TakeHeldValues(const std::vector<Parameter*>& work);

    std::map<std::string, HeldValue> heldValues;
    std::vector<std::pair<std::string, std::string>> invalidValues;
    std::vector<std::string> missingValues;
};
