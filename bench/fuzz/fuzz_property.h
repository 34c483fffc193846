#pragma once

#include <cstdio>
#include <cstdlib>

// A property of a fuzz target that the input broke: the run stops with the check and its
// line, and libFuzzer keeps the input as a crash.
[[noreturn]] inline void PropertyViolated(const char* check, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: property violated: %s\n", file, line, check);
    std::abort();
}

#define REQUIRE(condition) ((condition) ? void() : PropertyViolated(#condition, __FILE__, __LINE__))
