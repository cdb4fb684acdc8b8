// The product file: a product's data as a small UTF-8 text that a packager writes and
// sfxpack product writes back. One setting a line, "key = value"; "#" starts a comment line;
// blank lines count for nothing. Spaces and tabs around the key and the value are dropped; a
// value in double quotes keeps its blanks (the quotes are not part of it). The keys:
//
//   name, version       the product, for --version and the texts made of them
//   title               the title bar's text
//   notice              the maker's notice on the title bar
//   drive, directory    the destination offered
//   intro               a line of the introductory panel; up to nine, in order
//   notes-title         the installation panel's title
//   notes               a line of the installation panel (the closing notes); up to five
//
// The name must be given. Any other key not given takes its neutral default, made from the
// name and the version (productdefaults.h), never another product's text; a panel key given at
// least once is the whole panel, its lines not given left blank. Errors name the file and the
// line.
//
// The keys of the product's life (license, run, manifest) are pack/lifekeys.h's; they are read
// when the caller asks for them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pack/lifekeys.h"
#include "payload/productdata.h"

// The product a product file's text describes. `path` names the file in errors; throws
// PackError "PATH:LINE: reason" (exit code 2) for the first line in error. Each key that took
// its default adds one line to `defaulted` ("PATH: notice not given, defaulted to empty").
// With `life`, the life's keys are taken into it; without, they are unknown keys.
ProductData ParseProductFile(std::string_view text, const std::string& path,
                             std::vector<std::string>* defaulted = nullptr,
                             ProductLifeKeys* life = nullptr);

// Reads and parses the product file at `path`.
ProductData ReadProductFile(const std::string& path, std::vector<std::string>* defaulted = nullptr,
                            ProductLifeKeys* life = nullptr);

// The product file of a product: every key, with every line of both panels.
std::string ProductFileText(const ProductData& product);
