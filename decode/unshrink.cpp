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
//   decode stack 8192 16-bit entries (16,384 bytes): the bytes of a string being unwound, or,
//                during a partial clear, the codes it frees
#include "decode/unshrink.h"

#include <cstdint>

#include "decode/codereader.h"
#include "installer/exithandler.h"
#include "installer/msgbox.h"
#include "payload/output.h"
#include "platform/memory.h"

namespace {

constexpr int TableSize = 8192;  // codes 0..8191
constexpr std::int16_t EscapeCode = 256;
constexpr std::int16_t FirstFreeCode = 257;
constexpr std::int16_t NoPrefix = -1;
constexpr int FreeSlots = TableSize - FirstFreeCode;  // 7935
constexpr int StackEntries = 8192;
constexpr std::uint8_t FirstCodeSize = 9;
constexpr std::uint8_t MaxCodeSize = 15;  // the widest code the code reader can return

constexpr std::uint16_t CodeTableBytes = 40960;
constexpr std::uint16_t FreeListBytes = FreeSlots * 2;  // 15,870
constexpr std::uint16_t StackBytes = StackEntries * 2;  // 16,384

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
    std::uint16_t* stack = nullptr;         // decode stack entries
    std::uint16_t stackCount = 0;           // entries in use
    std::uint8_t codeSize = FirstCodeSize;  // width of the next code
};

UnshrinkState Un;

// Ends the installation on damaged data, with the decoder's message on the second line.
[[noreturn]] void DecoderStop(const char* message) {
    FatalStop("", message, "", "", "...Press Any Key to Exit...");
}

// Pushes one entry, ending the installation when the stack is full (a string of a damaged
// stream that loops back on itself ends here).
void Push(std::uint16_t value) {
    if (Un.stackCount >= StackEntries) {
        FlushOutput();
        DecoderStop("Stack Overflow!");
    }
    Un.stack[Un.stackCount++] = value;
}

// Defines the next free code as `prefixCode` plus `byte`; nothing when no code is free.
void AddCode(std::int16_t prefixCode, std::uint8_t byte) {
    if (Un.freeIndex >= TableSize) return;
    std::uint16_t code = Un.freeList[Un.freeIndex - FirstFreeCode];
    ++Un.freeIndex;
    Un.prefix[code] = prefixCode;
    Un.suffix[code] = byte;
    ++Un.children[prefixCode];
}

// Frees every code 257..8191 that has no children, in one pass: a code whose last child is
// freed here keeps its own definition until the next clear. The freed codes (and the codes
// already free, which have no children either) go back into the free list in ascending order,
// so the lowest is handed out first.
void PartialClear() {
    Un.stackCount = 0;
    for (int code = FirstFreeCode; code < TableSize; ++code) {
        if (Un.children[code] == 0) Un.stack[Un.stackCount++] = static_cast<std::uint16_t>(code);
    }
    Un.freeIndex = TableSize;
    while (Un.stackCount > 0) {
        std::uint16_t code = Un.stack[--Un.stackCount];
        if (Un.prefix[code] != NoPrefix) --Un.children[Un.prefix[code]];
        Un.prefix[code] = NoPrefix;
        Un.suffix[code] = 0;
        Un.children[code] = 0;
        --Un.freeIndex;
        Un.freeList[Un.freeIndex - FirstFreeCode] = code;
    }
}

// Acts on the code that follows an escape: 1 widens the codes, 2 clears the leaves; anything
// else (the end of the data included) is reported and dropped.
void Escape() {
    std::int16_t command = ReadCode(Un.codeSize);
    if (command == 1) {
        if (Un.codeSize >= MaxCodeSize) DecoderStop("Invalid code size encountered!");
        ++Un.codeSize;
    } else if (command == 2) {
        PartialClear();
    } else {
        MessageWait("", "Encountered code 256 not followed by 1 or 2!", "", "",
                    "...Press Any Key to continue...");
    }
}

}  // namespace

// Allocates and initialises the three blocks; false at the first refusal (blocks already
// allocated stay until UnshrinkRelease).
bool UnshrinkSetup() {
    if (AllocParagraphs(Un.tableBlock, CodeTableBytes) != 0) return false;
    auto* table = static_cast<std::uint8_t*>(Un.tableBlock);
    Un.prefix = reinterpret_cast<std::int16_t*>(table);
    Un.children = reinterpret_cast<std::uint16_t*>(table + TableSize * 2);
    Un.suffix = table + TableSize * 4;
    for (int code = 0; code < TableSize; ++code) {
        Un.prefix[code] = NoPrefix;
        Un.suffix[code] = code < 256 ? static_cast<std::uint8_t>(code) : 0;
        Un.children[code] = 0;
    }

    if (AllocParagraphs(Un.freeBlock, FreeListBytes) != 0) return false;
    Un.freeList = static_cast<std::uint16_t*>(Un.freeBlock);
    for (int position = FirstFreeCode; position < TableSize; ++position) {
        Un.freeList[position - FirstFreeCode] = static_cast<std::uint16_t>(position);
    }
    Un.freeIndex = FirstFreeCode;

    if (AllocParagraphs(Un.stackBlock, StackBytes) != 0) return false;
    Un.stack = static_cast<std::uint16_t*>(Un.stackBlock);
    Un.stackCount = 0;
    return true;
}

// Decodes the current member into the output sink until its data ends.
void Unshrink() {
    Un.codeSize = FirstCodeSize;
    std::int16_t code = ReadCode(Un.codeSize);
    if (code < 0) return;
    // The first code is a literal by definition, whatever its value.
    std::int16_t previous = code;
    std::uint8_t firstByte = static_cast<std::uint8_t>(code);
    WriteOutputByte(firstByte);

    code = ReadCode(Un.codeSize);
    while (code >= 0) {
        if (code == EscapeCode) {
            Escape();
        } else {
            std::int16_t saved = code;
            if (code >= TableSize) DecoderStop("Invalid code encountered!");
            // A code not defined yet stands for the previous string plus its own first byte.
            if (code >= FirstFreeCode && Un.prefix[code] == NoPrefix) {
                Push(firstByte);
                code = previous;
            }
            while (code >= FirstFreeCode) {
                // Only damaged data leads a chain into a code with no prefix (one freed by a
                // clear, or an undefined first code); it has no string to give.
                if (Un.prefix[code] == NoPrefix) DecoderStop("Invalid code encountered!");
                Push(Un.suffix[code]);
                code = Un.prefix[code];
            }
            firstByte = Un.suffix[code];
            WriteOutputByte(firstByte);
            while (Un.stackCount > 0) {
                WriteOutputByte(static_cast<std::uint8_t>(Un.stack[--Un.stackCount]));
            }
            AddCode(previous, firstByte);
            previous = saved;
        }
        code = ReadCode(Un.codeSize);
    }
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
}
