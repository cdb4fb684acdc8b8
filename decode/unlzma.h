// The LZMA decoder for members stored with method 14 (the archive's LZMA: a 4-byte header of
// the encoder's version and the properties' length, 5 bytes of properties, then the LZMA data)
// and method 95 (a whole .xz stream), both through liblzma, streamed.
#pragma once

#include "decode/methods.h"

bool UnlzmaSetup(const MemberShape& shape);
void Unlzma();
void UnlzmaRelease();
