// The archive builder: little-endian fields appended to a byte string.
#include "tests/support/archivebuild.h"

namespace {

// Only the low 16 bits go out, low byte first, and higher bits are dropped: 0x1234 becomes 34 12.
void Put16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

// The low half goes first, so 0x12345678 becomes 78 56 34 12.
void Put32(std::string& out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// The result refers into `m` and is valid only as long as `m` lives and stays unchanged.
const std::string& Expanded(const TestMember& m) {
    return m.expanded ? *m.expanded : m.data;
}

// The CRC covers the expanded bytes, not the packed ones. An explicit value wins even when it is
// 0, because the optional is tested for presence.
std::uint32_t CrcOf(const TestMember& m) {
    return m.crc ? *m.crc : ReferenceCrc32(Expanded(m));
}

std::uint32_t CompressedOf(const TestMember& m) {
    return m.compressedSize ? *m.compressedSize : static_cast<std::uint32_t>(m.data.size());
}

std::uint32_t UncompressedOf(const TestMember& m) {
    return m.uncompressedSize ? *m.uncompressedSize
                              : static_cast<std::uint32_t>(Expanded(m).size());
}

// Changes only the length field. The name itself is still written whole, so a false length moves
// the place where a reader looks for the extra field and the data.
std::uint16_t NameLengthOf(const TestMember& m) {
    return m.nameLength ? *m.nameLength : static_cast<std::uint16_t>(m.name.size());
}

std::uint16_t ExtraLengthOf(const TestMember& m) {
    return m.extraLength ? *m.extraLength : static_cast<std::uint16_t>(m.extra.size());
}

// The fields a local header and a central directory header share, from the version needed
// to the uncompressed size.
void PutCommonFields(std::string& out, const TestMember& m) {
    Put16(out, m.versionNeeded);
    Put16(out, m.flags);
    Put16(out, m.method);
    Put16(out, m.fileTime);
    Put16(out, m.fileDate);
    Put32(out, CrcOf(m));
    Put32(out, CompressedOf(m));
    Put32(out, UncompressedOf(m));
}

}  // namespace

// CRC, sizes and lengths stay unset and are worked out when a record is built, so a test may still
// change `data` or `name` afterwards and get matching fields.
TestMember StoredMember(const std::string& name, const std::string& data) {
    TestMember member;
    member.name = name;
    member.data = data;
    return member;
}

// `codes` becomes the member data and so gives the compressed size, while `expanded` serves only
// the CRC and the uncompressed size. Nothing here checks that the codes really expand to it.
TestMember ShrunkMember(const std::string& name, const std::string& codes,
                        const std::string& expanded) {
    TestMember member = StoredMember(name, codes);
    member.method = 1;
    member.expanded = expanded;
    return member;
}

// The register starts as all ones and is inverted at the end, so empty input gives 0 and
// "123456789" gives 0xCBF43926.
std::uint32_t ReferenceCrc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    // The unsigned type matters: a signed byte from 0x80 up would be sign-extended and flip the
    // upper 24 bits of the register too.
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1u) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

std::string LocalRecord(const TestMember& m) {
    std::string out = m.signature;
    PutCommonFields(out, m);
    Put16(out, NameLengthOf(m));
    Put16(out, ExtraLengthOf(m));
    return out + m.name + m.extra + m.data;
}

// CRC and size overrides appear here as well as in the local header, but the name and extra
// lengths are the real ones. Setting `nameLength`, `extraLength` or `signature` therefore damages
// the local record alone.
std::string CentralRecord(const TestMember& m, std::uint32_t localOffset) {
    std::string out("QV\x01\x02", 4);
    Put16(out, 11);  // made by version 1.1 on DOS
    PutCommonFields(out, m);
    Put16(out, static_cast<std::uint32_t>(m.name.size()));
    Put16(out, static_cast<std::uint32_t>(m.extra.size()));
    Put16(out, 0);     // comment length
    Put16(out, 0);     // disk number
    Put16(out, 0);     // internal attributes
    Put32(out, 0x20);  // external attributes: the archive bit
    Put32(out, localOffset);
    return out + m.name + m.extra;
}

std::string EndRecord(std::uint16_t count, std::uint32_t size, std::uint32_t offset) {
    std::string out("QV\x05\x06", 4);
    Put16(out, 0);  // this disk
    Put16(out, 0);  // the disk with the central directory
    // The count is written twice, for this disk and for the whole archive; they agree because
    // there is a single disk.
    Put16(out, count);
    Put16(out, count);
    Put32(out, size);
    Put32(out, offset);
    Put16(out, 0);  // comment length
    return out;
}

std::string LocalRecords(const std::vector<TestMember>& members) {
    std::string out;
    for (const TestMember& m : members) out += LocalRecord(m);
    return out;
}

std::string BuildArchive(const std::vector<TestMember>& members) {
    std::string locals;
    std::string central;
    for (const TestMember& m : members) {
        // The offset must be taken before the local record is appended, while `locals` still ends
        // where that record will begin. With a 30-byte header, a first member named "A" holding 3
        // bytes takes 34 bytes, so the second member's offset is 34.
        central += CentralRecord(m, static_cast<std::uint32_t>(locals.size()));
        locals += LocalRecord(m);
    }
    // The central directory starts where the local records end, hence `locals.size()` as its
    // offset. An empty list gives just the 22-byte end record.
    return locals + central +
           EndRecord(static_cast<std::uint16_t>(members.size()),
                     static_cast<std::uint32_t>(central.size()),
                     static_cast<std::uint32_t>(locals.size()));
}
