// The product record's room built by hand: a little-endian 16-bit body length, the body's
// CRC-32 in four bytes, the body of length-prefixed texts, then zeros.
#include "tests/support/productroom.h"

#include "payload/productrecord.h"
#include "tests/support/archivebuild.h"

std::vector<std::uint8_t> ProductRoomOf(const std::vector<std::string>& texts) {
    std::string body;
    for (const std::string& text : texts) body += static_cast<char>(text.size()) + text;
    std::uint32_t crc = ReferenceCrc32(body);
    std::vector<std::uint8_t> room = {static_cast<std::uint8_t>(body.size()),
                                      static_cast<std::uint8_t>(body.size() >> 8)};
    for (int i = 0; i < 4; ++i) room.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
    room.insert(room.end(), body.begin(), body.end());
    room.resize(ProductRecordRoom, 0);
    return room;
}
