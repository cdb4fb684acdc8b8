// Declaring the methods an installer decodes: sfxpack writes into the installer record of its
// copy of the stub the methods beyond stored and shrunk that the archive's members use and the
// installer's decoders know, read back from the archive just written (made by sfxpack or taken
// whole with --archive). An installer whose members need none gets no declaration, so its stub
// stays byte for byte the stub it was built from.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The methods beyond stored and shrunk that the decoders know and the members of the archive
// starting at `archiveAt` in `file` use, in increasing order. The walk ends at the first record
// that is not a local header (the central directory) or at the end of the file.
std::vector<std::uint8_t> ArchiveMethods(std::FILE* file, const std::string& name,
                                         std::uint64_t archiveAt);

struct StubImage;

// Declares the methods of the installer `out` (the stub as read in `stub` at its start, the
// archive behind it) in its copy of the stub's installer record, then puts the file position at
// the end. Throws PackError when methods are needed and the stub has no room for them.
void DeclareInstallerMethods(std::FILE* out, const std::string& setupPath, const StubImage& stub);

// The methods an inspection of `path` decodes as the installer would: what an installer
// declares; for a bare archive, every method the decoders know (it is to be packed by sfxpack,
// which declares what it holds).
std::vector<std::uint8_t> MethodsToDecode(const std::string& path, bool bareArchive);
