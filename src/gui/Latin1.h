#pragma once

#include <QString>

#include <string>

// Device texts, definition files and configuration files are bytes; the windows show them as Latin-1,
// so every byte has its character and back.
inline QString latin1Text(const std::string& bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

inline std::string latin1Bytes(const QString& text) {
    return text.toLatin1().toStdString();
}
