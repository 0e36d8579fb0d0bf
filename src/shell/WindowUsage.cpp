/*
 * Returns the fixed usage text that main prints for --help before any window or lock is set up;
 * the adjacent literals join into one string, and each argument's description must be kept in step
 * with how the main window actually reads its command line.
 */
#include "shell/WindowUsage.h"

std::string windowUsage() {
    return "usage: tessaline [/CODE] [FILE.kxc | -FILE.kxc]\n"
           "       tessaline --help | --version\n"
           "arguments:\n"
           "  /CODE\n"
           "      Unlocks the service settings with the service pass code.\n"
           "  FILE.kxc\n"
           "      Loads the configuration file into an offline session and shows its model. Only the first "
           "argument that ends in \"kxc\" (in lower case) is loaded.\n"
           "  -FILE.kxc\n"
           "      When no file is named so, its first character is dropped and FILE.kxc is loaded from the "
           "program's folder.\n"
           "  --help\n"
           "      Prints this usage.\n"
           "  --version\n"
           "      Prints the version.\n";
}
