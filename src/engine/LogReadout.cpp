#include "engine/LogReadout.h"

#include "engine/BusInterface.h"
#include "model/CsvTable.h"
#include "model/Stringhelperclass.h"
#include "platform/AtomicFile.h"

#include <algorithm>

namespace {

const std::string kRule(71, '=');

bool endsList(const RegisterReading& reading) {
    return reading.ok && reading.text == LogReadout::kEndOfList;
}

std::string withoutTrailingBlanks(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// A row of the table: the first field, then the fields of a device text, which parts them by ";".
std::vector<std::string> tableRow(const std::string& first, const std::string& deviceFields) {
    std::vector<std::string> row{first};
    if (deviceFields.empty())
        return row;
    for (size_t from = 0;;) {
        const size_t semicolon = deviceFields.find(';', from);
        row.push_back(deviceFields.substr(from, semicolon - from));
        if (semicolon == std::string::npos)
            return row;
        from = semicolon + 1;
    }
}

} // namespace

LogReadout::LogReadout(BusInterface& bus, Observer* observer)
    : bus_(bus), reader_(bus), observer_(observer ? observer : &silent_), clock_(StringHelper::DateTimeText) {
}

std::string LogReadout::lineText(const std::string& deviceText) {
    std::string text = deviceText;
    for (char& c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || (byte >= 0x80 && byte < 0xA0))
            c = '?';
    }
    return text;
}

RegisterReading LogReadout::readRegisters(int reg, int length) {
    // A port that failed (an adapter pulled out) fails every read after it: none is tried, and no
    // more failures are counted against the limits.
    if (!portFailure_.empty())
        return RegisterReading{};
    RegisterReading reading = reader_.read(reg, length);
    if (!reading.ok)
        notePortFailure();
    observer_->registerRead(reg, length, reading);
    return reading;
}

// The read that met the failed port is the readout's last error.
void LogReadout::notePortFailure() {
    portFailure_ = bus_.PortFailure();
    if (!portFailure_.empty())
        ++errors_;
}

// A failed read is repeated while the readout's error count is below the limit; reaching the limit
// fails the readout.
RegisterReading LogReadout::readWithLimit(int reg, int length, int limit) {
    RegisterReading reading = readRegisters(reg, length);
    while (!reading.ok && errors_ < limit && portFailure_.empty()) {
        ++errors_;
        reading = readRegisters(reg, length);
    }
    if (errors_ >= limit || !portFailure_.empty())
        failed_ = true;
    return reading;
}

std::vector<std::string> LogReadout::listNames() {
    portFailure_.clear();
    const RegisterReading count = readRegisters(kListCount, 1);
    std::vector<std::string> names;
    if (!count.ok)
        return names;
    for (int i = 0; i < (count.value & 0xFF); ++i) {
        // A list whose name cannot be read keeps its place, so every later list keeps its index.
        std::string name;
        const uint8_t index = static_cast<uint8_t>(i);
        if (bus_.WriteValue(&index, bus_.BusAddress(), 1, kSelection) == BusInterface::TransferSuccess) {
            const RegisterReading reading = readRegisters(kName, kTextRegisters);
            const size_t semicolon = reading.text.find(';');
            if (reading.ok && semicolon != std::string::npos)
                name = withoutTrailingBlanks(lineText(reading.text.substr(0, semicolon)));
        }
        names.push_back(name);
    }
    return names;
}

void LogReadout::selectList(int index) {
    recordCount_ = 0;
    const uint8_t selection = static_cast<uint8_t>(index);
    if (bus_.WriteValue(&selection, bus_.BusAddress(), 1, kSelection) != BusInterface::TransferSuccess) {
        notePortFailure();
        return;
    }
    const RegisterReading count = readRegisters(kRecordCount, 1);
    if (count.ok)
        recordCount_ = static_cast<int>(count.value);
}

void LogReadout::addLine(const std::string& line) {
    lines_.push_back(line);
    observer_->lineAdded(line);
}

// The record number is written with seven digits, as a serial number is.
void LogReadout::addRecord(const RegisterReading& reading) {
    const std::string number = StringHelper::SerialNumberText(record_);
    const std::string text = reading.ok ? lineText(reading.text) : "";
    addLine(number + ";" + text);
    if (!endsList(reading)) {
        rows_.push_back(tableRow(number, text));
        observer_->recordsRead(record_, recordCount_);
    }
    ++record_;
}

void LogReadout::writeHead(const std::string& name) {
    lines_.clear();
    observer_->textCleared();
    addLine("Readout of " + name + " for s/n " + serialText_ + " at " + clock_());
    addLine("There are " + std::to_string(recordCount_) + " records in this list.");
    addLine(kRule);
    const RegisterReading header = readWithLimit(kHeader, kTextRegisters, kHeaderLimit);
    const std::string fields = header.ok ? lineText(header.text) : "";
    const std::string line = "## read;" + fields;
    rows_ = {tableRow("Record", fields)};
    addLine(line);
    observer_->headerRead(line);
}

// "Up" moves the pointer before it answers: when its answer is lost, the record at the pointer is
// read instead of moving on once more.
RegisterReading LogReadout::readNextRecord() {
    RegisterReading reading = readRegisters(kUp, kTextRegisters);
    int repeats = 0;
    while (!reading.ok && repeats < kRecordRepeats && portFailure_.empty()) {
        ++errors_;
        ++repeats;
        reading = readRegisters(kCurrent, kTextRegisters);
    }
    if (errors_ >= kErrorLimit || repeats >= kRecordRepeats || !portFailure_.empty())
        failed_ = true;
    return reading;
}

void LogReadout::readRecords() {
    while (!failed_ && !ended_ && !cancelRequested_) {
        const RegisterReading reading = readNextRecord();
        addRecord(reading);
        if (static_cast<int>(lines_.size()) >= kLineLimit)
            failed_ = true;
        ended_ = endsList(reading);
    }
}

void LogReadout::writeClosingLines(const std::string& name) {
    const std::string time = clock_();
    addLine(kRule);
    addLine("End of readout: " + name + " - " + serialText_ + " - " + time);
    if (failed_) {
        addLine("Total number of errors: " + std::to_string(errors_) +
                " - errors forced termination of readout.");
        addLine("Readout NOT successful!");
    } else {
        addLine("Total number of retries: " + std::to_string(errors_));
    }
    std::string file = name + " - " + serialText_ + " - " + time;
    std::replace_if(
        file.begin(), file.end(), [](char c) { return c == ':' || c == '/' || c == '\\'; }, '-');
    proposedFileName_ = file + ".csv";
}

DeviceResult LogReadout::run(const std::string& name, int index) {
    errors_ = 0;
    record_ = 1;
    failed_ = false;
    portFailure_.clear();
    ended_ = false;
    cancelRequested_ = false;
    // Reading from the selection of the list on, so that a cancel or close asked for before the
    // records come is not lost; it takes effect after the first record.
    reading_ = true;
    const int tries = bus_.Tries();
    bus_.SetTries(1);

    selectList(index);
    const RegisterReading serial = readWithLimit(kSerialNumber, 2, kSerialLimit);
    serialText_ = StringHelper::SerialNumberText(serial.ok ? static_cast<int32_t>(serial.value) : 0);
    if (!failed_)
        writeHead(name);
    if (!failed_) {
        const RegisterReading first = readWithLimit(kFirst, kTextRegisters, kFirstLimit);
        addRecord(first);
        ended_ = endsList(first);
    }
    readRecords();
    writeClosingLines(name);
    reading_ = false;

    bus_.SetTries(tries);
    if (!portFailure_.empty())
        return {DeviceResult::PortFailed, portFailure_ + "."};
    if (failed_)
        return {DeviceResult::ValuesFailed, "Readout NOT successful!"};
    return {};
}

std::string LogReadout::fileText() const {
    std::string text;
    for (const std::string& line : lines_)
        text += line + "\r\n";
    return text;
}

std::string LogReadout::tableText() const {
    std::string text;
    for (const auto& row : rows_)
        text += CsvTable::Row(row);
    return StringHelper::Utf8FromLatin1(text);
}

bool LogReadout::save(const std::filesystem::path& path, std::string& error, Format format) const {
    switch (format) {
    case Format::Utf8:
        return platform::writeFileAtomically(path, StringHelper::Utf8FromLatin1(fileText()), &error);
    case Format::Table:
        return platform::writeFileAtomically(path, tableText(), &error);
    case Format::AsTheDevice:
        break;
    }
    return platform::writeFileAtomically(path, fileText(), &error);
}
