// Operating-system memory blocks and the memory pool, both from the heap, each with a byte limit
// and a count of what is in use. A paragraph block remembers its size in a small header in front
// of the memory handed out, so FreeParagraphs needs only the pointer, as on DOS.
#include "platform/memory.h"

#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

struct MemoryState {
    std::size_t paragraphLimit = SIZE_MAX;
    std::size_t paragraphsInUse = 0;  // bytes
    std::size_t poolLimit = SIZE_MAX;
    std::size_t poolInUse = 0;
};

MemoryState Memory;

// In front of every paragraph block: its size in bytes, padded to keep the block aligned.
struct alignas(std::max_align_t) BlockHeader {
    std::size_t bytes;
};

}  // namespace

std::uint16_t AllocParagraphs(void*& block, std::uint16_t size) {
    std::size_t bytes = (static_cast<std::size_t>(size) / ParagraphBytes + 1) * ParagraphBytes;
    block = nullptr;
    if (Memory.paragraphsInUse >= Memory.paragraphLimit ||
        bytes > Memory.paragraphLimit - Memory.paragraphsInUse) {
        return DosInsufficientMemory;
    }
    void* raw = std::malloc(sizeof(BlockHeader) + bytes);
    if (raw == nullptr) return DosInsufficientMemory;
    auto* header = static_cast<BlockHeader*>(raw);
    header->bytes = bytes;
    Memory.paragraphsInUse += bytes;
    block = header + 1;
    return 0;
}

std::uint16_t FreeParagraphs(void*& block) {
    if (block == nullptr) return 0;
    auto* header = static_cast<BlockHeader*>(block) - 1;
    Memory.paragraphsInUse -= header->bytes;
    std::free(header);
    block = nullptr;
    return 0;
}

void SetParagraphLimit(std::size_t bytes) {
    Memory.paragraphLimit = bytes;
}
std::size_t ParagraphsInUse() {
    return Memory.paragraphsInUse;
}

void* PoolAlloc(std::size_t size) {
    if (size > PoolMaxAvail()) return nullptr;
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block != nullptr) Memory.poolInUse += size;
    return block;
}

void PoolFree(void* block, std::size_t size) {
    if (block == nullptr) return;
    std::free(block);
    Memory.poolInUse -= size;
}

std::size_t PoolMaxAvail() {
    if (Memory.poolLimit == SIZE_MAX) return SIZE_MAX;
    return Memory.poolInUse >= Memory.poolLimit ? 0 : Memory.poolLimit - Memory.poolInUse;
}

void SetPoolLimit(std::size_t bytes) {
    Memory.poolLimit = bytes;
}
std::size_t PoolInUse() {
    return Memory.poolInUse;
}
