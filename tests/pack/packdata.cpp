// Test inputs: a small linear congruential generator drives everything, so a seed names a file.
#include "tests/pack/packdata.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/fresh.h"

namespace {

// Builds repeatable test data and reads archives back without the packer's help. The builders each
// start their own generator from the seed they are given, so the same arguments yield the same
// bytes whatever was called before. Archives are walked from one local header to the next by
// adding header, name, extra and packed lengths; asking for a fixture member that is not there
// records a test failure, while ReadLocalHeaders just stops at the first thing that is no header.
struct Random {
    std::uint32_t state;
    std::uint32_t Next() {
        state = state * 1664525u + 1013904223u;
        // The lowest bits of such a generator repeat after a few steps, so eight are dropped and
        // 24 remain.
        return state >> 8;
    }
};

std::uint32_t Le32(const std::string& s, std::size_t at) {
    // char may be signed: without the casts a byte such as 0xFF would become -1 and flood the
    // higher bits. The top byte is widened before its shift to stay out of int's sign bit.
    return static_cast<std::uint8_t>(s[at]) | static_cast<std::uint8_t>(s[at + 1]) << 8 |
           static_cast<std::uint8_t>(s[at + 2]) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + 3])) << 24;
}

std::uint16_t Le16(const std::string& s, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(s[at]) |
                                      static_cast<std::uint8_t>(s[at + 1]) << 8);
}

// The data of the fixture's member `index` (0 stored, 1 shrunk), and its header's sizes.
Bytes FixtureMember(int index, std::uint32_t& packedSize) {
    std::string archive = ReadHostFile(TestDataDir() + "/historic-shrunk.qv");
    std::size_t at = 0;
    for (int i = 0;; ++i) {
        // The size test comes first, as compare throws when `at` is past the end.
        if (archive.size() < at + 30 || archive.compare(at, 4, "QV\x03\x04") != 0) {
            ADD_FAILURE() << "the fixture archive has no member " << index;
            return {};
        }
        packedSize = Le32(archive, at + 18);
        std::size_t data = at + 30 + Le16(archive, at + 26) + Le16(archive, at + 28);
        if (i == index)
            return Bytes(archive.begin() + static_cast<long>(data),
                         archive.begin() + static_cast<long>(data + packedSize));
        at = data + packedSize;
    }
}

}  // namespace

Bytes WordText(std::size_t size, unsigned vocabulary, std::uint32_t seed) {
    Random r{seed};
    std::vector<std::string> words;
    for (unsigned i = 0; i < vocabulary; ++i) {
        std::string w;
        int length = 2 + static_cast<int>(r.Next() % 9);
        for (int k = 0; k < length; ++k) w += static_cast<char>('a' + r.Next() % 26);
        words.push_back(w);
    }
    Bytes out;
    out.reserve(size);
    int column = 0;
    while (out.size() < size) {
        // Zipf-like: low-numbered words come far more often.
        unsigned pick = r.Next() % vocabulary;
        // Scaling by a second draw pulls the pick down and keeps it in range: with 300 words,
        // draws of 200 and 150 give 200 * 150 / 300 = 100.
        pick = pick * (r.Next() % vocabulary) / vocabulary;
        for (char c : words[pick]) out.push_back(static_cast<std::uint8_t>(c));
        column += static_cast<int>(words[pick].size()) + 1;
        if (column > 70) {
            out.push_back('\r');
            out.push_back('\n');
            column = 0;
        } else {
            out.push_back(' ');
        }
    }
    // The last word or line end may overshoot; cutting gives the exact size.
    out.resize(size);
    return out;
}

Bytes NoiseBytes(std::size_t size, std::uint32_t seed) {
    Random r{seed};
    Bytes out(size);
    for (auto& b : out) b = static_cast<std::uint8_t>(r.Next());
    return out;
}

Bytes RecordBytes(std::size_t size, std::uint32_t seed) {
    Random r{seed};
    Bytes out;
    out.reserve(size);
    while (out.size() < size) {
        std::uint32_t kind = r.Next() % 16;
        out.push_back(static_cast<std::uint8_t>(0xB8 + kind % 4));
        out.push_back(static_cast<std::uint8_t>(r.Next() % 8));
        out.push_back(0);
        // The extra draw happens only for kinds 8 to 15, so the bytes that follow depend on which
        // branch ran.
        out.push_back(static_cast<std::uint8_t>(kind < 8 ? 0xCD : r.Next()));
        if (kind == 3) {
            for (int i = 0; i < 12; ++i) out.push_back(0);
        }
    }
    out.resize(size);
    return out;
}

Bytes HistoricText() {
    std::uint32_t size = 0;
    return FixtureMember(0, size);
}

std::uint32_t HistoricShrunkSize() {
    std::uint32_t size = 0;
    FixtureMember(1, size);
    return size;
}

Bytes ToBytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}
std::string ToString(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

std::vector<ReadBackMember> ReadLocalHeaders(const std::string& archive) {
    std::vector<ReadBackMember> members;
    std::size_t at = 0;
    // Only the 3 and the 4 are tested, so the two letters before them do not matter. A different
    // mark or fewer than 30 bytes left ends the walk without an error.
    while (archive.size() >= at + 30 && archive[at + 2] == 3 && archive[at + 3] == 4) {
        ReadBackMember m;
        m.versionNeeded = Le16(archive, at + 4);
        m.flags = Le16(archive, at + 6);
        m.method = Le16(archive, at + 8);
        m.time = Le16(archive, at + 10);
        m.date = Le16(archive, at + 12);
        m.crc = Le32(archive, at + 14);
        m.packedSize = Le32(archive, at + 18);
        m.size = Le32(archive, at + 22);
        std::size_t nameLength = Le16(archive, at + 26);
        m.name = archive.substr(at + 30, nameLength);
        m.extra = archive.substr(at + 30 + nameLength, Le16(archive, at + 28));
        m.headerAt = at;
        m.dataAt = at + 30 + nameLength + m.extra.size();
        members.push_back(m);
        at = m.dataAt + m.packedSize;
    }
    return members;
}
