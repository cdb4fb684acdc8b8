// The unshrink decoder for members stored with method 1: dynamic LZW whose codes start 9 bits
// wide and grow on request, with a partial clear that frees the leaf codes of the table.
//
// Codes 0..255 are literals, 256 is the escape and is never defined, 257..8191 are defined
// while decoding; every defined code is the string of its prefix code plus one suffix byte.
// Three operating-system blocks live for one member:
//   code table   8192 entries of prefix (signed 16 bits, -1 for none), suffix byte and child
//                count (unsigned 16 bits), laid out as three arrays in one block of 40,960 bytes
//   free list    one 16-bit slot per position 257..8191 (15,870 bytes); the slots from the free
//                index up hold the free codes in the order they are handed out
//   decode stack 16,384 bytes: while a code is decoded, the bytes of its string (at most 8192
//                pushed behind its first byte), laid down from the string area's end towards
//                the block's start, so that the string reads forward; during a partial clear,
//                the 16-bit codes it frees
// Only the entries a member can reach are set up: `Un.ready` codes from 0 (the codes the
// present width can name, and the codes handed out so far); every code above is in its
// starting state without having been written. A partial clear looks at every code, so the
// first one sets up the rest.
//
// The window. Every string is written into the decoder's own window of recent output before
// it goes to the output sink, and each code remembers where its string was written last (its
// span). A code whose string still lies in the window is copied from there, a few bytes at a
// time, instead of being unwound byte by byte through its chain. A span is kept only while it
// is certain to hold what the chain would give (see Unshrink); strings older than the window,
// and every string of damaged data, are unwound through the chain as before. A literal always
// has a span, at first in a row of the 256 bytes behind the window, so that a literal takes the
// same way as any copied string: on binary data the two alternate with no pattern, and a branch
// between them would be mispredicted at every third code or so. The window and the spans are
// the decoder's own memory, not part of the three blocks.
//
// The decoder's loop keeps its working state in locals for the whole run (see LoopState) and
// stores it back into the module's variables only where anything else can look at it.
#include "decode/unshrink.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "decode/codereader.h"
#include "decode/memberbytes.h"
#include "decode/outputbytes.h"
#include "platform/memory.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int TableSize = 8192;  // codes 0..8191
constexpr std::int16_t EscapeCode = 256;
constexpr std::int16_t FirstFreeCode = 257;
constexpr std::int16_t NoPrefix = -1;
constexpr int FreeSlots = TableSize - FirstFreeCode;  // 7935
constexpr int StackEntries = 8192;
constexpr std::uint8_t FirstCodeSize = 9;

constexpr std::uint16_t CodeTableBytes = 40960;
constexpr std::uint16_t FreeListBytes = FreeSlots * 2;  // 15,870
constexpr std::uint16_t StackBytes = StackEntries * 2;  // 16,384
// Where a long string's last byte goes in the stack block: the longest string (its first byte
// and 8192 pushed bytes) fits below it, and a word stored at its last eight bytes fits too.
constexpr std::uint16_t StringAreaEnd = StackBytes - 8;
// Strings up to this long are unwound in a register and never touch the stack block.
constexpr std::size_t WordString = 8;
static_assert(StringAreaEnd >= StackEntries + 1);
// Codes set up past the last one handed out, each time the free index reaches them.
constexpr int ReadyStep = 256;

// The window: strings are copied from the last WindowKeep bytes written; once the write
// position passes WindowSlide, the bytes are handed to the sink and the last WindowKeep of
// them move to the window's start. Behind WindowSlide there is room for the longest string
// (StackEntries + 1 bytes) and for the sixteen bytes a copy may write past a string's end.
constexpr std::uint32_t WindowKeep = 64 * 1024;
constexpr std::uint32_t WindowSlide = 2 * WindowKeep;
constexpr std::uint32_t CopyStep = 16;
constexpr std::uint32_t WindowBytes = WindowSlide + StackEntries + 1 + 2 * CopyStep;
// Behind the window lies the literal row, byte k at LiteralRow + k: a literal's span wherever
// the window holds none of it, so that a literal is copied as any other code is (a copy may
// read sixteen bytes from the row's last byte on).
constexpr std::uint32_t LiteralRow = WindowBytes;
constexpr std::uint32_t LiteralRowBytes = 256 + CopyStep;

// The three blocks and the decoder's variables; all of it is built afresh for each member.
struct UnshrinkState {
    void* tableBlock = nullptr;             // the code table's block
    void* freeBlock = nullptr;              // the free list's block
    void* stackBlock = nullptr;             // the decode stack's block
    std::int16_t* prefix = nullptr;         // [code]: prefix code, NoPrefix for none
    std::uint16_t* children = nullptr;      // [code]: defined codes whose prefix is this code
    std::uint8_t* suffix = nullptr;         // [code]: last byte of the string
    std::uint16_t* freeList = nullptr;      // [position - 257]: a free code
    std::uint16_t freeIndex = 0;            // position of the next code to hand out; 8192 when none
    int ready = 0;                          // codes 0..ready-1 are set up, the rest untouched
    std::uint16_t* stack = nullptr;         // decode stack entries, as a partial clear uses them
    std::uint8_t* stringEnd = nullptr;      // one past a decoded string's last byte
    std::uint8_t codeSize = FirstCodeSize;  // width of the next code
};

UnshrinkState Un;

// Where a code's string was last written in the window. `length` 0: no span is kept, or it has
// left the window. A code 257..8191 with a length is defined (see WindowState), so the
// decoder's loop need not look at its prefix to know it. The string's first byte is the
// window's byte at `at`.
struct Span {
    std::uint32_t at;      // window position of the string's first byte
    std::uint32_t length;  // bytes in the string (at most StackEntries + 1)
};

// The window of recent output and the spans of the codes. The span of a code 257..8191 has a
// length only while the member has the code defined: the set-up of the codes gives them none,
// and a partial clear takes it from the codes it frees. A literal's span is its byte in the
// literal row until the literal is written into the window, where it then lies as any other
// code's string does; once that leaves the window, the span is the row's byte again, so that
// a literal always has one. Code 256 is never copied: once its first code's place is taken,
// its span takes the stores of the codes that keep none, so that choosing where to store takes
// no branch.
struct WindowState {
    // Output bytes, oldest first, then the literal row.
    alignas(64) std::uint8_t bytes[WindowBytes + LiteralRowBytes];
    std::uint32_t written = 0;  // bytes in the window
    std::uint32_t handed = 0;   // of them, already given to the output sink
    bool copiesOff = false;     // a test's switch: every string unwound
    std::uint32_t fullAt = 0;   // write position at which the sink's block would be full
    // Where the run stood once the present code was read: how far byte by byte reading has
    // counted the member's bytes while the code's string is written (the next code may have
    // been read ahead since).
    const std::uint8_t* counted = nullptr;
    // The decoder's loop reads codes ahead in the run while its next byte lies below this:
    // the run's wordEnd, or no address while the code reader's byte in hand is not in the run.
    const std::uint8_t* aheadEnd = nullptr;
    // The decoder's loop looks past a string it has written when the write position reaches
    // this: the lower of fullAt and WindowSlide, so that one comparison serves both.
    std::uint32_t stopAt = 0;
    Span spans[TableSize];  // [code]: its string in the window
};

WindowState Window;

// Gives the window's bytes not yet given to the output sink to it. The sink hands a block on the
// moment it holds IoBufferSize bytes, so it does so exactly where it would byte by byte; what
// the decoder holds back meanwhile is never more than what no bar and no block read have seen.
void HandOff() {
    WriteOutputRun(Window.bytes + Window.handed,
                   static_cast<std::size_t>(Window.written - Window.handed));
    Window.handed = Window.written;
    Window.fullAt = Window.handed + static_cast<std::uint32_t>(OutputRoom());
}

// Hands the window's bytes to the sink once they fill its block, the bars drawn first as far as
// the present code's bytes, as byte by byte reading has them when the block goes out; with
// that, no other hand-off hands a block on, and the run's bars may lag until it is counted.
[[gnu::always_inline]] inline void HandOffWhenFull() {
    if (Window.written >= Window.fullAt) [[unlikely]] {
        ShowBarsAt(Window.counted);
        HandOff();
    }
}

// Gives up the member on damaged data, with the decoder's message. The bytes decoded before
// the damaged code reach the sink first.
// The bytes read ahead of the present code are not counted, so the bars are where byte by byte
// reading leaves them.
[[noreturn]] void DecoderStop(const char* message) {
    CloseMemberRunAt(Window.counted);
    HandOff();
    StopOnDataFault(message);
}

// Sets up codes ready..limit-1 in their starting state: no prefix, the suffix of a literal its
// own byte, no children, and each in the free list's slot of its own number.
void SetUpCodes(int limit) {
    limit = std::min(limit, TableSize);
    const int from = Un.ready;
    if (from >= limit) return;
    // Each array in a loop of its own, with no test inside, so that the compiler fills several
    // entries a step; a member of a few KiB sets up a few thousand entries.
    std::fill(Un.prefix + from, Un.prefix + limit, NoPrefix);
    std::fill(Un.children + from, Un.children + limit, std::uint16_t{0});
    const int literalEnd = std::clamp(256, from, limit);
    for (int code = from; code < literalEnd; ++code) {
        Un.suffix[code] = static_cast<std::uint8_t>(code);
    }
    std::fill(Un.suffix + literalEnd, Un.suffix + limit, std::uint8_t{0});
    for (int code = std::max<int>(from, FirstFreeCode); code < limit; ++code) {
        Un.freeList[code - FirstFreeCode] = static_cast<std::uint16_t>(code);
    }
    for (int code = std::max<int>(from, FirstFreeCode); code < limit; ++code) {
        Window.spans[code].length = 0;
    }
    Un.ready = limit;
}

#if defined(__SSE2__)
// For each set of eight codes, as a byte of bits (bit k: code k of the eight is a leaf): the
// positions of its leaves in ascending order, and how many there are.
struct LeafGroup {
    alignas(16) std::uint16_t offsets[8];  // positions 0..7 of the leaves, then zeros
    int count;                             // leaves in the set
};

constexpr std::array<LeafGroup, 256> MakeLeafGroups() {
    std::array<LeafGroup, 256> groups{};
    for (int bits = 0; bits < 256; ++bits) {
        for (int k = 0; k < 8; ++k) {
            if ((bits >> k) & 1) {
                groups[bits].offsets[groups[bits].count++] = static_cast<std::uint16_t>(k);
            }
        }
    }
    return groups;
}

constexpr std::array<LeafGroup, 256> LeafGroups = MakeLeafGroups();
#endif

// Lists the codes 257..8191 that have no children, in ascending order, into `leaves`, and
// returns how many there are. Eight child counts are looked at together where the processor
// can (each set of eight is stored whole, then the count moves past its leaves only, so up to
// seven entries behind the last leaf are scratch); the rest one by one without a branch.
int CollectLeaves(std::uint16_t* leaves) {
    int count = 0;
    int code = FirstFreeCode;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; code + 8 <= TableSize; code += 8) {
        __m128i counts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Un.children + code));
        __m128i isLeaf = _mm_cmpeq_epi16(counts, zero);
        int bits = _mm_movemask_epi8(_mm_packs_epi16(isLeaf, zero));
        const LeafGroup& group = LeafGroups[static_cast<std::size_t>(bits)];
        __m128i codes =
            _mm_add_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(group.offsets)),
                          _mm_set1_epi16(static_cast<short>(code)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(leaves + count), codes);
        count += group.count;
    }
#endif
    for (; code < TableSize; ++code) {
        leaves[count] = static_cast<std::uint16_t>(code);
        count += Un.children[code] == 0 ? 1 : 0;
    }
    return count;
}

// Frees every code 257..8191 that has no children, in one pass: a code whose last child is
// freed here keeps its own definition until the next clear. The freed codes (and the codes
// already free, which have no children either) go back into the free list in ascending order,
// so the lowest is handed out first. A freed code loses its span's length with its definition,
// and is given a new span when it is handed out again.
void PartialClear() {
    SetUpCodes(TableSize);
    std::uint16_t* leaves = Un.stack;
    int count = CollectLeaves(leaves);
    // Each leaf is freed and takes its place in the free list, lowest first; its own child
    // count is 0 already. The order of the frees does not matter: a freed leaf's prefix has
    // that leaf as a child, so it is never a leaf of the same clear, and no free touches
    // another freed code's entry. A code that is free already (no prefix) is in its freed
    // state, with no span, and only takes its place. A freed code keeps its suffix: the
    // suffix of a code with no prefix is never used (a chain that reaches such a code stops
    // with its bytes dropped), and it is set anew when the code is handed out again.
    Un.freeIndex = static_cast<std::uint16_t>(TableSize - count);
    std::uint16_t* slots = Un.freeList + (Un.freeIndex - FirstFreeCode);
    std::int16_t* prefix = Un.prefix;
    std::uint16_t* children = Un.children;
    for (int i = 0; i < count; ++i) {
        std::uint16_t code = leaves[i];
        slots[i] = code;
        std::int16_t prefixCode = prefix[code];
        if (prefixCode == NoPrefix) continue;
        --children[prefixCode];
        prefix[code] = NoPrefix;
        Window.spans[code].length = 0;
    }
}

// Acts on the code that follows an escape: 1 widens the codes, 2 clears the leaves; anything
// else (the end of the data included) is reported and dropped.
void Escape() {
    std::int16_t command = ReadCode(Un.codeSize);
    Window.counted = MemberRun.next;
    if (command == 1) {
        if (Un.codeSize >= MaxCodeWidth) DecoderStop("Invalid code size encountered!");
        ++Un.codeSize;
        SetUpCodes(1 << Un.codeSize);
    } else if (command == 2) {
        PartialClear();
    } else {
        // The box writes over the screen: the bars are looked at afresh once it has gone.
        CloseMemberRun();
        ReportDataFault("Encountered code 256 not followed by 1 or 2!");
        OpenMemberRun();
    }
}

// Moves the last WindowKeep bytes to the window's start once the write position has passed
// WindowSlide (everything is handed to the sink first); the spans of codes 257..8191 move with
// them, and those that lie before the kept bytes lose their length. A literal's span in the
// window moves too, or goes back to the literal row; one in the row stays.
void SlideWindow() {
    HandOff();
    const std::uint32_t shift = Window.written - WindowKeep;
    std::memmove(Window.bytes, Window.bytes + shift, WindowKeep);
    Window.written -= shift;
    Window.handed -= shift;
    Window.fullAt -= shift;
    for (int literal = 0; literal < 256; ++literal) {
        Span& span = Window.spans[literal];
        if (span.at >= LiteralRow) continue;
        span.at = span.at >= shift ? span.at - shift : LiteralRow + literal;
    }
    for (int code = FirstFreeCode; code < TableSize; ++code) {
        Span& span = Window.spans[code];
        const bool kept = span.at >= shift;
        span.at = kept ? span.at - shift : 0;
        span.length = kept ? span.length : 0u;
    }
}

// Copies a string of `length` bytes from window position `from` to the write position `to`. The
// string ends at or before the write position, so every sixteen-byte step reads the bytes it
// needs before any step writes over them; the bytes written past the string's end are
// overwritten by the strings that follow. Most strings take the first step alone, which needs
// no loop around it.
[[gnu::always_inline]] inline void CopyInWindow(std::uint32_t from, std::uint32_t to,
                                                std::uint32_t length) {
    const std::uint8_t* source = Window.bytes + from;
    std::uint8_t* target = Window.bytes + to;
    std::uint8_t step[CopyStep];
    std::memcpy(step, source, CopyStep);
    std::memcpy(target, step, CopyStep);
    if (length > CopyStep) [[unlikely]] {
        for (std::uint32_t done = CopyStep; done < length; done += CopyStep) {
            std::memcpy(step, source + done, CopyStep);
            std::memcpy(target + done, step, CopyStep);
        }
    }
}

}  // namespace

// Allocates the three blocks and sets up what the first codes can reach; false at the first
// refusal (blocks already allocated stay until UnshrinkRelease).
bool UnshrinkSetup() {
    if (AllocParagraphs(Un.tableBlock, CodeTableBytes) != 0) return false;
    auto* table = static_cast<std::uint8_t*>(Un.tableBlock);
    Un.prefix = reinterpret_cast<std::int16_t*>(table);
    Un.children = reinterpret_cast<std::uint16_t*>(table + TableSize * 2);
    Un.suffix = table + TableSize * 4;

    if (AllocParagraphs(Un.freeBlock, FreeListBytes) != 0) return false;
    Un.freeList = static_cast<std::uint16_t*>(Un.freeBlock);
    Un.freeIndex = FirstFreeCode;
    Un.ready = 0;
    SetUpCodes(1 << FirstCodeSize);

    if (AllocParagraphs(Un.stackBlock, StackBytes) != 0) return false;
    Un.stack = static_cast<std::uint16_t*>(Un.stackBlock);
    Un.stringEnd = static_cast<std::uint8_t*>(Un.stackBlock) + StringAreaEnd;
    return true;
}

// A decoded string: a short one in a register, a long one in the stack block.
struct DecodedString {
    std::size_t length;         // bytes in the string
    std::uint64_t word;         // a string of at most WordString bytes, its first byte lowest
    const std::uint8_t* start;  // a longer string's first byte; it ends at Un.stringEnd
};

// Unwinds a long string in the stack block, going on from `pushed` (the string's last bytes,
// the most recently pushed lowest, `count` of them) at `code`.
[[gnu::noinline]] DecodedString UnwindLongString(std::int16_t code, std::uint64_t pushed,
                                                 std::size_t count) {
    const std::int16_t* prefix = Un.prefix;
    const std::uint8_t* suffix = Un.suffix;
    // The bytes pushed so far go to the end of the string area, the earliest pushed last.
    std::uint8_t* at = Un.stringEnd - count;
    for (std::size_t i = 0; i < count; ++i) at[i] = static_cast<std::uint8_t>(pushed >> (8 * i));
    // A full stack: StackEntries bytes pushed already (a string of a damaged stream that loops
    // back on itself ends here).
    const std::uint8_t* full = Un.stringEnd - StackEntries;
    while (code >= FirstFreeCode) {
        std::int16_t next = prefix[code];
        // Only damaged data leads a chain into a code with no prefix (one freed by a clear, or
        // an undefined first code); it has no string to give.
        if (next == NoPrefix) DecoderStop("Invalid code encountered!");
        if (at == full) {
            CloseMemberRunAt(Window.counted);
            HandOff();
            FlushOutput();
            DecoderStop("Stack Overflow!");
        }
        *--at = suffix[code];
        code = next;
    }
    // The literal the chain ends in is the string's first byte.
    *--at = suffix[code];
    return DecodedString{static_cast<std::size_t>(Un.stringEnd - at), 0, at};
}

// Unwinds the string of `code`. `previous` and `firstByte` stand for the code decoded last.
// The chain gives the string's bytes last first; the first WordString - 1 of them are gathered
// in a register, since a string that short is the common case and storing its bytes one by one
// only to read them back at once costs more than the chain itself.
[[gnu::always_inline]] inline DecodedString UnwindString(std::int16_t code, std::int16_t previous,
                                                         std::uint8_t firstByte) {
    const std::int16_t* prefix = Un.prefix;
    const std::uint8_t* suffix = Un.suffix;
    std::uint64_t pushed = 0;  // pushed bytes, the most recent lowest
    std::size_t count = 0;
    if (code >= FirstFreeCode) {
        std::int16_t next = prefix[code];
        if (next == NoPrefix) {
            // A code not defined yet stands for the previous string plus its own first byte.
            pushed = firstByte;
            code = previous;
        } else {
            pushed = suffix[code];
            code = next;
        }
        count = 1;
    }
    // A prefix of -1 (NoPrefix) ends the walk like a literal does; it is told apart once the
    // walk has ended. The bytes pushed until then are dropped with the string.
    while (code >= FirstFreeCode) {
        if (count == WordString - 1) [[unlikely]]
            return UnwindLongString(code, pushed, count);
        pushed = (pushed << 8) | suffix[code];
        ++count;
        code = prefix[code];
    }
    // Only damaged data leads a chain into a code with no prefix (one freed by a clear, or an
    // undefined first code); it has no string to give.
    if (code == NoPrefix) [[unlikely]]
        DecoderStop("Invalid code encountered!");
    // The literal the chain ends in is the string's first byte, and the lowest in the word.
    return DecodedString{count + 1, (pushed << 8) | suffix[code], nullptr};
}

// Writes the string of `code` at window position `at` (the write position) by unwinding its
// chain, and returns its length.
[[gnu::noinline]] std::uint32_t WriteUnwound(std::int16_t code, std::int16_t previous,
                                             std::uint8_t firstByte, std::uint32_t at) {
    DecodedString string = UnwindString(code, previous, firstByte);
    std::uint8_t* target = Window.bytes + at;
    if (string.start == nullptr) {
        std::memcpy(target, &string.word, sizeof string.word);
    } else {
        std::memcpy(target, string.start, string.length);
    }
    return static_cast<std::uint32_t>(string.length);
}

namespace {

// The decoder's working state while its loop runs, held in locals for the whole run: the code
// reader's position, the window's write position, the code width and the free list's head.
// The globals (Reader, MemberRun, Window, Un) hold it only where anything else can look at it:
// it is stored back before each call out of the loop (a block read, a bar draw, a hand-off to
// the sink, an escape, a stop, the member's end) and taken up again after it. Kept apart from
// the globals, it stays in registers: the window's byte stores may alias any global, and would
// make the compiler load the globals afresh at every code.
//
// The code reader's byte in hand is the run's byte before `next` (the last one fetched), so the
// bit position within it is all the reader keeps: its untaken bits are that byte's bits from
// `used` up. That holds from the first code read in the run on; a byte in hand that was fetched
// before the run opened (by a block read) is not in the run's memory, and until the first code
// of the run is read by the code reader itself, the loop reads none ahead (Window.aheadEnd).
// Positions and codes are held unsigned, so that indexing with them needs no widening (a
// 32-bit result is widened for free).
struct LoopState {
    const std::uint8_t* next;  // the run's next byte (MemberRun.next)
    std::uint32_t used;        // bits of the byte in hand already taken (0..7)
    std::uint32_t width;       // width of the next code (Un.codeSize)
    std::uint32_t mask;        // its low `width` bits set
    std::uint32_t written;     // Window.written: the write position
    std::uint32_t freeIndex;   // Un.freeIndex: the next code to hand out
};

// The loop's code for "no code": the end of the data, or none read ahead. Above every code the
// table holds, so that the test for a code out of the table catches it too.
constexpr std::uint32_t NoCode = 0xFFFFFFFFu;

// Whether the code reader's byte in hand is the run's byte before its next one.
[[gnu::always_inline]] inline bool ByteInHandInRun() {
    return MemberRun.next > MemberRun.start && Reader.bitsLeft > 0;
}

// Stores the loop's state back where the rest of the program keeps it.
[[gnu::always_inline]] inline void StoreLoopState(const LoopState& state) {
    // Unless the byte in hand lies in the run, the loop has read no code and the reader's own
    // state stands.
    if (ByteInHandInRun()) {
        Reader.current = static_cast<std::uint8_t>(state.next[-1] >> state.used);
        Reader.bitsLeft = static_cast<std::uint8_t>(8 - state.used);
    }
    MemberRun.next = state.next;
    Window.written = state.written;
    Un.freeIndex = static_cast<std::uint16_t>(state.freeIndex);
}

// Takes the loop's state up from where the rest of the program keeps it.
[[gnu::always_inline]] inline void LoadLoopState(LoopState& state) {
    state.next = MemberRun.next;
    state.used = 8u - Reader.bitsLeft;
    Window.aheadEnd = ByteInHandInRun() ? MemberRun.wordEnd : nullptr;
    state.width = Un.codeSize;
    state.mask = CodeMaskTable[Un.codeSize];
    state.written = Window.written;
    state.freeIndex = Un.freeIndex;
    Window.stopAt = std::min(Window.fullAt, WindowSlide);
}

// A code as the code reader gives it (-1 at the end of the data) as the loop holds it.
[[gnu::always_inline]] inline std::uint32_t ToLoopCode(int code) {
    return code < 0 ? NoCode : static_cast<std::uint32_t>(code);
}

// ReadCodeInRun on the loop's state: the four bytes from the byte in hand on hold the code (at
// most 7 bits taken and 15 to take), and the byte its last bit lies in, or at a byte's end the
// one after it, becomes the byte in hand.
[[gnu::always_inline]] inline std::uint32_t ReadCodeInRegisters(LoopState& state) {
    std::uint32_t word;
    std::memcpy(&word, state.next - 1, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap32(word);
    const std::uint32_t code = (word >> state.used) & state.mask;
    const std::uint32_t end = state.used + state.width;
    state.next += end >> 3;
    state.used = end & 7;
    return code;
}

// The code table's arrays, which lie at fixed offsets in its block, so that the loop keeps one
// pointer for the three.
struct TableView {
    std::uint8_t* base;  // the code table's block
    std::int16_t* Prefix() const { return reinterpret_cast<std::int16_t*>(base); }
    std::uint16_t* Children() const {
        return reinterpret_cast<std::uint16_t*>(base + TableSize * 2);
    }
    std::uint8_t* Suffix() const { return base + TableSize * 4; }
};

// Defines the next free code as `prefixCode` plus `byte`; nothing when no code is free. The
// span of `prefixCode` (`prefixSpan`) is where its string was just written, or has no length;
// the new code's string is that one and the byte written behind it.
template <bool Copies>
[[gnu::always_inline]] inline void AddCode(LoopState& state, TableView table,
                                           std::uint32_t prefixCode, std::uint8_t byte,
                                           Span prefixSpan) {
    if (state.freeIndex >= static_cast<std::uint32_t>(Un.ready)) [[unlikely]] {
        // Until the first clear, codes are handed out in the order of their numbers, and the
        // next one may not be set up yet.
        if (state.freeIndex >= TableSize) return;
        SetUpCodes(static_cast<int>(state.freeIndex) + ReadyStep);
    }
    const std::uint32_t code = Un.freeList[state.freeIndex - FirstFreeCode];
    ++state.freeIndex;
    table.Prefix()[code] = static_cast<std::int16_t>(prefixCode);
    table.Suffix()[code] = byte;
    ++table.Children()[prefixCode];
    if constexpr (Copies) {
        Window.spans[code] =
            Span{prefixSpan.at, prefixSpan.length != 0 ? prefixSpan.length + 1 : 0u};
    }
}

// The decoder's loop from the member's second code (`code`) on, `previous` and `firstByte`
// standing for the first; with `Copies` off, every string is unwound through its chain.
// Aligned to a cache line, so that the loop lies alike in every program that links the decoder.
template <bool Copies>
[[gnu::aligned(64), gnu::noinline]] void DecodeCodes(std::uint32_t code, std::uint32_t previous,
                                                     std::uint8_t firstByte) {
    LoopState state;
    LoadLoopState(state);
    const TableView table{static_cast<std::uint8_t*>(Un.tableBlock)};
    std::uint8_t* const window = Window.bytes;
    Span* const spans = Window.spans;
    while (code != NoCode) {
        std::uint32_t following = NoCode;
        // Where the run stands once the present code is read (see WindowState::counted).
        Window.counted = state.next;
        if (code == EscapeCode) [[unlikely]] {
            StoreLoopState(state);
            HandOff();
            Escape();
            LoadLoopState(state);
        } else {
            if (state.next < Window.aheadEnd) [[likely]]
                following = ReadCodeInRegisters(state);
            if (code >= TableSize) [[unlikely]] {
                StoreLoopState(state);
                DecoderStop("Invalid code encountered!");
            }
            const std::uint32_t at = state.written;
            // The previous code's span: where its string was just written, right before the
            // write position, when that string is what its chain gives (a literal, or a defined
            // code with a span); else it has no length. That a span's length alone tells it
            // needs no branch on whether the code is a literal: on binary data literals and
            // longer strings alternate with no pattern a branch could learn.
            const Span last = spans[previous];
            std::uint32_t length;
            if (const Span span = spans[code]; Copies && span.length != 0) [[likely]] {
                // A literal or a defined code: its string is copied, and from now on lies
                // nearest at the write position.
                CopyInWindow(span.at, at, span.length);
                length = span.length;
                firstByte = window[span.at];
                AddCode<Copies>(state, table, previous, firstByte, last);
                spans[code] = Span{at, length};
            } else if (!Copies && code < FirstFreeCode) {
                firstByte = static_cast<std::uint8_t>(code);
                window[at] = firstByte;
                length = 1;
                AddCode<Copies>(state, table, previous, firstByte, last);
            } else {
                if (Copies && table.Prefix()[code] == NoPrefix && last.length != 0) {
                    // The previous string and its own first byte: the first byte stays.
                    CopyInWindow(last.at, at, last.length);
                    window[at + last.length] = firstByte;
                    length = last.length + 1u;
                } else {
                    // A defined code with no span, or one not defined yet whose previous string
                    // is not known: through the chain, which gives the stop of damaged data.
                    StoreLoopState(state);
                    length = WriteUnwound(static_cast<std::int16_t>(code),
                                          static_cast<std::int16_t>(previous), firstByte, at);
                    firstByte = window[at];
                }
                AddCode<Copies>(state, table, previous, firstByte, last);
                // A code defined by now keeps the span it was just written at; one still not
                // defined keeps none, and the store goes to the span of 256.
                if constexpr (Copies) {
                    const std::uint32_t keeper =
                        table.Prefix()[code] != NoPrefix ? code : std::uint32_t{EscapeCode};
                    spans[keeper] = Span{at, length};
                }
            }
            previous = code;
            state.written = at + length;
            if (state.written >= Window.stopAt) [[unlikely]] {
                if (state.written >= Window.fullAt) {
                    StoreLoopState(state);
                    ShowBarsAt(Window.counted);
                    HandOff();
                    LoadLoopState(state);
                }
                if (state.written >= WindowSlide) {
                    StoreLoopState(state);
                    SlideWindow();
                    LoadLoopState(state);
                }
            }
        }
        if (following == NoCode) {
            StoreLoopState(state);
            HandOff();
            following = ToLoopCode(ReadCode(Un.codeSize));
            LoadLoopState(state);
        }
        code = following;
    }
    StoreLoopState(state);
}

}  // namespace

// Decodes the current member into the output sink until its data ends.
//
// Each string goes into the window at the write position. The spans follow three rules, which
// keep every span with a length exactly the string its code's chain gives, and make that
// string one that cannot change while the code stays defined:
//   - a code decoded without a stop (by either way) and defined afterwards gets the span it
//     was just written at: a chain that reached a literal runs through defined codes only,
//     each the prefix of the one before, so none of them is freed or handed out again while
//     the code stays defined;
//   - a code defined as (previous code, first byte) gets the previous code's span plus one
//     byte, the first byte of the string written right behind it, but only when the previous
//     code's string is known to be what was written for it: a literal (256 included, whose
//     suffix is the 0 written for it as a first code), or a defined code with a span;
//   - a code whose string is the previous string plus its first byte (a code not defined
//     yet) is copied only under the same condition.
// A code with no prefix has no span's length (a clear takes it from the codes it frees), so it
// is never copied, and a span's length alone tells that a code is a literal or defined with a
// string that is known. Everything else, a chain into an undefined code or a loop included,
// goes through the chain and gives its stop at the same code as ever.
//
// Inside a run the next code is read before this one's string is written: the run's bars are
// drawn only when it is counted, no block is read there, and a stop gives the bytes read ahead
// back, so nothing on the screen or in the stream can tell, and the code is ready when the
// string is done. Widths change only after an escape, which is never read ahead of. The window
// goes to the sink once it fills the sink's block (the bars drawn first as far as the code
// whose string fills it), before each read past a run, before each escape (its box may be
// shown), at each stop and at the end, so the sink hands its blocks on where it would byte by
// byte, with the bars as they are there. The loop works on its own copy of the state
// (LoopState), stored back before each of those calls and taken up again after it.
void Unshrink() {
    Un.codeSize = FirstCodeSize;
    Window.written = 0;
    Window.handed = 0;
    Window.fullAt = static_cast<std::uint32_t>(OutputRoom());
    // The member's bytes come in runs straight from the input buffer.
    OpenMemberRun();
    // Codes are held as int in the loop: they index the tables, and a 16-bit value would be
    // widened again at each use.
    int code = ReadCode(Un.codeSize);
    Window.counted = MemberRun.next;
    if (code < 0) {
        CloseMemberRun();
        return;
    }
    // The literal row and the literals' spans; the span of 256 stands for a known string, as
    // 256 as a first code is a literal.
    for (int literal = 0; literal < 256; ++literal) {
        const auto byte = static_cast<std::uint8_t>(literal);
        Window.bytes[LiteralRow + literal] = byte;
        Window.spans[literal] = Span{LiteralRow + literal, 1};
    }
    Window.spans[EscapeCode] = Span{LiteralRow, 1};
    // The first code is a literal by definition, whatever its value; as one of 0..256, it is
    // known to be the byte written for it. A code above 256 has no span, and is not.
    const auto firstByte = static_cast<std::uint8_t>(code);
    if (code <= EscapeCode) Window.spans[code] = Span{0, 1};
    Window.bytes[Window.written++] = firstByte;
    HandOffWhenFull();

    const int second = ReadCode(Un.codeSize);
    if (Window.copiesOff) {
        DecodeCodes<false>(ToLoopCode(second), ToLoopCode(code), firstByte);
    } else {
        DecodeCodes<true>(ToLoopCode(second), ToLoopCode(code), firstByte);
    }
    HandOff();
    CloseMemberRun();
}

void SetWindowCopiesOff(bool off) {
    Window.copiesOff = off;
}

// Gives the three blocks back, in the order table, free list, stack; unallocated ones are
// skipped.
void UnshrinkRelease() {
    FreeParagraphs(Un.tableBlock);
    FreeParagraphs(Un.freeBlock);
    FreeParagraphs(Un.stackBlock);
    Un.prefix = nullptr;
    Un.children = nullptr;
    Un.suffix = nullptr;
    Un.freeList = nullptr;
    Un.stack = nullptr;
    Un.stringEnd = nullptr;
    Un.ready = 0;
}
