/*
 * Makes a folder of its own for each fuzz target, under /dev/shm when that exists (so files stay
 * in memory) and under /tmp otherwise, and removes it with everything in it when destroyed; write
 * puts a file at a path below it, making parent folders and replacing any earlier contents.
 */
#include "FuzzFolder.h"

#include <cstdlib>
#include <fstream>
#include <unistd.h>

FuzzFolder::FuzzFolder() {
    const std::filesystem::path base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string pattern = (base / "tessaline-fuzz-XXXXXX").string();
    // mkdtemp fills in the XXXXXX of the buffer in place, so the pattern must be a writable
    // string; a failure aborts.
    if (::mkdtemp(pattern.data()) == nullptr)
        std::abort();
    path_ = pattern;
}

FuzzFolder::~FuzzFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void FuzzFolder::write(const std::filesystem::path& relative, std::string_view contents) const {
    const std::filesystem::path file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}
