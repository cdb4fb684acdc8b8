// Member extraction: one pass over the archive, installing every member whose name matches a
// mask, through the counted reader ReadMemberByte that hands out exactly the member's data.
#pragma once

#include <string_view>

#include "payload/countedreader.h"

void ExtractPayload();
void InstallMember();
// Fills the open output with the member's data and completes the CRC; true when it matches the
// stored one.
bool ExtractMember();
// After FinishOutput in a check: the warning for a member whose data gives another size than
// its header declares.
void ReportMemberSize();
// After FinishOutput: the CRC warning for a member whose CRC is not the stored one.
void ReportMemberCrc();
// Whether the installer places a member of this name: no NUL, inside the destination (no
// leading "\", no ":", no ".." component), no wildcard, and a last component that names a file
// (not empty, ".", or only dots).
bool MemberNamePlaceable(std::string_view name);
