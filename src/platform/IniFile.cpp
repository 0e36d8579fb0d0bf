/*
 * Keeps a settings file as its list of text lines, so comments, blank lines and the order of
 * entries survive an edit. reload reads the whole file; each lookup scans those lines and compares
 * section and key names without ASCII case. writeString changes or inserts lines in memory only,
 * until save writes all of them back with CR LF ends through writeFileAtomically. A file that
 * exists but could not be read is never saved over.
 */
#include "platform/IniFile.h"

#include "platform/AtomicFile.h"
#include "platform/ErrorText.h"

#include <cerrno>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

namespace platform {
namespace {

// A CR is a blank too: a CR LF file that went through a second conversion has CR CR LF line ends.
constexpr std::string_view Blanks = " \t\r";
// splitLines removes this from the start of the text, so the first header still parses.
constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(Blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(Blanks) - first + 1);
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// The name of a "[name]" line; anything after the "]" is ignored.
std::optional<std::string_view> sectionHeader(std::string_view line) {
    line = trimmed(line);
    if (line.empty() || line.front() != '[')
        return std::nullopt;
    const auto close = line.find(']');
    if (close == std::string_view::npos)
        return std::nullopt;
    // Blanks around the name are dropped: "[ Port ] x" names "Port". "[]" gives an empty name,
    // which matches only an empty section argument.
    return trimmed(line.substr(1, close - 1));
}

struct KeyLine {
    std::string_view key;
    std::string_view value;
};

// The key and value of a line inside a section; nothing for blank and comment lines. A line without
// "=" is a key with an empty value.
std::optional<KeyLine> keyLine(std::string_view line) {
    line = trimmed(line);
    if (line.empty() || line.front() == ';')
        return std::nullopt;
    // Only the first "=" splits the line: "a=b=c" has the key "a" and the value "b=c". Only ';'
    // starts a comment.
    const auto equals = line.find('=');
    if (equals == std::string_view::npos)
        return KeyLine{line, {}};
    return KeyLine{trimmed(line.substr(0, equals)), trimmed(line.substr(equals + 1))};
}

bool hasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

bool validNames(std::string_view section, std::string_view key, std::string_view value) {
    section = trimmed(section);
    key = trimmed(key);
    if (section.empty() || key.empty() || hasLineBreak(section) || hasLineBreak(key) || hasLineBreak(value))
        return false;
    // These rules let a written line read back as the same section and key: a "]" would end the
    // header early, an "=" would move part of the key into the value, and a leading "[" or ";"
    // would make the line a header or a comment.
    return section.find(']') == std::string_view::npos && key.find('=') == std::string_view::npos &&
           key.front() != '[' && key.front() != ';';
}

std::vector<std::string> splitLines(std::string_view text) {
    if (text.substr(0, Utf8Bom.size()) == Utf8Bom)
        text.remove_prefix(Utf8Bom.size());
    std::vector<std::string> lines;
    // An empty text gives no lines, and a final line break adds no empty line: "a\r\n" gives one
    // line, "a\n\n" gives two. Only one CR is cut here; any further CRs are blanks to trimmed.
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.emplace_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

} // namespace

IniFile::IniFile(std::filesystem::path path) : path_(std::move(path)) {
    reload();
}

bool IniFile::reload() {
    lines_.clear();
    errorText_.clear();
    unreadable_ = false;
    found_ = false;
    std::error_code ec;
    // A missing file is no error: the lines stay empty and a save creates the file.
    if (!std::filesystem::exists(path_, ec))
        return true;
    found_ = true;
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream contents;
    if (!in || !(contents << in.rdbuf()) || in.bad()) {
        // errno may be 0 after a failed stream read, and EIO keeps the message from reporting no
        // error.
        errorText_ = path_.string() + ": " + platform::errorText(errno ? errno : EIO);
        unreadable_ = true;
        return false;
    }
    lines_ = splitLines(contents.view());
    return true;
}

template <typename Visit> void IniFile::forEachEntry(std::string_view section, Visit visit) const {
    bool inSection = false;
    for (size_t i = 0; i < lines_.size(); ++i) {
        // Each header resets inSection, so every section of that name is visited in file order,
        // and lines before the first header belong to no section.
        if (auto header = sectionHeader(lines_[i])) {
            inSection = sameName(*header, trimmed(section));
            continue;
        }
        if (!inSection)
            continue;
        if (auto entry = keyLine(lines_[i]); entry && !visit(i, entry->key, entry->value))
            return;
    }
}

long IniFile::findLine(std::string_view section, std::string_view key) const {
    long found = -1;
    key = trimmed(key);
    // The first key of that name wins, even when a later section of the same name repeats it;
    // entries uses the same order.
    forEachEntry(section, [&](size_t line, std::string_view name, std::string_view) {
        if (!sameName(name, key))
            return true;
        found = static_cast<long>(line);
        return false;
    });
    return found;
}

std::string IniFile::readString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const {
    const long line = findLine(section, key);
    if (line < 0)
        return std::string(defaultValue);
    // A key written without "=" reads as an empty value, not as the default.
    return std::string(keyLine(lines_[static_cast<size_t>(line)])->value);
}

bool IniFile::hasSection(std::string_view section) const {
    for (const auto& line : lines_) {
        if (auto header = sectionHeader(line); header && sameName(*header, trimmed(section)))
            return true;
    }
    return false;
}

bool IniFile::hasKey(std::string_view section, std::string_view key) const {
    return findLine(section, key) >= 0;
}

std::vector<std::string> IniFile::sectionNames() const {
    std::vector<std::string> names;
    for (const auto& line : lines_) {
        auto header = sectionHeader(line);
        if (!header)
            continue;
        bool known = false;
        for (const auto& name : names)
            known = known || sameName(name, *header);
        // The first spelling of a name is kept; later ones that differ only in case are dropped.
        if (!known)
            names.emplace_back(*header);
    }
    return names;
}

std::vector<std::pair<std::string, std::string>> IniFile::entries(std::string_view section) const {
    std::vector<std::pair<std::string, std::string>> result;
    forEachEntry(section, [&](size_t, std::string_view key, std::string_view value) {
        bool known = false;
        for (const auto& entry : result)
            known = known || sameName(entry.first, key);
        if (!known)
            result.emplace_back(key, value);
        return true;
    });
    return result;
}

std::vector<std::string> IniFile::keyNames(std::string_view section) const {
    std::vector<std::string> names;
    for (auto& entry : entries(section))
        names.push_back(std::move(entry.first));
    return names;
}

// Changes only the lines in memory, so save must follow. The value is trimmed, so blanks around it
// are not kept.
bool IniFile::writeString(std::string_view section, std::string_view key, std::string_view value) {
    if (!validNames(section, key, value))
        return false;
    section = trimmed(section);
    key = trimmed(key);
    value = trimmed(value);
    // An existing key keeps its spelling but loses the spacing around "=": " Baud = 9600 " becomes
    // "Baud=19200".
    if (const long line = findLine(section, key); line >= 0) {
        auto& text = lines_[static_cast<size_t>(line)];
        text = std::string(keyLine(text)->key) + "=" + std::string(value);
        return true;
    }
    const std::string newLine = std::string(key) + "=" + std::string(value);
    for (size_t i = 0; i < lines_.size(); ++i) {
        auto header = sectionHeader(lines_[i]);
        if (!header || !sameName(*header, section))
            continue;
        // After the last entry of the first section of that name, ahead of the blank lines that
        // part it from the next section.
        size_t insertAt = i + 1;
        // Comment lines count as entries here. Example: for "[a]", "x=1", "", "[b]", the new line
        // goes in at index 2, between "x=1" and the blank line. A section with no lines gets it
        // right after its header.
        for (size_t j = i + 1; j < lines_.size() && !sectionHeader(lines_[j]); ++j) {
            if (!trimmed(lines_[j]).empty())
                insertAt = j + 1;
        }
        lines_.insert(lines_.begin() + static_cast<long>(insertAt), newLine);
        return true;
    }
    // A new section goes at the end, after a blank line unless the file already ends with one.
    if (!lines_.empty() && !trimmed(lines_.back()).empty())
        lines_.emplace_back();
    lines_.push_back("[" + std::string(section) + "]");
    lines_.push_back(newLine);
    return true;
}

bool IniFile::save() {
    // Written from what could not be read, the file would lose every line but the ones set here.
    if (unreadable_)
        return false;
    std::string contents;
    // Every line gets CR LF, the last one too; no lines give an empty file.
    for (const auto& line : lines_)
        contents += line + "\r\n";
    errorText_.clear();
    return writeFileAtomically(path_, contents, &errorText_);
}

std::string_view IniFile::trimmed(std::string_view text) {
    return platform::trimmed(text);
}

bool IniFile::writePrivateProfileString(const std::filesystem::path& path, std::string_view section,
                                        std::string_view key, std::string_view value) {
    // A file that exists but cannot be read still takes the change in memory, but save refuses it,
    // so the call returns false and the file stays as it was.
    IniFile file(path);
    return file.writeString(section, key, value) && file.save();
}

} // namespace platform
