// The product record target: the input is a record's room (the bytes behind the marker, of any
// length), read as the installer reads its own. Whatever the bytes, the parser must not read
// outside them, and:
//   - a sound record holds a sound product, which the writer writes back to the same header and
//     body (the zeros behind the body are not the parser's business);
//   - an empty record is one whose length is 0;
//   - the product the installer then chooses is sound: the record's, or TAVO's in its place.
// Each input runs twice: as it is, and with its CRC-32 made to match its body, so that the
// mutations reach the walk over the texts, which a wrong CRC-32 would otherwise keep them from.
#include <algorithm>
#include <vector>

#include "decode/crc32.h"
#include "fuzz/harness.h"
#include "fuzz/targets.h"
#include "installer/product.h"
#include "payload/productrecord.h"

namespace {

constexpr std::size_t MaxRoomInput = 2 * ProductRecordRoom;

// Parses one room and checks the properties.
void CheckRoom(const std::vector<std::uint8_t>& room) {
    ProductData product{};
    ProductRecordState state = ParseProductRecord(room.data(), room.size(), product);
    if (state == ProductRecordState::Sound) {
        FuzzCheck(ProductIsSound(product), "a sound record holds a product that is not sound");
        std::vector<std::uint8_t> written = EncodeProductRecord(product);
        std::size_t used = ProductRecordHeaderSize + (room[0] | room[1] << 8);
        FuzzCheck(
            written.size() == ProductRecordRoom && used <= room.size() &&
                std::equal(room.begin(), room.begin() + static_cast<long>(used), written.begin()),
            "the writer does not write a sound record back as it was read");
    }
    if (state == ProductRecordState::Empty) {
        FuzzCheck(room.size() >= 2 && room[0] == 0 && room[1] == 0,
                  "a record with a length is taken for no record");
    }
    ChooseProduct(room.data(), room.size());
    FuzzCheck(ProductIsSound(CurrentProduct()), "the installer chose a product that is not sound");
}

}  // namespace

int FuzzProductRecord(const std::uint8_t* data, std::size_t size) {
    if (size > MaxRoomInput) return -1;
    // Copies of exactly the input's size, so that a read past its end is a sanitizer report.
    std::vector<std::uint8_t> room(data, data + size);
    CheckRoom(room);
    if (size >= ProductRecordHeaderSize) {
        std::size_t length =
            std::min<std::size_t>(room[0] | room[1] << 8, size - ProductRecordHeaderSize);
        std::uint32_t crc = ~CrcOverRun(0xFFFFFFFFu, room.data() + ProductRecordHeaderSize, length);
        for (int i = 0; i < 4; ++i) room[2 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
        CheckRoom(room);
    }
    return 0;
}
