// Reading and writing the product record's room: the header (body length and CRC-32) and the
// body of length-prefixed texts, in the one order both directions walk (RecordTexts).
#include "payload/productrecord.h"

#include <cassert>
#include <string>

#include "decode/crc32.h"
#include "platform/littleendian.h"

namespace {

// The longest product, every text at its limit, fits the room.
static_assert(ProductRecordHeaderSize + ProductRecordTextCount + MaxProductNameLength +
                  MaxProductVersionLength + MaxTitleLength + MaxNoticeLength + 1 +
                  MaxDefaultDirLength + IntroLineCount * MaxPanelLineLength + MaxPanelTitleLength +
                  PanelLineCount * MaxPanelLineLength <=
              ProductRecordRoom);

// One text of the body: its kind and where it lives in the product.
struct RecordText {
    ProductText kind;   // which limits apply
    std::string* text;  // the product's field
};

// The product's texts in body order. The drive is carried as a text of one letter, `drive`.
std::vector<RecordText> RecordTexts(ProductData& product, std::string& drive) {
    std::vector<RecordText> texts = {
        {ProductText::Name, &product.Name},   {ProductText::Version, &product.Version},
        {ProductText::Title, &product.Title}, {ProductText::Notice, &product.Notice},
        {ProductText::Drive, &drive},         {ProductText::Directory, &product.DefaultDir}};
    for (std::string& line : product.IntroLines) texts.push_back({ProductText::Intro, &line});
    texts.push_back({ProductText::PanelTitle, &product.PanelTitle});
    for (std::string& line : product.PanelLines) texts.push_back({ProductText::Panel, &line});
    assert(texts.size() == ProductRecordTextCount);
    return texts;
}

// The CRC-32 of the body, as the header holds it.
std::uint32_t BodyCrc(const std::uint8_t* body, std::size_t length) {
    return ~CrcOverRun(0xFFFFFFFFu, body, length);
}

}  // namespace

ProductRecordState ParseProductRecord(const std::uint8_t* room, std::size_t size,
                                      ProductData& product) {
    if (size < ProductRecordHeaderSize) return ProductRecordState::Damaged;
    std::size_t length = ReadLe16(room);
    std::uint32_t crc = ReadLe32(room + 2);
    if (length == 0) return ProductRecordState::Empty;
    if (length > ProductRecordRoom - ProductRecordHeaderSize ||
        length > size - ProductRecordHeaderSize) {
        return ProductRecordState::Damaged;
    }
    const std::uint8_t* body = room + ProductRecordHeaderSize;
    if (BodyCrc(body, length) != crc) return ProductRecordState::Damaged;

    ProductData read{};
    std::string drive;
    std::size_t at = 0;
    for (const RecordText& field : RecordTexts(read, drive)) {
        if (at >= length) return ProductRecordState::Damaged;
        std::size_t count = body[at++];
        if (count > length - at) return ProductRecordState::Damaged;
        field.text->assign(reinterpret_cast<const char*>(body + at), count);
        at += count;
        if (!ProductTextProblem(field.kind, *field.text).empty()) {
            return ProductRecordState::Damaged;
        }
    }
    if (at != length) return ProductRecordState::Damaged;
    read.DefaultDrive = drive[0];
    product = std::move(read);
    return ProductRecordState::Sound;
}

std::vector<std::uint8_t> EncodeProductRecord(const ProductData& product) {
    if (!ProductIsSound(product)) return {};
    ProductData copy = product;
    std::string drive(1, product.DefaultDrive);
    std::vector<std::uint8_t> room(ProductRecordHeaderSize);
    for (const RecordText& field : RecordTexts(copy, drive)) {
        room.push_back(static_cast<std::uint8_t>(field.text->size()));
        room.insert(room.end(), field.text->begin(), field.text->end());
    }
    std::size_t length = room.size() - ProductRecordHeaderSize;
    std::uint32_t crc = BodyCrc(room.data() + ProductRecordHeaderSize, length);
    StoreLe16(room.data(), static_cast<std::uint32_t>(length));
    StoreLe32(room.data() + 2, crc);
    room.resize(ProductRecordRoom, 0);
    return room;
}
