// Member extraction: one pass over the archive, installing every member whose name matches a
// mask, through the counted reader ReadMemberByte that hands out exactly the member's data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "payload/stream.h"

extern std::int32_t BytesLeft;  // member data bytes not yet handed out

constexpr std::int32_t BarStep = 10;  // the bars move on every 10th member byte

void ExtractPayload();
void InstallMember();
void ExtractMember();
// After FinishOutput: the CRC warning box when the member's CRC is not the stored one.
void ReportMemberCrc();
// Whether the installer places a member of this name: inside the destination (no leading "\",
// no ":", no ".." component), no wildcard, and a last component that names a file (not empty,
// ".", or only dots).
bool MemberNamePlaceable(std::string_view name);

// The overall count with `bytes` more member bytes handed out; a count past 2^31 wraps instead
// of overflowing (only a damaged archive of that size gets there).
inline std::int32_t OverallReadAfter(std::int32_t bytes) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(Stream.OverallRead) +
                                     static_cast<std::uint32_t>(bytes));
}
// Adds member bytes handed out to the overall count.
inline void CountOverallRead(std::int32_t bytes) {
    Stream.OverallRead = OverallReadAfter(bytes);
}

// A run of the current member's data bytes that ReadMemberByte hands out straight from the
// input buffer: bytes that need no block read, are not past the member's end, and move no bar
// (each bar update among them would draw the picture the bar already shows, so the screen at
// any moment is what byte by byte reading shows). A decoder opens runs for a member; while it
// holds one open, BytesLeft, OverallRead and the stream's position lag behind the bytes handed
// out, and are brought up to date when the run is counted: at its end (inside ReadMemberByte)
// and when the decoder closes it. Nothing else reads them meanwhile.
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

// Starts reading the member through runs, from the next byte on.
void OpenMemberRun();
// Counts the bytes the run handed out and goes back to reading byte by byte.
void CloseMemberRun();

// ReadMemberByte past the end of the present run (or with no run open): the counted reader
// byte by byte, drawing the bars and reading blocks as needed.
std::int16_t ReadMemberByteSlow();
// The next data byte of the current member (0..255), or -1 when its data is used up or the file
// has ended. The bars move on every byte whose remaining count is a multiple of 10.
inline std::int16_t ReadMemberByte() {
    if (MemberRun.next != MemberRun.end) return *MemberRun.next++;
    return ReadMemberByteSlow();
}
