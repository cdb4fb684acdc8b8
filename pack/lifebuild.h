// What sfxpack makes of the product's life keys (pack/lifekeys.h) once the payload is known:
// the installer record's life fields, and the lines that show them again.
#pragma once

#include <string>
#include <vector>

#include "pack/lifekeys.h"
#include "payload/productlife.h"

// The life for the installer record: the licence read, checked and wrapped, the run command
// split and its member looked for among `members` (the payload's names, code page 437, "\" or
// "/" between components). Throws PackError naming the product file's line.
ProductLife MakeProductLife(const ProductLifeKeys& keys, const std::vector<std::string>& members);

// The lines `sfxpack product` adds for the life an installer's record holds: the run command
// and the manifest as keys, the licence's length as a comment.
std::string ProductLifeText(const ProductLife& life);

// One line that says what the life holds, for sfxpack list and test: "Licence: ..., run: ...,
// manifest: ...".
std::string ProductLifeLine(const ProductLife& life);
