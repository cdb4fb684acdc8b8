// Compiled terminfo entries made byte by byte for tests and fuzz seeds: the names, the standard
// capabilities by index, and user-defined ones by name, in either number format, with where
// each part of the file begins, so that a test can damage one part on purpose.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct TestTerminfo {
    bool wide = false;  // 32-bit numbers (magic 01036), else 16-bit (0432)
    std::string names = "tavo-test|a terminal of the tests";
    std::map<int, int> flags;            // standard booleans by index: their byte
    std::map<int, int> numbers;          // standard numbers by index (-1 absent, -2 cancelled)
    std::map<int, std::string> strings;  // standard strings by index; the others absent
    std::vector<std::pair<std::string, int>> extraFlags;            // user-defined booleans
    std::vector<std::pair<std::string, int>> extraNumbers;          // user-defined numbers
    std::vector<std::pair<std::string, std::string>> extraStrings;  // user-defined strings
};

// Where each part of a built entry begins, in bytes from the start of the file.
struct TestTerminfoLayout {
    std::size_t flags = 0;            // the standard booleans
    std::size_t numbers = 0;          // the standard numbers
    std::size_t offsets = 0;          // the standard string offsets
    std::size_t table = 0;            // the standard string table
    std::size_t extendedHeader = 0;   // the extended section's five counts (0: no section)
    std::size_t extendedOffsets = 0;  // its value offsets, then its name offsets
    std::size_t extendedTable = 0;    // its table
};

// The compiled entry, laid out as tic lays it out.
std::string BuildTerminfo(const TestTerminfo& entry, TestTerminfoLayout* layout = nullptr);

// Overwrites the 16-bit little-endian number at `at`.
void PatchTerminfo16(std::string& bytes, std::size_t at, int value);
