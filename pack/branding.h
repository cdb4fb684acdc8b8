// Reading an installer's brand: the product record in its stub's image, read back from any
// installer to show which product it presents. (The packer writes the record into its copy of
// the stub as it reads it: pack/stubimage.)
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "payload/productdata.h"
#include "payload/productrecord.h"

// The record of an installer or stub (the first marker in the file), and the product it shows:
// the record's for a sound one, else TAVO's. Throws PackError when the file holds no marker.
ProductRecordState ReadInstallerProduct(const std::string& path, ProductData& shown);

// The product command: prints the product an installer shows as a product file. Exit code 0,
// or 1 (nothing printed) when its record is damaged.
int PrintInstallerProduct(const std::string& path);

// The line that names the product of a file in a listing: "Product: NAME VERSION", with a note
// when the record is damaged or missing; a bare archive has none.
std::string ProductLine(const std::string& path, bool bareArchive);
