// The member-byte interface's state: the run in hand and the engine's hooks (none until a pass
// is set up; a byte asked for without them reads as the end of the data).
#include "decode/memberbytes.h"

namespace {

// With no pass set up, every byte reads as the end of the data.
std::int16_t NoBytes() {
    return -1;
}

// With no pass set up, there are no runs to open or close.
void NoRun() {}

// With no pass set up, there are no bars to draw.
void NoBars(const std::uint8_t*) {}

// Damaged data with no engine to report it to cannot happen: a pass sets the hooks first.
[[noreturn]] void NoEngine(const char*, bool) {
    __builtin_trap();
}

}  // namespace

MemberRunState MemberRun = {false, nullptr, nullptr, nullptr, nullptr};
MemberByteHooks MemberBytes = {NoBytes, NoRun, NoRun, NoBars, NoEngine};
