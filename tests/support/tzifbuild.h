// Zone files (TZif) built field by field, sound or damaged, for the local zone's tests and the
// fuzz seeds. A TzifData is one data block's contents: transition times in seconds since
// 1970-01-01 00:00:00 UTC, offsets in seconds east of UTC; the header's counts are the sizes of
// its vectors unless a test overwrites them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A local time type as the file stores it.
struct TzifType {
    std::int32_t offset;        // seconds east of UTC
    std::uint8_t daylight;      // 1 for daylight saving time (any other value is damage)
    std::uint8_t abbreviation;  // index into the abbreviation characters
};

// The contents of a TZif data block.
struct TzifData {
    std::vector<std::int64_t> times;   // transitions
    std::vector<std::uint8_t> typeOf;  // the type of each transition
    std::vector<TzifType> types;
    std::string abbreviations;                                 // NUL-terminated names
    std::vector<std::pair<std::int64_t, std::int32_t>> leaps;  // time, correction
    std::vector<std::uint8_t> standard, universal;             // the indicators of the types
};

// A header and its data block, transition and leap times `width` (4 or 8) bytes wide.
std::string TzifBlock(char version, const TzifData& d, int width);
// A whole file: version 0 is the 32-bit block alone; any other adds the 64-bit block and the
// closing rule `footer` (given with its newlines).
std::string Tzif(char version, const TzifData& d, const std::string& footer);
// Berlin's 2021 alone: CET, and CEST from 28 March to 31 October.
TzifData Berlin2021();
// The EU rule as a closing rule, with its newlines.
extern const std::string EuFooter;
// `bytes` with the count `field` (0 universal, 1 standard indicators, 2 leap seconds,
// 3 transitions, 4 types, 5 abbreviation characters) of the header at `at` set to `value`.
std::string WithCount(std::string bytes, std::size_t at, int field, std::uint32_t value);
