#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// A private-profile (INI) file: "[section]" lines, then "key=value" lines. Section and key names
// compare without regard to letter case, blanks around names and values are dropped, the first
// occurrence of a key wins (sections of the same name count as one, in file order), a missing key
// gives the caller's default, and lines starting with ";" are comments. Names and values are bytes.
// Lines may end in LF or CR LF; the file is written with CR LF.
class IniFile {
public:
    // Reads the file; a missing file is an empty one.
    explicit IniFile(std::filesystem::path path);

    const std::filesystem::path& path() const { return path_; }
    // Reads the file again; false (and an empty file) when it exists but cannot be read.
    bool reload();
    // Why the last read or save failed.
    const std::string& errorText() const { return errorText_; }
    // Whether the last read found a file (readable or not).
    bool found() const { return found_; }

    std::string readString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;
    bool hasSection(std::string_view section) const;
    bool hasKey(std::string_view section, std::string_view key) const;
    // Section names in file order, each once, spelled as first written.
    std::vector<std::string> sectionNames() const;
    // The keys of a section in file order, each once, spelled as first written.
    std::vector<std::string> keyNames(std::string_view section) const;
    // The keys of a section with the value each one reads as, in file order.
    std::vector<std::pair<std::string, std::string>> entries(std::string_view section) const;

    // Sets a key in memory: the line of the key that reads is rewritten as "key=value", a new key
    // goes after the last entry of its section, a new section at the end of the file; every other
    // line stays as it was. False, with nothing changed, for a name or value that would break the
    // file's layout (a line break, a key with "=" or starting with "[" or ";", a section with "]").
    bool writeString(std::string_view section, std::string_view key, std::string_view value);
    // Writes the file without ever leaving a truncated one behind. False with errorText(), also when
    // the file exists but could not be read: it is then left as it is.
    bool save();

    // The Windows call: updates one key of the file on disk at once.
    // A name or value as the reader gives it: blanks (space, tab, CR) removed at both ends.
    static std::string_view trimmed(std::string_view text);

    static bool writePrivateProfileString(const std::filesystem::path& path, std::string_view section,
                                          std::string_view key, std::string_view value);

private:
    // Calls visit(line index, key, value) for every key line of the sections named section, in
    // file order, until it returns false.
    template <typename Visit> void forEachEntry(std::string_view section, Visit visit) const;
    // The index of the line that a read of the key finds, or -1.
    long findLine(std::string_view section, std::string_view key) const;

    std::filesystem::path path_;
    std::vector<std::string> lines_;
    std::string errorText_;
    bool unreadable_ = false;
    bool found_ = false;
};

} // namespace platform
