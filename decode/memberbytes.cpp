// The member-byte interface's state: the run in hand and the engine's hooks (none until a pass
// is set up; a byte asked for without them reads as the end of the data).
#include "decode/memberbytes.h"

namespace {

std::int16_t NoBytes() {
    return -1;
}

void NoRun() {}

[[noreturn]] void NoEngine(const char*, bool) {
    __builtin_trap();
}

}  // namespace

MemberRunState MemberRun = {false, nullptr, nullptr, nullptr, nullptr};
MemberByteHooks MemberBytes = {NoBytes, NoRun, NoRun, NoEngine};
