// Member extraction: one pass over the archive, installing every member whose name matches a
// mask, through the counted reader ReadMemberByte that hands out exactly the member's data.
#pragma once

#include <string_view>

#include "payload/countedreader.h"

void ExtractPayload();
void InstallMember();
// Whether the installer extracts the current member's method: stored, shrunk, or one its
// installer declares and a decoder decodes.
bool MethodExtractable();
// Fills the open output with the member's data and completes the CRC; true when it matches the
// stored one.
bool ExtractMember();
// After FinishOutput in a check: the warning for a member whose data gives another size than
// its header declares.
void ReportMemberSize();
// After FinishOutput: the CRC warning for a member whose CRC is not the stored one.
void ReportMemberCrc();
// Why the installer refuses to place a member of this name (its components separated by "\"),
// in the order the checks are made; None when it places it.
enum class NameRefusal {
    None,
    Absolute,    // a leading "\", or a drive ("X:...")
    Nul,         // a NUL, which would end the name where the host reads it
    Colon,       // a ":" anywhere else
    DotDot,      // a ".." component, which would climb out of the destination
    Wildcard,    // a "?" or "*", which no mask matches reliably
    NoFileName,  // a last component that is empty, "." or only dots
};
NameRefusal MemberNameRefusal(std::string_view name);

// Whether the installer places a member of this name: no refusal.
bool MemberNamePlaceable(std::string_view name);
