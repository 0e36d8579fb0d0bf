#include "cli/CommandSupport.h"

#include "engine/Datacontrollerclass.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>

void printMessage(std::ostream& stream, const std::string& text) {
    std::string plain;
    for (char c : text)
        if (c != '\r')
            plain += c;
    stream << plain << "\n";
}

std::string separatorFor(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".txt")
        return "\t";
    if (extension == ".csv")
        return ";";
    return "=";
}

bool saveConfiguration(DataController& session, const std::string& path) {
    if (!session.SaveConfiguration(path, separatorFor(path))) {
        std::cerr << "Unable to save configuration.\n";
        return false;
    }
    std::cout << "Saved configuration.\n";
    return true;
}

bool readableFile(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec) && std::ifstream(path).good())
        return true;
    std::cerr << "Cannot read " << path << ".\n";
    return false;
}
