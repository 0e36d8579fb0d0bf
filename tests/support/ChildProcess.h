#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// Starting and stopping the peer programs the tests run beside the tool (ser2net, a pymodbus server).
namespace childprocess {

// Starts words[0] with the rest as arguments, standard output and error into outputFile; -1 when it
// cannot start.
pid_t spawn(const std::vector<std::string>& words, const std::string& outputFile);
// SIGTERM, then SIGKILL after a few seconds; waits for the end.
void stop(pid_t pid);
// Whether the program ran and exited with 0 (for a look at what is installed).
bool succeeds(const std::vector<std::string>& words);

} // namespace childprocess
