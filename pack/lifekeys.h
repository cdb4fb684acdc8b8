// The product file's keys for the product's life beyond its files, and what sfxpack makes of
// them for the installer record:
//
// An empty value of license or run gives none, as sfxpack product writes it.
//
//   license = PATH         a UTF-8 text file (PATH relative to the product file's directory),
//                          wrapped by the packer to the licence panel's 70 columns; every
//                          character must be one code page 437 writes, and the wrapped text
//                          may hold at most 24 KiB (MaxLicenceSize)
//   run = MEMBER [ARGS]    a member of the payload to run after a sound installation, and its
//                          arguments, split at blanks with double quotes keeping blanks
//                          together; nothing else is special
//   manifest = yes|no      whether the installer writes a manifest (default yes)
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The life's keys as a product file gave them.
struct ProductLifeKeys {
    std::string productPath;  // the product file, for the errors and the licence's directory
    std::string licencePath;  // as written, "" when not given
    int licenceLine = 0;      // the line that gave it
    std::string run;          // the command as written, "" when not given
    int runLine = 0;          // the line that gave it
    bool manifest = true;     // manifest = yes (or not given)
    int manifestLine = 0;     // the line that gave it
};

// Takes the setting `key = value` of line `line` when the key is one of the life's: false when
// it is not. Throws PackError "PATH:LINE: reason" for a value out of form or a key given twice.
bool TakeLifeKey(std::string_view key, std::string_view value, int line, ProductLifeKeys& keys);

// Throws the PackError "PATH:LINE: reason" (exit 2) for a line of a product file.
[[noreturn]] void FailOnLine(const std::string& path, int line, const std::string& reason);
