// Writing an installer: the stub, then the archive at exactly the stub's stamped PayloadOffset,
// then the run bit. The stub is read once and checked first: it must hold its PayloadOffset
// record, stamped with its own size, or the installer would look for its archive in the wrong
// place; the installer is written from those bytes read, never from the file again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pack/archivewriter.h"
#include "payload/productdata.h"
#include "payload/productlife.h"

constexpr std::uint64_t MaxInstallerSize =
    0x7FFFFFFF;  // the installer counts its payload in 31 bits

struct StubImage;

// Writes the installer `setupPath` from the stub (read once, see ReadStubImage) and the
// entries; with a `product`, its record goes into the copy of the stub, with a `life`, its
// fields into the installer record, and with `seal`, the archive's seal (a stub without the
// record, of an earlier build, gives an unsealed installer). Throws PackError and leaves no
// installer behind on failure.
void BuildInstaller(const std::string& setupPath, const std::string& stubPath,
                    const std::vector<PackEntry>& entries, PackMethod method,
                    const ProductData* product = nullptr, const ProductLife* life = nullptr,
                    bool seal = true);

// The same from a stub already read: the installer starts with exactly `stub`'s bytes (its
// product room filled with a `product`, its installer record with the seal), whatever its file
// holds by now.
void BuildInstaller(const std::string& setupPath, const StubImage& stub,
                    const std::vector<PackEntry>& entries, PackMethod method,
                    const ProductData* product = nullptr, const ProductLife* life = nullptr,
                    bool seal = true);

// Writes the installer `setupPath` from the stub and an existing archive, appended unchanged,
// sealed as BuildInstaller seals.
void BuildInstallerFromArchive(const std::string& setupPath, const std::string& stubPath,
                               const std::string& archivePath, const ProductData* product = nullptr,
                               const ProductLife* life = nullptr, bool seal = true);

// Writes the archive `archivePath` of the entries (the create command). Throws PackError and
// leaves no archive behind on failure.
void CreateArchive(const std::string& archivePath, const std::vector<PackEntry>& entries,
                   PackMethod method, bool zipSignature);
