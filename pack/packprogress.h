// The packer's progress line: one overall line on stderr (bytes done of the total, the rate,
// the time left), rewritten in place and cleared when the work is done. It shows only when
// stderr is a terminal, the work has gone on for more than a second and -q was not given, so
// that short runs, logs and pipes get nothing but the results.
#pragma once

#include <cstdint>
#include <string>

// Silences the line for the rest of the run (-q).
void SetPackProgressQuiet(bool quiet);
// Starts counting `total` bytes of work from now.
void BeginPackProgress(std::uint64_t total);
// Adds work found on the way (a member written again, stored).
void AddPackWork(std::uint64_t bytes);
// Counts `bytes` more of the work done, and redraws the line when it is due.
void AdvancePackProgress(std::uint64_t bytes);
// Clears the line, if one is shown; the work is over.
void EndPackProgress();

// The line's text for `done` of `total` bytes after `seconds` of work.
std::string PackProgressText(std::uint64_t done, std::uint64_t total, double seconds);
