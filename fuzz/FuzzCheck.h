#pragma once

#include <cstdio>
#include <cstdlib>

// A property a fuzz target holds: a breach aborts, so the fuzzer keeps the input as a crash. Active in
// every build type, unlike assert.
#define FUZZ_CHECK(condition)                                                                                \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #condition);            \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (0)
