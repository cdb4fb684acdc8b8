// Member extraction: one pass over the archive, installing every member whose name matches a
// mask, through the counted reader ReadMemberByte that hands out exactly the member's data.
#pragma once

#include <cstdint>

extern std::int32_t BytesLeft;  // member data bytes not yet handed out

void ExtractPayload();
void InstallMember();
void ExtractMember();
std::int16_t ReadMemberByte();
