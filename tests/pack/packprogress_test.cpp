// The text of the packer's progress line: sizes in the unit that keeps them short, the rate
// over the whole work so far, the time left at that rate.
#include "pack/packprogress.h"

#include <gtest/gtest.h>

TEST(PackProgress, LineText) {
    constexpr std::uint64_t KiB = 1024;
    constexpr std::uint64_t MiB = 1024 * KiB;
    constexpr std::uint64_t GiB = 1024 * MiB;
    struct Case {
        std::uint64_t done;
        std::uint64_t total;
        double seconds;
        const char* text;
    };
    const Case cases[] = {
        {0, 1000, 0.5, "0 B of 1000 B (0%), --:-- left"},
        {0, 0, 1.0, "0 B of 0 B (100%), --:-- left"},
        {512 * KiB, MiB, 1.0, "512.0 KiB of 1.0 MiB (50%), 512.0 KiB/s, 0:01 left"},
        {100 * MiB, 400 * MiB, 10.0, "100.0 MiB of 400.0 MiB (25%), 10.0 MiB/s, 0:30 left"},
        {1023, 1024, 1.0, "1023 B of 1.0 KiB (99%), 1023 B/s, 0:00 left"},
        {GiB, 3 * GiB, 3600.0, "1.0 GiB of 3.0 GiB (33%), 291.3 KiB/s, 2:00:00 left"},
        {MiB, 100 * MiB, 59.0, "1.0 MiB of 100.0 MiB (1%), 17.4 KiB/s, 1:37:21 left"},
        // A file that grew while it was read: never more than all of it.
        {2000, 1000, 1.0, "1000 B of 1000 B (100%), 1000 B/s, 0:00 left"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PackProgressText(c.done, c.total, c.seconds), c.text);
    }
}
