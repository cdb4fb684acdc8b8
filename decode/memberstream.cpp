// The streaming loop shared by the deflate, LZMA and xz decoders. State: none beyond one call;
// the input comes from the member run (MemberRun) or, past it, a single byte held here, and the
// output is written into the sink's buffer in place, between Sink.OutPos and its end.
#include "decode/memberstream.h"

#include "decode/memberbytes.h"
#include "decode/methods.h"
#include "decode/outputbytes.h"

void StopOnDamagedData() {
    CloseMemberRun();
    StopOnDataFault(DamagedDataMessage);
}

void DecodeMemberStream(StepResult (*step)(StreamStep& s, void* context), void* context,
                        std::uint64_t limit) {
    std::uint64_t written = 0;
    OpenMemberRun();
    for (;;) {
        // The next input: the rest of the run, or one byte past it (which opens the next run).
        std::uint8_t single = 0;
        StreamStep s{MemberRun.next, static_cast<std::size_t>(MemberRun.end - MemberRun.next),
                     false, nullptr, 0};
        const bool fromRun = s.inCount > 0;
        if (!fromRun) {
            std::int16_t b = ReadMemberByteSlow();
            if (b < 0) {
                s.inputEnded = true;
            } else {
                single = static_cast<std::uint8_t>(b);
                s.in = &single;
                s.inCount = 1;
            }
        }
        // Steps until this input is taken (or, at the end of the input, until the stream ends).
        for (;;) {
            s.out = Sink.OutBuffer + Sink.OutPos - 1;
            s.outRoom = OutputRoom();
            const std::size_t before = s.inCount;
            const std::size_t room = s.outRoom;
            StepResult result = step(s, context);
            if (fromRun) MemberRun.next = s.in;
            const std::size_t made = room - s.outRoom;
            written += made;
            if (result == StepResult::Damaged || written > limit) StopOnDamagedData();
            Sink.OutPos = static_cast<std::uint16_t>(Sink.OutPos + made);
            if (Sink.OutPos > IoBufferSize) {
                ShowBarsAt(MemberRun.next);
                OutputBlockFull();
            }
            if (result == StepResult::Finished) {
                // The bytes behind the stream's end are passed over; the last read, past the
                // member's end, draws the file bar full.
                while (!s.inputEnded) {
                    MemberRun.next = MemberRun.end;
                    s.inputEnded = ReadMemberByteSlow() < 0;
                }
                CloseMemberRun();
                return;
            }
            // A step that neither takes nor gives would be asked the same again for ever.
            if (made == 0 && s.inCount == before) {
                if (s.inputEnded || room > 0) StopOnDamagedData();
            }
            if (s.inCount == 0 && !s.inputEnded) break;
        }
    }
}
