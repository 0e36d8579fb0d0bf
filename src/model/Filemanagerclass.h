#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Reader of a model's definition files below the data folder "lib/cfg":
//   dev/<key>_<version>.cfg            pages ("<number>=<caption>,...") and definitions ("<id>=<fields>")
//   dev/lbl/<key>_<version>_lbls.cfg   label lines ("LBL-<id>=<kind>,<number>,<items>...")
//   lists.ini                          named lists ("LI-<name>=<entry0>,<entry1>,...")
// It only classifies lines and splits fields; it knows nothing of parameters.
//
// Typical use (also by the simulated device):
//   std::string error;
//   FileManager files(modelCode, internalId, "030700", error);   // error empty on success
//   for (const auto& [id, fields] : files.definitionLines()) ...  // >= 10 fields: a parameter
//   auto lists = FileManager::readLists();
// StringHelper::ReadInt reads the numeric fields the way the tool does.
class FileManager {
public:
    using Fields = std::vector<std::string>;

    FileManager() = default;
    // Finds and reads the files of a model. `firmwareVersion` is the six-digit version text ("000000"
    // when none was read). On failure `errorText` receives "Unit-File not found." (no maps filled) or
    // "Label-File not found." (page and definition maps filled).
    FileManager(std::string modelCode, std::string internalId, std::string firmwareVersion,
                std::string& errorText);

    // Page number -> fields (field 0: the caption).
    const std::map<int32_t, Fields>& pageLines() const { return pageLines_; }
    // Definition key -> fields; the key is the whole text before the first "=".
    const std::map<std::string, Fields>& definitionLines() const { return definitionLines_; }
    // Label id (text between "LBL-" and "=") -> fields.
    const std::map<std::string, Fields>& labelLines() const { return labelLines_; }

    // The files actually located: the definition file below "dev/" and the label file below
    // "dev/lbl/" (empty when the version search found nothing).
    const std::string& definitionPath() const { return definitionPath_; }
    const std::string& labelPath() const { return labelPath_; }

    // List name -> entries, read from lists.ini on every call; empty when the file cannot be read.
    static std::map<std::string, Fields> readLists();
    // Entry names of the folder "dev/", sorted case-insensitively, "." and ".." included; empty when
    // the folder cannot be read.
    static std::vector<std::string> listDefinitionFolder();

    // Error logs of the bulk transfers: creates (or truncates) the file and writes its header; appends
    // one line "<name>, Value: <value>, Error: <text>". Lines end with CR LF. Each returns empty, or
    // why the log could not be written ("<path>: <reason>").
    static std::string createLog(const std::string& path, const std::string& modelId,
                                 const std::string& toolVersion);
    static std::string appendLog(const std::string& path, const std::string& name, int value,
                                 const std::string& errorText);

private:
    std::optional<std::vector<std::string>> locate(const std::string& key, const std::string& version);
    void readDefinitions(const std::vector<std::string>& lines);
    bool readLabels();

    std::map<int32_t, Fields> pageLines_;
    std::map<std::string, Fields> definitionLines_;
    std::map<std::string, Fields> labelLines_;
    std::string definitionPath_;
    std::string labelPath_;
};
