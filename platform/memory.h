// Memory: operating-system blocks counted in 16-byte paragraphs (the I/O buffers and the
// decoder's tables), and the program's memory pool (save slots and windows), both from the
// heap. Each has a limit, unlimited by default, that tests lower to reach every "not enough
// memory" path.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::uint16_t DosInsufficientMemory = 8;  // the operating system's refusal code
constexpr std::size_t ParagraphBytes = 16;

// Asks for size div 16 + 1 paragraphs. 0 and the new block on success; the refusal code and a
// null block when the limit or the heap refuses.
std::uint16_t AllocParagraphs(void*& block, std::uint16_t size);
// Gives a block back and nulls the pointer (nothing happens for a null pointer); 0 or an
// error code.
std::uint16_t FreeParagraphs(void*& block);
// Bytes of operating-system memory that may be in use at once (SIZE_MAX: no limit), and what
// is in use now.
void SetParagraphLimit(std::size_t bytes);
std::size_t ParagraphsInUse();

// The memory pool: allocation by size (null when refused), release, and the largest block that
// an allocation could get now.
void* PoolAlloc(std::size_t size);
void PoolFree(void* block, std::size_t size);
std::size_t PoolMaxAvail();
// Bytes the pool may hand out at once (SIZE_MAX: no limit), and what is out now.
void SetPoolLimit(std::size_t bytes);
std::size_t PoolInUse();
