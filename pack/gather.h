// Gathering the files to pack from the command line's PATHs: a file becomes a member named by
// its file name; a directory gives every regular file below it, named by its path relative to
// the directory with "/" between components, in byte order of those names. Names turn from the
// host's UTF-8 into code page 437; dates come from the modification times in local time.
#pragma once

#include <string>
#include <vector>

#include "pack/archivewriter.h"

// The entries of the PATHs, in command-line order. Throws PackError for a PATH that cannot be
// read, for a name that code page 437 cannot write, and when the file `outputPath` (the
// archive or installer being written) is among them.
std::vector<PackEntry> GatherEntries(const std::vector<std::string>& paths,
                                     const std::string& outputPath);
