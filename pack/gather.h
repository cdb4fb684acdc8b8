// Gathering the files to pack from the command line's PATHs: a file becomes a member named by
// its file name; a directory gives every regular file below it, named by its path relative to
// the directory with "/" between components, in byte order of those names. Names turn from the
// host's UTF-8 into code page 437; dates come from the modification times in local time.
#pragma once

#include <string>
#include <vector>

#include "pack/archivewriter.h"

// The entries of the PATHs, in command-line order, leaving out the file `skipPath` (the archive
// being written) wherever it turns up. Throws PackError for a PATH that cannot be read and for
// a name that code page 437 cannot write.
std::vector<PackEntry> GatherEntries(const std::vector<std::string>& paths,
                                     const std::string& skipPath);
