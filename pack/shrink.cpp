// The shrink compressor: greedy longest-match LZW over the model of the decoder's table.
//
// One string is matched at a time. When the byte that starts a string arrives, the model first
// does what the decoder will do on reading that string's code: it may see a partial clear the
// encoder writes, and then it defines (previous code, this byte). The match then walks down the
// table byte by byte; the code just defined may itself be the match (the string followed by its
// own first byte), which the decoder resolves from the previous string. When the walk stops, the
// code is written, widened first if it does not fit.
//
// Streams are kept to what every decoder reads alike: never wider than 13 bits, a clear before
// the table would fill, and never a clear while the previous code is a leaf, since the decoder
// would free it and then define a string on the freed code.
#include "pack/shrink.h"

#include <cassert>
#include <cstring>
#include <memory>

namespace {

constexpr int NoCode = -1;

// The hash slot where the search for a key starts (Fibonacci hashing on the 21-bit key).
std::uint32_t HomeSlot(std::uint32_t key) {
    return (key * 0x9E3779B1u) >> (32 - 16);
}
static_assert(ShrinkHashSlots == 1 << 16, "HomeSlot yields 16 bits");

std::uint32_t StringKey(int prefix, std::uint8_t byte) {
    return (static_cast<std::uint32_t>(prefix) << 8) | byte;
}

// The hash slot where the search for a defined code's string starts.
std::uint32_t HomeSlotOf(const ShrinkEncoder& e, int code) {
    return HomeSlot(StringKey(e.prefix[code], e.suffix[code]));
}

// The code of the string (prefix code, byte) when the table holds it; when it does not, the
// negative -1 - slot, where slot is the empty hash slot the search stopped at: the string's place
// if it is defined before the hash next changes. A literal prefix is looked up directly (and a
// miss gives -1). Otherwise a hash slot holds only a code; the model's own prefix and suffix of
// that code tell whether it is the string looked for.
int SearchString(const ShrinkEncoder& e, int prefix, std::uint8_t byte) {
    if (prefix < ShrinkLiteralCount) {
        int code = e.literalChild[StringKey(prefix, byte)];
        return code == 0 ? -1 : code;
    }
    for (std::uint32_t slot = HomeSlot(StringKey(prefix, byte));;
         slot = (slot + 1) & (ShrinkHashSlots - 1)) {
        int code = e.hashCode[slot];
        if (code == 0) return -1 - static_cast<int>(slot);
        if (e.prefix[code] == prefix && e.suffix[code] == byte) return code;
    }
}

// The code of the string (prefix code, byte), or NoCode when the table does not hold it.
int FindString(const ShrinkEncoder& e, int prefix, std::uint8_t byte) {
    int found = SearchString(e, prefix, byte);
    return found < 0 ? NoCode : found;
}

// Records the defined code for the search of its string.
void IndexString(ShrinkEncoder& e, int code) {
    if (e.prefix[code] < ShrinkLiteralCount) {
        e.literalChild[StringKey(e.prefix[code], e.suffix[code])] =
            static_cast<std::uint16_t>(code);
        return;
    }
    std::uint32_t slot = HomeSlotOf(e, code);
    while (e.hashCode[slot] != 0) slot = (slot + 1) & (ShrinkHashSlots - 1);
    e.hashCode[slot] = static_cast<std::uint16_t>(code);
    e.slotOf[code] = static_cast<std::uint16_t>(slot);
}

// Takes a defined code out of the search, while its prefix and suffix still stand. Linear
// probing needs no marks for this: the entries behind the emptied slot, up to the next empty
// one, that the emptied slot lies on the way to from their home slot move back into it, one
// after another, so every entry stays reachable from its home without crossing an empty slot.
void UnindexString(ShrinkEncoder& e, int code) {
    if (e.prefix[code] < ShrinkLiteralCount) {
        e.literalChild[StringKey(e.prefix[code], e.suffix[code])] = 0;
        return;
    }
    constexpr std::uint32_t Mask = ShrinkHashSlots - 1;
    std::uint32_t slot = e.slotOf[code];
    for (std::uint32_t next = (slot + 1) & Mask; e.hashCode[next] != 0; next = (next + 1) & Mask) {
        int moved = e.hashCode[next];
        std::uint32_t home = HomeSlotOf(e, moved);
        if (((next - home) & Mask) >= ((next - slot) & Mask)) {
            e.hashCode[slot] = static_cast<std::uint16_t>(moved);
            e.slotOf[moved] = static_cast<std::uint16_t>(slot);
            slot = next;
        }
    }
    e.hashCode[slot] = 0;
}

// Moves the bytes gathered in `pending` to the end of `output`.
void FlushPending(ShrinkEncoder& e) {
    e.output.insert(e.output.end(), e.pending, e.pending + e.pendingCount);
    e.bytesOut += static_cast<unsigned>(e.pendingCount);
    e.pendingCount = 0;
}

// Appends `width` bits of `value`, least significant first; whole bytes go out four at a time,
// gathered in `pending` so that `output` grows by many at once. The four low bytes are stored
// whether or not they are whole yet, and only counted when they are: no branch to mispredict.
// The state is worked on in locals, since stores through a byte pointer could alias it.
void PutBits(ShrinkEncoder& e, unsigned value, int width) {
    std::uint64_t buffer = e.bitBuffer | static_cast<std::uint64_t>(value) << e.bitCount;
    int count = e.bitCount + width;
    int pendingCount = e.pendingCount;
    std::uint8_t* at = e.pending + pendingCount;
    at[0] = static_cast<std::uint8_t>(buffer);
    at[1] = static_cast<std::uint8_t>(buffer >> 8);
    at[2] = static_cast<std::uint8_t>(buffer >> 16);
    at[3] = static_cast<std::uint8_t>(buffer >> 24);
    int whole = count >= 32 ? 1 : 0;
    e.bitBuffer = buffer >> (32 * whole);
    e.bitCount = count - 32 * whole;
    e.pendingCount = pendingCount + 4 * whole;
    if (e.pendingCount == ShrinkPendingBytes) FlushPending(e);
}

// Writes as many widenings as a code needs to fit (at most four in a member, so kept apart from
// the path every code takes).
[[gnu::noinline]] void WidenFor(ShrinkEncoder& e, int code) {
    while (code >= (1 << e.codeSize)) {
        assert(e.codeSize < ShrinkMaxBits);
        PutBits(e, ShrinkEscape, e.codeSize);
        PutBits(e, ShrinkWiden, e.codeSize);
        ++e.codeSize;
        ++e.widenings;
    }
}

// Writes a string's code, with as many widenings in front as it needs to fit.
void PutCode(ShrinkEncoder& e, int code) {
    if (code >= (1 << e.codeSize)) [[unlikely]]
        WidenFor(e, code);
    PutBits(e, static_cast<unsigned>(code), e.codeSize);
}

// True when a partial clear leaves the code defined: a literal, or a code with children.
bool ClearKeeps(const ShrinkEncoder& e, int code) {
    return code < ShrinkLiteralCount || e.children[code] > 0;
}

// Writes 256, 2 and frees, as the decoder does, every code 257..8191 that has no children at
// this moment; the freed codes become the free list in ascending order, lowest handed out
// first. A code whose last child goes keeps its own definition until the next clear. The
// search loses the freed strings and keeps the rest where they are.
void PartialClear(ShrinkEncoder& e) {
    assert(ClearKeeps(e, e.previous));
    PutBits(e, ShrinkEscape, e.codeSize);
    PutBits(e, ShrinkPartialClear, e.codeSize);
    ++e.clears;

    // The leaves are found before any child count drops, so a clear frees one layer only.
    std::uint16_t leaves[ShrinkTableSize];
    int freed = 0;
    for (int code = ShrinkFirstFreeCode; code < ShrinkTableSize; ++code) {
        leaves[freed] = static_cast<std::uint16_t>(code);
        freed += e.children[code] == 0 ? 1 : 0;
    }
    e.freeIndex = static_cast<std::uint16_t>(ShrinkTableSize - freed);
    std::memcpy(e.freeList + e.freeIndex, leaves,
                sizeof leaves[0] * static_cast<std::size_t>(freed));
    for (int i = 0; i < freed; ++i) {
        int code = leaves[i];
        if (e.prefix[code] == NoCode) continue;
        UnindexString(e, code);
        --e.children[e.prefix[code]];
        e.prefix[code] = NoCode;
        e.suffix[code] = 0;
    }
}

// True when the next string would take the last free code: a clear comes first, so the table
// never fills.
bool ClearDue(const ShrinkEncoder& e) {
    return e.freeIndex >= ShrinkTableSize - 1;
}

// Defines (prefix code, byte) on the lowest free code in the model, not yet in the search, and
// gives that code.
int DefineString(ShrinkEncoder& e, int prefix, std::uint8_t byte) {
    assert(e.freeIndex < ShrinkTableSize - 1);  // a clear always comes first
    int code = e.freeList[e.freeIndex++];
    e.prefix[code] = static_cast<std::int16_t>(prefix);
    e.suffix[code] = byte;
    ++e.children[prefix];
    return code;
}

// Defines (prefix code, byte) on the lowest free code, as the decoder's lagging step does.
void AddString(ShrinkEncoder& e, int prefix, std::uint8_t byte) {
    IndexString(e, DefineString(e, prefix, byte));
}

// Begins the next string with its first byte: what the decoder does on reading its code.
void StartString(ShrinkEncoder& e, std::uint8_t byte) {
    if (e.previous != NoCode) {
        if (ClearDue(e)) PartialClear(e);
        AddString(e, e.previous, byte);
    }
    e.current = byte;
}

// Ends the string being matched by writing its code.
void EndString(ShrinkEncoder& e, int code) {
    PutCode(e, code);
    e.previous = code;
}

// Takes one byte: extends the match, or ends it and starts the next string with the byte.
void FeedByte(ShrinkEncoder& e, std::uint8_t byte) {
    for (;;) {
        if (e.current == NoCode) {
            StartString(e, byte);
            return;
        }
        int next = FindString(e, e.current, byte);
        if (next != NoCode) {
            e.current = next;
            return;
        }
        if (ClearDue(e) && !ClearKeeps(e, e.current)) {
            // The next string needs a clear, and the clear would free this leaf. Its prefix has
            // a child (this very code), so ending the string one byte early is safe; the last
            // byte then starts the next string and this byte is taken again.
            int code = e.current;
            int head = e.prefix[code];
            std::uint8_t last = e.suffix[code];
            EndString(e, head);
            StartString(e, last);
            continue;
        }
        EndString(e, e.current);
        StartString(e, byte);
        return;
    }
}

// Ends the match that `byte` does not extend, and takes the byte; `missed` is what the search
// for (match, byte) gave.
void EndMatch(ShrinkEncoder& e, std::uint8_t byte, int missed) {
    if (ClearDue(e)) {
        if (ClearKeeps(e, e.current)) {
            EndString(e, e.current);
            StartString(e, byte);
        } else {
            FeedByte(e, byte);  // the rare early end before a clear
        }
        return;
    }
    // With no clear in between, the next string is the very one just missed, and it goes where
    // that search stopped.
    int prefix = e.current;
    EndString(e, prefix);
    int code = DefineString(e, prefix, byte);
    if (prefix < ShrinkLiteralCount) {
        e.literalChild[StringKey(prefix, byte)] = static_cast<std::uint16_t>(code);
    } else {
        e.hashCode[-1 - missed] = static_cast<std::uint16_t>(code);
        e.slotOf[code] = static_cast<std::uint16_t>(-1 - missed);
    }
    e.current = byte;
}

}  // namespace

void ShrinkStart(ShrinkEncoder& e) {
    // The search of the last member holds exactly the codes it defined: emptying their entries
    // costs less than clearing both tables, which only a new encoder needs.
    if (e.searchInUse) {
        for (int code = ShrinkFirstFreeCode; code < ShrinkTableSize; ++code) {
            if (e.prefix[code] == NoCode) continue;
            if (e.prefix[code] < ShrinkLiteralCount) {
                e.literalChild[StringKey(e.prefix[code], e.suffix[code])] = 0;
            } else {
                e.hashCode[e.slotOf[code]] = 0;
            }
        }
    } else {
        std::memset(e.hashCode, 0, sizeof e.hashCode);
        std::memset(e.literalChild, 0, sizeof e.literalChild);
        e.searchInUse = true;
    }
    for (int code = 0; code < ShrinkTableSize; ++code) {
        e.prefix[code] = NoCode;
        e.suffix[code] = code < ShrinkLiteralCount ? static_cast<std::uint8_t>(code) : 0;
        e.children[code] = 0;
        e.freeList[code] = static_cast<std::uint16_t>(code);
    }
    e.freeIndex = ShrinkFirstFreeCode;
    e.codeSize = ShrinkMinBits;
    e.previous = NoCode;
    e.current = NoCode;
    e.bitBuffer = 0;
    e.bitCount = 0;
    e.pendingCount = 0;
    e.output.clear();
    e.bytesIn = 0;
    e.bytesOut = 0;
    e.clears = 0;
    e.widenings = 0;
}

void ShrinkFeed(ShrinkEncoder& e, const std::uint8_t* data, std::size_t size) {
    std::size_t i = 0;
    if (size > 0 && e.current == NoCode) FeedByte(e, data[i++]);
    // The match is extended in a register; only its end goes through the model's bookkeeping.
    int current = e.current;
    for (; i < size; ++i) {
        int next = SearchString(e, current, data[i]);
        if (next >= 0) {
            current = next;
            continue;
        }
        e.current = current;
        EndMatch(e, data[i], next);
        current = e.current;
    }
    e.current = current;
    e.bytesIn += size;
    FlushPending(e);
}

void ShrinkFinish(ShrinkEncoder& e) {
    if (e.current != NoCode) {
        EndString(e, e.current);
        e.current = NoCode;
    }
    FlushPending(e);
    // The bits still held, the last byte filled out with zeros.
    while (e.bitCount > 0) {
        e.output.push_back(static_cast<std::uint8_t>(e.bitBuffer));
        ++e.bytesOut;
        e.bitBuffer >>= 8;
        e.bitCount = e.bitCount > 8 ? e.bitCount - 8 : 0;
    }
    e.bitBuffer = 0;
}

std::vector<std::uint8_t> ShrinkBuffer(const std::uint8_t* data, std::size_t size) {
    auto encoder = std::make_unique<ShrinkEncoder>();
    ShrinkStart(*encoder);
    ShrinkFeed(*encoder, data, size);
    ShrinkFinish(*encoder);
    return std::move(encoder->output);
}

bool ShrinkSearchMatchesModel(const ShrinkEncoder& e) {
    constexpr std::uint32_t Mask = ShrinkHashSlots - 1;
    int held = 0;
    for (std::uint32_t slot = 0; slot < ShrinkHashSlots; ++slot) {
        int code = e.hashCode[slot];
        if (code == 0) continue;
        if (code < ShrinkFirstFreeCode || code >= ShrinkTableSize ||
            e.prefix[code] < ShrinkLiteralCount) {
            return false;
        }
        if (e.slotOf[code] != slot) return false;
        ++held;
        for (std::uint32_t at = HomeSlotOf(e, code); at != slot; at = (at + 1) & Mask) {
            if (e.hashCode[at] == 0) return false;
        }
    }
    for (std::uint32_t key = 0; key < ShrinkLiteralCount * 256; ++key) {
        int code = e.literalChild[key];
        if (code == 0) continue;
        if (code < ShrinkFirstFreeCode || code >= ShrinkTableSize || e.prefix[code] == NoCode ||
            StringKey(e.prefix[code], e.suffix[code]) != key) {
            return false;
        }
        ++held;
    }
    int defined = 0;
    for (int code = ShrinkFirstFreeCode; code < ShrinkTableSize; ++code) {
        if (e.prefix[code] == NoCode) continue;
        ++defined;
        if (FindString(e, e.prefix[code], e.suffix[code]) != code) return false;
    }
    return held == defined;
}
