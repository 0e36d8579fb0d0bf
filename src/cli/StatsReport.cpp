/*
 * Prints the master's statistics summary on destruction, only when it was wanted.
 */
#include "cli/StatsReport.h"

#include "comm/Modthread.h"

#include <iostream>

StatsReport::~StatsReport() {
    if (wanted_)
        std::cerr << master_.Stats().summaryText() << "\n";
}
