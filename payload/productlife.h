// A product's life beyond copying its files, as the installer record carries it: the licence
// the user must accept before anything is written, the program run after a sound installation,
// and whether a manifest of the installed files is written. sfxpack fills these from the
// product file's keys; the installer reads them once from its own record.
//
// The fields' data in the record:
//   Licence   the text in code page 437, already wrapped: lines of at most LicenceWidth
//             characters, each ended by "\n" (no other control character)
//   Run       the member to run (code page 437, "\" between components, as the archive names
//             it), then its arguments (UTF-8), each ended by a NUL byte
//   Manifest  one byte, 1: write a manifest after installing
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "payload/installerrecord.h"

constexpr std::size_t LicenceWidth = 70;       // the licence panel's text columns
constexpr std::size_t MaxLicenceSize = 24576;  // bytes of the wrapped text: 24 KiB, so the
                                               // seal, the methods and the run command keep
                                               // room in the record's 32 KiB
constexpr std::size_t MaxRunSize = 1024;       // bytes of the run command's field

struct ProductLife {
    std::string Licence;           // the wrapped licence (code page 437), empty for none
    std::vector<std::string> Run;  // the member, then the arguments; empty for none
    bool Manifest = false;         // write a manifest of the installed files
};

// The product's life as the record gives it; a field whose data is malformed counts as absent.
ProductLife ProductLifeOf(const InstallerRecord& record);

// Whether the record holds any of the life's fields (sound or not).
bool HoldsProductLife(const InstallerRecord& record);

// Puts the life into the record: each field set, or dropped when it says nothing.
void SetProductLife(InstallerRecord& record, const ProductLife& life);

// The licence's lines (the text split at each "\n"; a last line without one counts too).
std::vector<std::string> LicenceLines(const std::string& licence);

// Wraps a text (code page 437, lines ended by "\n" or "\r\n", tabs as blanks to the next
// multiple of eight) at blanks to lines of at most `width` characters; a word longer than a
// line is cut. Every line comes back ended by "\n", trailing blanks dropped.
std::string WrapLicence(std::string_view text, std::size_t width);

// Splits a run command at blanks and tabs, double quotes keeping blanks together (the quotes
// themselves dropped, "" giving an empty argument); nothing else is special. Empty, with
// `problem` set, for an unmatched quote or a command with no words.
std::vector<std::string> SplitRunCommand(std::string_view command, std::string& problem);
