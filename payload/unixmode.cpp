// The ASi Unix extra field: building it for the packer, finding it for the installer and the
// listings, and showing a mode as `ls -l` does. The field's CRC-32 is the ordinary one (all
// ones in, complemented out) over the data behind the CRC.
#include "payload/unixmode.h"

#include "decode/outputbytes.h"
#include "platform/littleendian.h"

namespace {

// The bytes of a field from `at` on.
const std::uint8_t* BytesAt(std::string_view bytes, std::size_t at) {
    return reinterpret_cast<const std::uint8_t*>(bytes.data()) + at;
}

void Put16(std::string& bytes, std::uint32_t value) {
    bytes += static_cast<char>(value & 0xFF);
    bytes += static_cast<char>((value >> 8) & 0xFF);
}

void Put32(std::string& bytes, std::uint32_t value) {
    Put16(bytes, value & 0xFFFF);
    Put16(bytes, value >> 16);
}

// The CRC-32 of a run of bytes.
std::uint32_t FieldCrc(std::string_view bytes) {
    return ~CrcOverRun(0xFFFFFFFFu, reinterpret_cast<const std::uint8_t*>(bytes.data()),
                       bytes.size());
}

}  // namespace

std::string AsiUnixField(std::uint16_t mode) {
    std::string rest;
    Put16(rest, mode);
    Put32(rest, 0);  // no size of a link, no device
    Put16(rest, 0);  // uid
    Put16(rest, 0);  // gid
    std::string field;
    Put16(field, AsiUnixId);
    Put16(field, static_cast<std::uint32_t>(rest.size() + 4));
    Put32(field, FieldCrc(rest));
    return field + rest;
}

bool FindUnixMode(std::string_view extra, std::uint16_t& mode) {
    std::size_t at = 0;
    while (extra.size() - at >= 4) {
        std::uint16_t id = ReadLe16(BytesAt(extra, at));
        std::size_t length = ReadLe16(BytesAt(extra, at + 2));
        if (length > extra.size() - at - 4) return false;  // runs past the extra field
        if (id == AsiUnixId) {
            std::string_view data = extra.substr(at + 4, length);
            if (data.size() < AsiUnixDataSize ||
                ReadLe32(BytesAt(data, 0)) != FieldCrc(data.substr(4))) {
                return false;
            }
            mode = ReadLe16(BytesAt(data, 4));
            return true;
        }
        at += 4 + length;
    }
    return false;
}

std::string ModeText(std::uint16_t mode) {
    // The file type's letter, "?" for a type `ls` has no letter for.
    constexpr struct {
        std::uint16_t type;
        char letter;
    } Types[] = {{0x8000, '-'}, {0x4000, 'd'}, {0xA000, 'l'}, {0x2000, 'c'},
                 {0x6000, 'b'}, {0x1000, 'p'}, {0xC000, 's'}};
    std::string text = "?---------";
    for (const auto& type : Types) {
        if ((mode & 0xF000) == type.type) text[0] = type.letter;
    }
    const char letters[] = "rwxrwxrwx";
    for (int i = 0; i < 9; ++i) {
        if ((mode & (0400 >> i)) != 0) text[1 + i] = letters[i];
    }
    // setuid, setgid and sticky take the place of the x of their class.
    const struct {
        std::uint16_t bit;
        std::size_t at;
        char set, unset;
    } specials[] = {{04000, 3, 's', 'S'}, {02000, 6, 's', 'S'}, {01000, 9, 't', 'T'}};
    for (const auto& special : specials) {
        if ((mode & special.bit) != 0) {
            text[special.at] = text[special.at] == 'x' ? special.set : special.unset;
        }
    }
    return text;
}
