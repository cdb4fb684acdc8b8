// Writing an installer: the stub, then the archive at exactly the stub's stamped PayloadOffset,
// then the run bit. The stub is checked first: it must hold its PayloadOffset record, stamped
// with its own size, or the installer would look for its archive in the wrong place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pack/archivewriter.h"
#include "payload/productdata.h"
#include "payload/productlife.h"

constexpr std::uint64_t MaxInstallerSize =
    0x7FFFFFFF;  // the installer counts its payload in 31 bits

// The PayloadOffset of a stub that passes the check; throws PackError otherwise.
std::uint32_t CheckedStubSize(const std::string& stubPath);

// Writes the installer `setupPath` from the stub and the entries; with a `product`, its record
// goes into the copy of the stub, and with a `life`, its fields into the installer record.
// Throws PackError and leaves no installer behind on failure.
void BuildInstaller(const std::string& setupPath, const std::string& stubPath,
                    const std::vector<PackEntry>& entries, PackMethod method,
                    const ProductData* product = nullptr, const ProductLife* life = nullptr);

// Writes the installer `setupPath` from the stub and an existing archive, appended unchanged.
void BuildInstallerFromArchive(const std::string& setupPath, const std::string& stubPath,
                               const std::string& archivePath, const ProductData* product = nullptr,
                               const ProductLife* life = nullptr);

// Writes the archive `archivePath` of the entries (the create command). Throws PackError and
// leaves no archive behind on failure.
void CreateArchive(const std::string& archivePath, const std::vector<PackEntry>& entries,
                   PackMethod method, bool zipSignature);
