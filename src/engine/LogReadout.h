#pragma once

#include "engine/DeviceResult.h"
#include "engine/RegisterReader.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class BusInterface;

// The readout of a device's data logs: which lists the device keeps, and one list read record by
// record into the lines of the readout text, which is what the log window shows and saves and what
// the command line writes. Every read is a single attempt (the bus's tries are 1 meanwhile): failed
// reads are counted and repeated here, within limits, and a failed "Up" is repeated as a read of the
// record at the pointer, so that the device's pointer does not move twice.
class LogReadout {
public:
    // What a front end follows while a readout runs; every call comes on the calling thread, between
    // transactions.
    class Observer {
    public:
        virtual ~Observer() = default;
        virtual void textCleared() {}
        virtual void lineAdded(const std::string& /*line*/) {}
        // The "## read;" line, for the header field.
        virtual void headerRead(const std::string& /*line*/) {}
        // After each record but the end mark: records read so far, of the count the list gave.
        virtual void recordsRead(int /*records*/, int /*recordCount*/) {}
        // Every register read, for the register reader panel.
        virtual void registerRead(int /*reg*/, int /*length*/, const RegisterReading& /*reading*/) {}
    };

    // Log registers of the device.
    static constexpr int kSerialNumber = 2; // 2 registers
    static constexpr int kListCount = 8192; // 1 byte
    static constexpr int kSelection = 8193; // 1 byte, written
    static constexpr int kRecordCount = 8194;
    static constexpr int kName = 8198; // 32 registers of text from here on
    static constexpr int kHeader = 8208;
    static constexpr int kCurrent = 8214;
    static constexpr int kFirst = 8220;
    static constexpr int kUp = 8221;
    static constexpr int kTextRegisters = 32;
    static constexpr const char* kEndOfList = "NO RECORD FOUND";

    // Limits of the error count for the serial number, the header and the first record; of the
    // whole readout; of the repeats of one record; of the readout text's lines.
    static constexpr int kSerialLimit = 5;
    static constexpr int kHeaderLimit = 10;
    static constexpr int kFirstLimit = 15;
    static constexpr int kErrorLimit = 100;
    static constexpr int kRecordRepeats = 5;
    static constexpr int kLineLimit = 10000;

    // The bus (and the observer, when given) must outlive the readout.
    explicit LogReadout(BusInterface& bus, Observer* observer = nullptr);

    // The local time as "yyyy-MM-dd HH:nn:ss"; tests give a fixed one.
    void setClock(std::function<std::string()> clock) { clock_ = std::move(clock); }

    // The names of the device's lists by index: the text before the first ";" of each list's name,
    // without trailing blanks; empty for a list whose name could not be read. None when the number of
    // lists cannot be read.
    std::vector<std::string> listNames();

    // Reads the list of that name and index into the readout text. Success, also for a cancelled
    // readout; PortFailed with the port's reason ("<port>: Input/output error.") when the port failed
    // under it, which ended it there; ValuesFailed when too many reads failed (the readout's last lines
    // say so too).
    DeviceResult run(const std::string& name, int index);
    // Asked while a readout runs (from a handler the transactions let through): it stops after the
    // record in hand.
    void requestCancel() { cancelRequested_ = true; }
    bool reading() const { return reading_; }

    const std::vector<std::string>& lines() const { return lines_; }
    // The readout text as a file holds it: each line ended by CR LF.
    std::string fileText() const;
    // The records read as a table for spreadsheets (RFC 4180, UTF-8): a header row ("Record" and the
    // fields of the device's header line), then a row for each record (its number and its fields), the
    // end mark left out. A record whose read failed keeps its row with its number alone.
    std::string tableText() const;
    // What the file holds: the readout text with the device's texts as the device sent them (Latin-1,
    // the window's file), the same text in UTF-8 ("Heiz\xF6l" becomes "Heiz\xC3\xB6l"), or the table.
    enum class Format { AsTheDevice, Utf8, Table };
    // False with the reason when the file cannot be written.
    bool save(const std::filesystem::path& path, std::string& error,
              Format format = Format::AsTheDevice) const;

    // After a readout: "<list> - <serial> - <time>.csv", with the characters a file name cannot hold
    // as "-".
    const std::string& proposedFileName() const { return proposedFileName_; }
    int errorCount() const { return errors_; }
    int recordCount() const { return recordCount_; }

    // A device text as a line of the readout holds it: the bytes as the device sent them, but control
    // characters (which would break the file's lines) as "?".
    static std::string lineText(const std::string& deviceText);

private:
    RegisterReading readRegisters(int reg, int length);
    void notePortFailure();
    RegisterReading readWithLimit(int reg, int length, int limit);
    RegisterReading readNextRecord();
    void selectList(int index);
    void addLine(const std::string& line);
    void addRecord(const RegisterReading& reading);
    void writeHead(const std::string& name);
    void readRecords();
    void writeClosingLines(const std::string& name);

    BusInterface& bus_;
    RegisterReader reader_;
    Observer* observer_;
    Observer silent_;
    std::function<std::string()> clock_;
    std::vector<std::string> lines_;
    // The header and the records as fields, in the device's bytes, for the table.
    std::vector<std::vector<std::string>> rows_;
    std::string serialText_;
    std::string proposedFileName_;
    std::string portFailure_;
    int errors_ = 0;
    int record_ = 1;
    int recordCount_ = 0;
    bool failed_ = false;
    bool ended_ = false;
    bool reading_ = false;
    bool cancelRequested_ = false;
};
