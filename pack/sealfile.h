// Sealing installer files: the Seal field of the installer record, written into an installer
// once its archive stands complete, and read back with the archive to say whether it holds.
// Only the Seal field is touched; the record's other fields stay as the stub or an earlier step
// left them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "payload/seal.h"

struct StubImage;

// Where the room of the stub's installer record lies, for sealing; none for a stub without the
// record (one of an earlier build, which could not check a seal). Throws PackError for a stub
// that holds the marker more than once or ends inside the room.
std::optional<std::uint64_t> SealRoomOf(const StubImage& stub);

// Seals the installer being written to `out`: digests the archive from `payloadOffset` to the
// end as it now stands and puts the seal into the record in the room at `roomAt`, keeping the
// record's other fields. Leaves the file position at the end. Throws PackError.
void SealInstaller(std::FILE* out, const std::string& outPath, std::uint64_t roomAt,
                   std::uint64_t payloadOffset);

// Seals the installer file `path` again when its record holds a seal, so the seal covers its
// archive as it stands (after a stamp). A file without a seal is left unsealed.
void RenewSeal(const std::string& path);

// What the seal of the file `path`, an installer whose archive starts at `payloadOffset`, says:
// Unsealed for a file without an installer record (a bare archive, another packer's file).
SealVerdict SealVerdictOfFile(const std::string& path, std::uint64_t payloadOffset);
