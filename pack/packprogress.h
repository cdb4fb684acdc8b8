// The packer's progress line: one line on stderr, rewritten in place, shown only when stderr is
// a terminal so that logs and pipes get nothing but the results.
#pragma once

#include <cstdint>
#include <string>

// Shows how far the work on one member has come (`name` in code page 437).
void ShowPackProgress(const std::string& name, std::uint64_t done, std::uint64_t total);
// Clears the progress line, if one is shown.
void EndPackProgress();
