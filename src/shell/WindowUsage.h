#pragma once

#include <string>

// The usage of the desktop tool, for --help and its manual page: the arguments the main window reads
// from its command line (mainwindow/CommandLine.h) and the two of the program itself.
std::string windowUsage();
