// The neutral defaults of a product file: the text each key takes when the file does not give
// it, made from the product's own name and version alone, so that an installer never shows
// another product's words. Texts are in code page 437, each within its place's limit
// (ProductTextProblem), except a title that a long name and version cannot make.
#pragma once

#include <string>

#include "payload/productdata.h"

// The title of a product that gives none: its name and version, then "  Installation Utility ".
std::string DefaultProductTitle(const std::string& name, const std::string& version);

// The text a key not given takes: line `index` of a panel (0-based), or the single text, for
// `product`, whose name and version are read already.
std::string DefaultProductText(ProductText kind, int index, const ProductData& product);

// What the default of a key is, in UTF-8, for the line sfxpack build prints about it: a value
// in quotes, "empty", or what a panel holds.
std::string DefaultDescription(ProductText kind, const ProductData& product);
