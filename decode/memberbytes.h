// The member-byte interface: how a decoder takes the compressed bytes of the member it decodes.
// The engine that walks the archive implements it (MemberByteHooks, set when a pass is set up);
// the decoders see only this header.
//
// The common case is inline: a run of the member's bytes that can be handed out straight from
// the input buffer (MemberRun). Past the end of the run, or with no run open, a byte comes from
// the engine's counted reader (readSlow), which draws the bars and reads blocks as needed.
#pragma once

#include <cstddef>
#include <cstdint>

// A run of the current member's data bytes that ReadMemberByte hands out straight from the
// input buffer: bytes that need no block read and are not past the member's end. A decoder
// opens runs for a member; while it holds one open, the engine's counts and the bars lag behind
// the bytes handed out, and are brought up to date when the run is counted: at its end (inside
// ReadMemberByte) and when the decoder closes it, the bars drawn once as the last of the run's
// bar updates would leave them. Nothing is shown meanwhile, except where the decoder has the
// bars drawn first (ShowBarsAt): before output that makes the sink write a block.
struct MemberRunState {
    bool open;                    // a decoder reads the member through runs
    const std::uint8_t* start;    // the run's first byte in the input buffer
    const std::uint8_t* next;     // the next byte to hand out
    const std::uint8_t* end;      // one past the run's last byte; equal to `next` when used up
    const std::uint8_t* wordEnd;  // `next` below this: RunWordBytes bytes of the run follow it
};

// A reader may look at this many bytes of a run together, from any `next` below `wordEnd`.
constexpr std::ptrdiff_t RunWordBytes = 4;

extern MemberRunState MemberRun;

// What the engine does for a decoder, behind the inline run.
struct MemberByteHooks {
    std::int16_t (*readSlow)();  // the next byte past the run (or with none open), -1 at the end
    void (*openRun)();           // starts reading through runs, from the next byte on
    void (*closeRun)();          // counts the run's bytes and goes back to byte by byte reading
    // Draws the bars as counting the run's bytes before `upTo` would leave them (counts none).
    void (*barsAt)(const std::uint8_t* upTo);
    // Damaged member data: reports `message`; when `fatal` the member cannot go on and this
    // never returns (the engine stops the member), else decoding goes on after the report.
    void (*dataFault)(const char* message, bool fatal);
};

extern MemberByteHooks MemberBytes;

// ReadMemberByte past the end of the present run (or with no run open).
inline std::int16_t ReadMemberByteSlow() {
    return MemberBytes.readSlow();
}
// The next data byte of the current member (0..255), or -1 when its data is used up or the file
// has ended.
inline std::int16_t ReadMemberByte() {
    if (MemberRun.next != MemberRun.end) return *MemberRun.next++;
    return ReadMemberByteSlow();
}
// Starts reading the member through runs, from the next byte on.
inline void OpenMemberRun() {
    MemberBytes.openRun();
}
// Counts the bytes the run handed out and goes back to reading byte by byte.
inline void CloseMemberRun() {
    MemberBytes.closeRun();
}
// Counts the run's bytes before `upTo` only (those from it on were read ahead and are given
// back) and goes back to reading byte by byte.
inline void CloseMemberRunAt(const std::uint8_t* upTo) {
    if (MemberRun.open) MemberRun.next = upTo;
    MemberBytes.closeRun();
}
// Draws the bars as counting the open run's bytes before `upTo` would leave them.
inline void ShowBarsAt(const std::uint8_t* upTo) {
    MemberBytes.barsAt(upTo);
}
// Reports damaged member data that decoding goes on after.
inline void ReportDataFault(const char* message) {
    MemberBytes.dataFault(message, false);
}
// Reports damaged member data that ends the member's decoding; never returns.
[[noreturn]] inline void StopOnDataFault(const char* message) {
    MemberBytes.dataFault(message, true);
    __builtin_trap();  // the engine never returns from a fatal fault
}
