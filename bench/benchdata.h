// Deterministic inputs for the benchmarks: English-like text (a vocabulary of invented words
// drawn with a skewed frequency, sentences, paragraphs and wrapped lines) that makes the shrink
// table fill, clear and refill as real text does, and random bytes that do not compress. A seed
// names each input, so every run of a benchmark sees the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

using BenchBytes = std::vector<std::uint8_t>;

// `size` bytes of text with DOS line ends.
BenchBytes BenchText(std::size_t size, std::uint32_t seed);
// `size` random bytes.
BenchBytes BenchRandom(std::size_t size, std::uint32_t seed);
