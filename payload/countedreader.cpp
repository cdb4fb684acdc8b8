// The counted reader over the payload stream. `BytesLeft` counts the current member's data
// bytes not yet handed out; the file bar shows CompressedSize - BytesLeft of CompressedSize, the
// overall bar the stream's OverallRead of OverallSize. `Faults` holds what the member's data met
// besides its CRC, `Runs` the test-only switch that turns the fast runs of member bytes off.
#include "payload/countedreader.h"

#include <algorithm>
#include <cassert>

#include "payload/archive.h"
#include "payload/output.h"
#include "payload/plainfault.h"
#include "payload/request.h"

std::int32_t BytesLeft = 0;

MemberFaults Faults;

namespace {

struct RunSwitch {
    bool off = false;  // every run of member bytes is empty
};

RunSwitch Runs;

}  // namespace

// The bars after a run of `run` bytes handed out at once from BytesLeft on. Of the updates the
// bytes of the run would make one by one, only the last shows: the one of the smallest
// remaining count in the run that is a multiple of 10.
void DrawBarsForRun(std::int32_t run) {
    std::int64_t lowest = static_cast<std::int64_t>(BytesLeft) - run + 1;
    std::int64_t last = (lowest + BarStep - 1) / BarStep * BarStep;
    if (last > BytesLeft) return;
    std::int32_t remaining = static_cast<std::int32_t>(last);
    Request.FrontEnd->DrawFileBar(Header.CompressedSize - remaining, Header.CompressedSize);
    Request.FrontEnd->DrawOverallBar(OverallReadAfter(BytesLeft - remaining + 1),
                                     Stream.OverallSize);
}

namespace {

// The counted reader for one byte: hands it out, counts it, and moves the bars when its
// remaining count is a multiple of 10; -1 and a full file bar when the data is used up.
std::int16_t CountedByte() {
    assert(BytesLeft >= 0);
    if (BytesLeft == 0) {
        Request.FrontEnd->DrawFileBar(1, 1);
        return -1;
    }
    std::int16_t b = ReadPayloadByte();
    CountOverallRead(1);
    if (BytesLeft % BarStep == 0) {
        Request.FrontEnd->DrawFileBar(Header.CompressedSize - BytesLeft, Header.CompressedSize);
        Request.FrontEnd->DrawOverallBar(Stream.OverallRead, Stream.OverallSize);
    }
    --BytesLeft;
    return b;
}

// Counts the bytes the present run handed out, as the counted reader would have one by one, and
// draws the bars as the last of their updates would leave them.
void CountRun() {
    auto taken = static_cast<std::int32_t>(MemberRun.next - MemberRun.start);
    DrawBarsForRun(taken);
    Stream.InPos = static_cast<std::uint16_t>(Stream.InPos + taken);
    BytesLeft -= taken;
    CountOverallRead(taken);
    MemberRun.start = MemberRun.end = MemberRun.wordEnd = MemberRun.next;
}

// The bytes from the next one on that the counted reader would hand out with no block read and
// no end of data. The bars they move are drawn when the run is counted, or before, where the
// decoder asks for them (ShowBarsAt).
std::int64_t RunLength() {
    if (Stream.AtEnd || Stream.InPos > Stream.InCount || MemberRunsOff()) return 0;
    return std::min<std::int64_t>(Stream.InCount - Stream.InPos + 1, BytesLeft);
}

// Opens the run of bytes from the next one on.
void StartRun() {
    const std::uint8_t* at = Stream.InBuffer + Stream.InPos - 1;
    MemberRun.start = MemberRun.next = at;
    std::int64_t length = RunLength();
    MemberRun.end = at + length;
    MemberRun.wordEnd = length >= RunWordBytes ? MemberRun.end - (RunWordBytes - 1) : at;
}

// The counted reader past the present run.
std::int16_t ReadMemberByteCounted() {
    if (!MemberRun.open) return CountedByte();
    CountRun();
    std::int16_t b = CountedByte();
    StartRun();
    return b;
}

void OpenCountedRun() {
    MemberRun.open = true;
    StartRun();
}

void DrawCountedBarsAt(const std::uint8_t* upTo) {
    if (MemberRun.open) DrawBarsForRun(static_cast<std::int32_t>(upTo - MemberRun.start));
}

void CloseCountedRun() {
    if (!MemberRun.open) return;
    CountRun();
    MemberRun = MemberRunState{false, nullptr, nullptr, nullptr, nullptr};
}

// Damaged data in the member: a box the installation goes on after, or a stop.
void MemberDataFault(const char* message, bool fatal) {
    const std::string plain = "damaged: " + PlainWords(message);
    if (!fatal) {
        Faults.dataFault = true;
        WriteGatheredOutput();  // the file as far as its blocks are full, while the box is up
        Request.FrontEnd->MessageWait(
            WithPlain(PassMessage(EngineFault::MemberDataDamaged, MemberName, "", message, "", "",
                                  "...Press Any Key to continue..."),
                      plain));
        return;
    }
    KeepStoppedOutput();  // before the box waits for a key
    StopPass(WithPlain(PassMessage(EngineFault::MemberDataDamaged, MemberName, "", message, "", "",
                                   "...Press Any Key to Exit..."),
                       plain));
}

}  // namespace

MemberByteHooks CountedMemberBytes() {
    return MemberByteHooks{ReadMemberByteCounted, OpenCountedRun, CloseCountedRun,
                           DrawCountedBarsAt, MemberDataFault};
}

void SetMemberRunsOff(bool off) {
    Runs.off = off;
}

bool MemberRunsOff() {
    return Runs.off;
}
