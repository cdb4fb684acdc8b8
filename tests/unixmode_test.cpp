// The ASi Unix extra field: what the packer writes reads back, and every field that is short,
// damaged, runs past the extra field or fails its CRC records nothing. Also the mode as ls -l
// shows it.
#include "payload/unixmode.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A sub-field of the extra field: its ID, its length as stated, and its data.
std::string SubField(std::uint16_t id, std::uint16_t length, const std::string& data) {
    std::string field;
    field += static_cast<char>(id & 0xFF);
    field += static_cast<char>(id >> 8);
    field += static_cast<char>(length & 0xFF);
    field += static_cast<char>(length >> 8);
    return field + data;
}

}  // namespace

TEST(UnixMode, TheFieldWrittenReadsBackWithItsMode) {
    for (std::uint16_t mode : {0100755, 0100700, 0100600, 0100644, 0100444, 0104755}) {
        std::string field = AsiUnixField(mode);
        ASSERT_EQ(field.size(), 4 + AsiUnixDataSize) << mode;
        EXPECT_EQ(field.substr(0, 4), std::string("\x6E\x75\x0E\x00", 4));
        // uid, gid, size or device are all zero, and no link name follows.
        EXPECT_EQ(field.substr(10), std::string(8, '\0')) << mode;
        std::uint16_t found = 0;
        ASSERT_TRUE(FindUnixMode(field, found)) << mode;
        EXPECT_EQ(found, mode);
        // Behind other sub-fields, and with a link name of its own, it is still found.
        std::string other = SubField(0x5455, 5, std::string("\x01\x02\x03\x04\x05", 5));
        ASSERT_TRUE(FindUnixMode(other + field, found)) << mode;
        EXPECT_EQ(found, mode);
    }
}

TEST(UnixMode, AFieldThatIsMissingShortDamagedOrTooLongRecordsNothing) {
    const std::string good = AsiUnixField(0100755);
    std::string wrongCrc = good;
    wrongCrc[4] ^= 1;
    std::string changedMode = good;
    changedMode[8] ^= 4;  // the mode no longer fits the CRC
    std::string shortData = SubField(0x756E, 8, good.substr(4, 8));
    std::string pastTheEnd = good;
    pastTheEnd[2] = 40;  // the length claims more than the extra field holds
    struct Case {
        const char* what;
        std::string extra;
    };
    const Case cases[] = {
        {"no extra field", ""},
        {"another field only", SubField(0x5455, 1, "x")},
        {"a wrong CRC", wrongCrc},
        {"a changed mode", changedMode},
        {"data shorter than the field's", shortData},
        {"a length beyond the extra field", pastTheEnd},
        {"cut inside the data", good.substr(0, good.size() - 1)},
        {"cut inside the header", good.substr(0, 3)},
        {"a field before it that runs past the end", SubField(0x5455, 200, "x") + good},
    };
    for (const Case& c : cases) {
        std::uint16_t mode = 0x1234;
        EXPECT_FALSE(FindUnixMode(c.extra, mode)) << c.what;
        EXPECT_EQ(mode, 0x1234) << c.what;
    }
}

TEST(UnixMode, ModesShowAsLsShowsThem) {
    struct Case {
        std::uint16_t mode;
        const char* text;
    };
    const Case cases[] = {
        {0100755, "-rwxr-xr-x"}, {0100644, "-rw-r--r--"}, {0100000, "----------"},
        {0104755, "-rwsr-xr-x"}, {0102644, "-rw-r-Sr--"}, {0041777, "drwxrwxrwt"},
        {0101644, "-rw-r--r-T"}, {0120777, "lrwxrwxrwx"}, {0000644, "?rw-r--r--"},
    };
    for (const Case& c : cases) EXPECT_EQ(ModeText(c.mode), c.text) << c.mode;
}
