// The deflate decoder for members stored with method 8: a member small enough to hold whole is
// read whole and decoded in one call of libdeflate, which is several times faster than
// streaming; a larger one (or one whose buffers are refused) streams through zlib's inflate.
#pragma once

#include "decode/methods.h"

bool InflateSetup(const MemberShape& shape);
void Inflate();
void InflateRelease();

// The most bytes (packed and decoded together) a member may take to be held whole.
constexpr std::uint64_t InflateWholeLimit = 96u << 20;

// Test-only: with `off`, every member streams through zlib, none is held whole.
void SetWholeInflateOff(bool off);
