// The product file: a product's data as a small UTF-8 text that a packager writes and
// sfxpack product writes back. One setting a line, "key = value"; "#" starts a comment line;
// blank lines count for nothing. Spaces and tabs around the key and the value are dropped; a
// value in double quotes keeps its blanks (the quotes are not part of it). The keys:
//
//   name, version       the product, for --version and the default title
//   title               the title bar's text (default, when the name or the version is given:
//                       name, version, "  Installation Utility ")
//   notice              the maker's notice on the title bar
//   drive, directory    the destination offered
//   intro               a line of the introductory panel; up to nine, in order
//   notes-title         the installation panel's title
//   notes               a line of the installation panel (the closing notes); up to five
//
// The keys of the product's life (license, run, manifest) are pack/lifekeys.h's; they are read
// when the caller asks for them.
//
// A key not given takes the base product's value (TAVO's); a panel key given at least once
// replaces that panel, its lines not given left blank. Errors name the file and the line.
#pragma once

#include <string>
#include <string_view>

#include "pack/lifekeys.h"
#include "payload/productdata.h"

// The title of a product that gives none: its name and version, then "  Installation Utility ".
std::string DefaultProductTitle(const std::string& name, const std::string& version);

// The product a product file's text describes over `base`. `path` names the file in errors;
// throws PackError "PATH:LINE: reason" (exit code 2) for the first line in error.
// With `life`, the life's keys are taken into it; without, they are unknown keys.
ProductData ParseProductFile(std::string_view text, const std::string& path,
                             const ProductData& base, ProductLifeKeys* life = nullptr);

// Reads and parses the product file at `path`.
ProductData ReadProductFile(const std::string& path, const ProductData& base,
                            ProductLifeKeys* life = nullptr);

// The product file of a product: every key, with every line of both panels.
std::string ProductFileText(const ProductData& product);
