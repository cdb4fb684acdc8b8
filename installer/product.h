// The product the installer presents: the product record in the installer's own image (written
// there by sfxpack build --product), or TAVO's own data when that record is empty or damaged.
// It is chosen once, at the first call that needs it, and never changes during a run. The
// title bar (DrawMainScreen) and the configuration (LoadInstallConfig) draw on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "payload/productdata.h"

// The product in force.
const ProductData& CurrentProduct();

// The product's name and version in UTF-8, as --help and --version print them.
std::string ProductName();
std::string ProductVersion();
// The name and the version with a blank between, or the name alone for a product without a
// version.
std::string ProductNameAndVersion();

// Chooses the product from a record's room (the bytes behind its marker): its data when the
// record is sound, else TAVO's. The installer does this with its own image's record at the
// first call of CurrentProduct; a test may choose first with a record of its own.
void ChooseProduct(const std::uint8_t* room, std::size_t size);
