/*
 * Finds and reads a model's definition and label files and the shared lists file, and writes the
 * error logs of bulk transfers. The constructor derives a six-character key and the version.
 * locate picks the definition file and sets both paths. readDefinitions then sorts lines into the
 * page and definition maps, and readLabels fills the label map from the path locate chose.
 * readLists and the two log writers are static and need no instance.
 */
#include "model/Filemanagerclass.h"

#include "model/Stringhelperclass.h"
#include "platform/DataFiles.h"
#include "platform/ErrorText.h"
#include "platform/FileDescriptor.h"
#include "platform/SystemCalls.h"

#include <cerrno>
#include <fcntl.h>

namespace {

const char* const DefinitionFolder = "dev/";
const char* const LabelFolder = "dev/lbl/";
const char* const ListFile = "lists.ini";

// A line whose first character is 1, 2 or 3 counts as a page line, so definition keys must not
// begin with these digits.
bool isPageLine(const std::string& line) {
    return !line.empty() && (line[0] == '1' || line[0] == '2' || line[0] == '3');
}

// Comment lines (';') and section headers ('[') are ignored.
bool isSkippedDefinitionLine(const std::string& line) {
    return !line.empty() && (line[0] == ';' || line[0] == '[');
}

bool hasEquals(const std::string& line) {
    return line.find('=') != std::string::npos;
}

// The file's own version: the first version its VERSION line lists when that line lists `version`.
std::string versionServedBy(const std::string& fileName, const std::string& version) {
    auto lines = platform::readCfgLines(std::string(DefinitionFolder) + fileName);
    if (!lines)
        return {};
    for (const auto& line : *lines) {
        if (!StringHelper::IsVersionLine(line))
            continue;
        auto versions = StringHelper::VersionList(line);
        for (const auto& listed : versions)
            if (listed == version)
                return versions.front();
    }
    return {};
}

// Writes text at the end of the file (or in place of what it held); empty, or "<path>: <reason>".
std::string writeLogText(const std::string& path, const std::string& text, bool fresh) {
    // O_TRUNC starts a fresh log and O_APPEND adds a line; O_CLOEXEC keeps the descriptor from
    // child processes. 0666 is further limited by the umask.
    platform::FileDescriptor log(platform::sys::open(
        path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (fresh ? O_TRUNC : O_APPEND), 0666));
    // Any failing step stops the chain, and errno is read right after it. The descriptor is closed
    // by hand via release() so that a failing close is reported too.
    if (!log || !platform::sys::writeAll(log.get(), text.data(), text.size()) ||
        platform::sys::close(log.release()) != 0)
        return path + ": " + platform::errorText(errno);
    return {};
}

} // namespace

FileManager::FileManager(std::string modelCode, std::string internalId, std::string firmwareVersion,
                         std::string& errorText) {
    // The base is the text before the first underscore, or the whole code when there is none.
    const size_t underscore = modelCode.find('_');
    const std::string base = modelCode.substr(0, underscore);
    // This model carries its firmware version inside its model code.
    if (base == "M4700" && firmwareVersion == "000000" && underscore != std::string::npos)
        firmwareVersion = modelCode.substr(underscore + 1, 6);
    // An empty internal id, or one starting with '-', makes the model code the key; either way
    // only the first six characters are used.
    const bool useInternalId = !internalId.empty() && internalId[0] != '-';
    const std::string key = (useInternalId ? internalId : modelCode).substr(0, 6);

    const auto definitions = locate(key, firmwareVersion);
    // With no definition file, no map is filled and labels are not tried.
    if (!definitions) {
        errorText = "Unit-File not found.";
        return;
    }
    // Definitions are kept even when labels fail, so the page and definition maps stay usable
    // alongside "Label-File not found.".
    readDefinitions(*definitions);
    if (!readLabels())
        errorText = "Label-File not found.";
}

// The lines of the located definition file; nullopt when none can be read. A file of the exact name
// that cannot be opened counts as missing, so an older file may still serve the version.
std::optional<std::vector<std::string>> FileManager::locate(const std::string& key,
                                                            const std::string& version) {
    // definitionPath_ keeps this exact name when nothing is found. labelPath_ is set only on
    // success, so readLabels then sees it empty.
    const std::string ownName = key + "_" + version;
    definitionPath_ = std::string(DefinitionFolder) + ownName + ".cfg";
    if (auto lines = platform::readCfgLines(definitionPath_)) {
        labelPath_ = std::string(LabelFolder) + ownName + "_lbls.cfg";
        return lines;
    }
    // An older file may serve this version: its VERSION line lists it after the file's own version.
    for (const auto& name : listDefinitionFolder()) {
        if (key.empty() || !StringHelper::BeginsWithIgnoringCase(name, key))
            continue;
        std::string found = versionServedBy(name, version);
        if (found.empty())
            continue;
        // The paths are rebuilt from the key and the found version, not from the listed name. If
        // that file cannot be read, the search ends with nullopt and no other name is tried.
        definitionPath_ = std::string(DefinitionFolder) + key + "_" + found + ".cfg";
        labelPath_ = std::string(LabelFolder) + key + "_" + found + "_lbls.cfg";
        return platform::readCfgLines(definitionPath_);
    }
    return std::nullopt;
}

void FileManager::readDefinitions(const std::vector<std::string>& lines) {
    for (const auto& line : lines) {
        // Lines without '=' have no key and value and are dropped.
        if (isSkippedDefinitionLine(line) || !hasEquals(line))
            continue;
        auto fields = StringHelper::SplitFields(StringHelper::ValueOf(line));
        const std::string key = StringHelper::KeyOf(line);
        // emplace keeps the first line of a duplicate key and ignores later ones; page keys are
        // read as numbers.
        if (isPageLine(line))
            pageLines_.emplace(StringHelper::ReadInt(key), std::move(fields));
        else
            definitionLines_.emplace(key, std::move(fields));
    }
}

bool FileManager::readLabels() {
    // An empty labelPath_ means locate found nothing, so no read is tried.
    auto lines = labelPath_.empty() ? std::nullopt : platform::readCfgLines(labelPath_);
    if (!lines)
        return false;
    for (const auto& line : *lines) {
        if (!StringHelper::BeginsWith(line, "LBL-") || !hasEquals(line))
            continue;
        // substr(4) strips "LBL-" only for the key; the value is taken from the whole line.
        labelLines_.emplace(StringHelper::KeyOf(line.substr(4)),
                            StringHelper::SplitFields(StringHelper::ValueOf(line)));
    }
    return true;
}

std::map<std::string, FileManager::Fields> FileManager::readLists() {
    std::map<std::string, Fields> lists;
    auto lines = platform::readCfgLines(ListFile);
    if (!lines)
        return lists;
    for (const auto& line : *lines) {
        if (!StringHelper::BeginsWith(line, "LI-") || !hasEquals(line))
            continue;
        // "LI-" is three characters; a duplicate list name keeps its first line.
        lists.emplace(StringHelper::KeyOf(line.substr(3)),
                      StringHelper::SplitFields(StringHelper::ValueOf(line)));
    }
    return lists;
}

std::vector<std::string> FileManager::listDefinitionFolder() {
    return platform::listCfgFolder(DefinitionFolder);
}

std::string FileManager::createLog(const std::string& path, const std::string& modelId,
                                   const std::string& toolVersion) {
    // fresh = true truncates an existing log. The header ends with an empty line before the
    // appended error lines.
    return writeLogText(path,
                        "Model ID: " + modelId + "\r\n" + "Tool Version: " + toolVersion + "\r\n" +
                            "Date: " + StringHelper::DateTimeText() + "\r\n" + "\r\n",
                        true);
}

std::string FileManager::appendLog(const std::string& path, const std::string& name, int value,
                                   const std::string& errorText) {
    // Name "Baud", value 5 and error "timeout" give "Baud, Value: 5, Error: timeout" plus CR LF.
    return writeLogText(path, name + ", Value: " + std::to_string(value) + ", Error: " + errorText + "\r\n",
                        false);
}
