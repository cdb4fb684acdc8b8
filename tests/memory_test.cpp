// Memory blocks in paragraphs and the memory pool: the sizes taken, the refusal at the limit
// with its code and a null block, releasing, and the pool's largest free block.
#include "platform/memory.h"

#include <cstdint>
#include <cstring>

#include "tests/support/fresh.h"

FRESH_TEST(Paragraphs, ARequestTakesSizeDiv16PlusOneParagraphs) {
    struct Case {
        std::uint16_t size;
        std::size_t bytes;  // paragraphs * 16
    };
    const Case cases[] = {
        {0, 16}, {1, 16}, {15, 16}, {16, 32}, {17, 32}, {16384, 16400}, {65535, 65536},
    };
    for (const Case& c : cases) {
        void* block = nullptr;
        ASSERT_EQ(AllocParagraphs(block, c.size), 0) << c.size;
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(ParagraphsInUse(), c.bytes) << c.size;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u) << c.size;
        std::memset(block, 0xA5, c.bytes);  // the whole block is ours (the sanitizer checks)
        EXPECT_EQ(FreeParagraphs(block), 0);
        EXPECT_EQ(block, nullptr);
        EXPECT_EQ(ParagraphsInUse(), 0u);
    }
}

FRESH_TEST(Paragraphs, TheLimitRefusesWithTheCodeAndANullBlock) {
    // Room for one I/O buffer but not for two.
    SetParagraphLimit(2 * 16400 - 1);
    void* out = nullptr;
    void* in = &out;  // a stale pointer must come back null
    ASSERT_EQ(AllocParagraphs(out, 16384), 0);
    EXPECT_EQ(AllocParagraphs(in, 16384), DosInsufficientMemory);
    EXPECT_EQ(in, nullptr);
    EXPECT_EQ(ParagraphsInUse(), 16400u);

    // Freeing makes the room again.
    FreeParagraphs(out);
    EXPECT_EQ(AllocParagraphs(in, 16384), 0);
    EXPECT_NE(in, nullptr);
    FreeParagraphs(in);

    SetParagraphLimit(0);
    EXPECT_EQ(AllocParagraphs(in, 0), DosInsufficientMemory);
    EXPECT_EQ(in, nullptr);
}

FRESH_TEST(Paragraphs, FreeingANullBlockDoesNothing) {
    void* kept = nullptr;
    ASSERT_EQ(AllocParagraphs(kept, 100), 0);
    void* none = nullptr;
    EXPECT_EQ(FreeParagraphs(none), 0);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(ParagraphsInUse(), 112u);
    FreeParagraphs(kept);
}

FRESH_TEST(Pool, MaxAvailFollowsTheLimitAndWhatIsOut) {
    EXPECT_EQ(PoolMaxAvail(), SIZE_MAX);  // no limit until a test sets one
    SetPoolLimit(1000);
    EXPECT_EQ(PoolMaxAvail(), 1000u);
    void* first = PoolAlloc(600);
    ASSERT_NE(first, nullptr);
    std::memset(first, 0, 600);
    EXPECT_EQ(PoolMaxAvail(), 400u);
    EXPECT_EQ(PoolAlloc(401), nullptr);
    EXPECT_EQ(PoolInUse(), 600u);
    void* second = PoolAlloc(400);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(PoolMaxAvail(), 0u);
    PoolFree(first, 600);
    EXPECT_EQ(PoolMaxAvail(), 600u);
    PoolFree(second, 400);
    EXPECT_EQ(PoolInUse(), 0u);

    // A limit lowered below what is out leaves nothing free.
    void* third = PoolAlloc(500);
    ASSERT_NE(third, nullptr);
    SetPoolLimit(100);
    EXPECT_EQ(PoolMaxAvail(), 0u);
    EXPECT_EQ(PoolAlloc(1), nullptr);
    PoolFree(third, 500);
}
