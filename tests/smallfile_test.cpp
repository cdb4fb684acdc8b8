// The small-file reader: what it reads under a limit, what it refuses, and that its buffer is
// sized by the file and never by the limit (the zone reader asks for 4 MiB and most zone files
// are a few KiB).
#include "platform/smallfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/hostfile.h"

namespace {

constexpr std::size_t LargeLimit = 4u << 20;

// Bytes 0, 1, 2, ... of `count` bytes, so that a cut or a shift shows.
std::string Counting(std::size_t count) {
    std::string bytes(count, '\0');
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(i * 7 + i / 256);
    return bytes;
}

// A file of each length read under each limit gives its first min(length, limit) bytes.
TEST(SmallFile, ReadsTheFileUpToTheLimit) {
    struct Case {
        std::size_t length;
        std::size_t limit;
    };
    const Case cases[] = {
        {0, 16}, {1, 16}, {15, 16}, {16, 16}, {17, 16}, {5000, 4096}, {70000, LargeLimit},
    };
    TempDir temp;
    for (const Case& c : cases) {
        SCOPED_TRACE("length " + std::to_string(c.length) + ", limit " + std::to_string(c.limit));
        const std::string content = Counting(c.length);
        WriteHostFile(temp / "file", content);
        std::string bytes = "left over";
        ASSERT_TRUE(ReadSmallFile(temp / "file", c.limit, bytes));
        EXPECT_EQ(bytes, content.substr(0, c.limit));
    }
}

// A buffer sized by the limit would hold megabytes for a file of a few hundred bytes.
TEST(SmallFile, TheBufferIsSizedByTheFileNotByTheLimit) {
    TempDir temp;
    const std::string content = Counting(300);
    WriteHostFile(temp / "zone", content);
    std::string bytes;
    ASSERT_TRUE(ReadSmallFile(temp / "zone", LargeLimit, bytes));
    EXPECT_EQ(bytes, content);
    EXPECT_LT(bytes.capacity(), 4096u);
}

// A regular file whose length fstat does not give (the kernel's own files report 0) is read on
// past that length to its end, still under the limit.
TEST(SmallFile, AFileLongerThanItsStatedLengthIsReadToItsEnd) {
    std::ifstream in("/proc/self/maps", std::ios::binary);
    if (!in) GTEST_SKIP() << "no /proc/self/maps here";
    struct stat st {};
    ASSERT_EQ(stat("/proc/self/maps", &st), 0);
    ASSERT_EQ(st.st_size, 0);
    std::string bytes;
    ASSERT_TRUE(ReadSmallFile("/proc/self/maps", LargeLimit, bytes));
    // The map changes as the process allocates, but its first line (the program's own text)
    // stays, and it is longer than the probe's 512 bytes.
    const std::string expected{std::istreambuf_iterator<char>(in), {}};
    EXPECT_GT(bytes.size(), 512u);
    EXPECT_EQ(bytes.substr(0, bytes.find('\n')), expected.substr(0, expected.find('\n')));
    std::string cut;
    ASSERT_TRUE(ReadSmallFile("/proc/self/maps", 700, cut));
    EXPECT_EQ(cut.size(), 700u);
}

// Only a regular file that can be opened is read; anything else leaves the bytes empty.
TEST(SmallFile, RefusesWhatIsNotARegularFile) {
    TempDir temp;
    ASSERT_EQ(mkdir((temp / "dir").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((temp / "fifo").c_str(), 0644), 0);
    for (const std::string name : {"missing", "dir", "fifo"}) {
        SCOPED_TRACE(name);
        std::string bytes = "left over";
        EXPECT_FALSE(ReadSmallFile(temp / name, LargeLimit, bytes));
        EXPECT_TRUE(bytes.empty());
    }
}

}  // namespace
