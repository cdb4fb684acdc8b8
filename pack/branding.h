// Branding an installer: the product record in the stub's image. The packer finds the record's
// marker in the stub, writes a product's record into the room behind it in its copy of the
// stub, and reads the record back from any installer to show which product it presents.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "payload/productdata.h"
#include "payload/productrecord.h"

// Where the room behind a stub's product record marker lies. The stub must hold the marker
// exactly once, with the whole room inside the file; throws PackError otherwise.
std::uint64_t CheckedProductRoom(const std::string& stubPath);

// Writes the product's record into the room at `roomAt` of `out` (the installer being written,
// whose stub is already in place), then puts the file position back at the end.
void WriteProductRecord(std::FILE* out, const std::string& outPath, std::uint64_t roomAt,
                        const ProductData& product);

// The record of an installer or stub (the first marker in the file), and the product it shows:
// the record's for a sound one, else TAVO's. Throws PackError when the file holds no marker.
ProductRecordState ReadInstallerProduct(const std::string& path, ProductData& shown);

// The product command: prints the product an installer shows as a product file. Exit code 0,
// or 1 (nothing printed) when its record is damaged.
int PrintInstallerProduct(const std::string& path);

// The line that names the product of a file in a listing: "Product: NAME VERSION", with a note
// when the record is damaged or missing; a bare archive has none.
std::string ProductLine(const std::string& path, bool bareArchive);
