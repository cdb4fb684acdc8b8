// Writes the seed corpora of the fuzz targets from the tests' fixtures: archives made by the
// test archive builder (stored and shrunk members, the decoder's worked examples, names with
// directories, an extra field, an unknown method, deflate, LZMA and xz members, no central
// directory, no members, a member across the input block's end, permissions in sound and damaged
// ASi Unix fields), the start of each member of the historic archive in tests/data, the matching
// table's masks and names, a few edits, terminal bytes of the kinds the key decoder knows, product
// record rooms (sound, at every limit, cut, over a limit, with a wrong CRC-32, empty), terminfo
// entries (built in both number formats, with user-defined capabilities and odd counts, and the
// system's own entries of a few common terminals where this machine has them), and zone files (of
// every version, with leap seconds, damaged) and POSIX zone rules, and seal fields with archives.
// Run as `fuzz_seeds DIR`; the files land in DIR/<target>/. The corpora checked in under
// fuzz/corpus/ came from here.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "payload/productrecord.h"
#include "tests/support/archivebuild.h"
#include "tests/support/codestream.h"
#include "tests/support/methodbuild.h"
#include "tests/support/productroom.h"
#include "tests/support/terminfobuild.h"
#include "tests/support/tzifbuild.h"

namespace {

struct Seed {
    std::string name;   // file name in the target's corpus
    std::string bytes;  // the input
};

constexpr std::size_t HistoricPrefix = 3000;  // bytes of each historic member kept

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::uint32_t Little32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
}

std::uint16_t Little16(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                      (static_cast<std::uint8_t>(bytes[at + 1]) << 8));
}

// The members of the historic archive, each cut to its first bytes (the CRC no longer fits).
std::vector<TestMember> HistoricMembers(const std::string& archive) {
    std::vector<TestMember> members;
    std::size_t at = 0;
    while (at + 30 <= archive.size() && archive.compare(at, 4, "QV\x03\x04", 4) == 0) {
        std::uint16_t method = Little16(archive, at + 8);
        std::uint32_t size = Little32(archive, at + 18);
        std::uint16_t nameLength = Little16(archive, at + 26);
        std::uint16_t extraLength = Little16(archive, at + 28);
        std::size_t data = at + 30 + nameLength + extraLength;
        TestMember member =
            StoredMember(archive.substr(at + 30, nameLength),
                         archive.substr(data, std::min<std::size_t>(size, HistoricPrefix)));
        member.method = method;
        members.push_back(member);
        at = data + size;
    }
    return members;
}

// Bytes that do not repeat soon, for a member whose data runs past the input block.
std::string Varied(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t x = 12345;
    for (char& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<char>(x >> 24);
    }
    return bytes;
}

// An ASi Unix extra field (ID 756Eh) recording `mode`: its CRC-32 over the mode, a zero size,
// uid and gid, as the packer writes it.
std::string UnixModeField(std::uint16_t mode) {
    std::string rest = {static_cast<char>(mode & 0xFF), static_cast<char>(mode >> 8)};
    rest += std::string(8, '\0');
    std::uint32_t crc = ReferenceCrc32(rest);
    std::string field = {'\x6E', '\x75', '\x0E', '\x00'};
    for (int i = 0; i < 4; ++i) field += static_cast<char>(crc >> (8 * i));
    return field + rest;
}

// A stored member carrying `extra` as its extra field.
TestMember WithExtra(const std::string& name, const std::string& extra) {
    TestMember member = StoredMember(name, "a file with permissions");
    member.extra = extra;
    return member;
}

// Text for the deflate, LZMA and xz seeds: repeats near and far.
std::string MethodText() {
    std::string text;
    for (int i = 0; i < 60; ++i) text += "line " + std::to_string(i % 7) + " of the member\r\n";
    return text;
}

// A member of `method` whose data `packed` decodes to `plain`.
TestMember PackedSeed(const std::string& name, std::uint16_t method, const std::string& packed,
                      const std::string& plain) {
    TestMember m = StoredMember(name, packed);
    m.method = method;
    m.expanded = plain;
    if (method == 14) m.flags = 2;  // the data ends in its end marker
    return m;
}

std::vector<Seed> ArchiveSeeds(const std::vector<TestMember>& historic) {
    TestMember withExtra = StoredMember("EXTRA.DAT", "data behind an extra field");
    withExtra.extra = "XYZ";
    TestMember unknownMethod = StoredMember("METHOD8.DAT", "deflated, as it says");
    unknownMethod.method = 8;
    TestMember badCrc = StoredMember("BADCRC.TXT", "the CRC does not fit");
    badCrc.crc = 0x12345678;
    TestMember widened = ShrunkMember(
        "WIDE.TXT", PackCodes({{65, 9}, {256, 9}, {1, 9}, {66, 10}, {257, 10}}), "ABAB");
    std::vector<Seed> seeds = {
        {"stored", BuildArchive({StoredMember("README.TXT", "Hello from TAVO.\r\n")})},
        {"shrunk",
         BuildArchive({ShrunkMember("A.TXT", PackCodes9({65, 66, 257, 259}), "ABABABA")})},
        {"partial-clear", BuildArchive({ShrunkMember(
                              "C.TXT", PackCodes9({65, 66, 65, 256, 2, 67, 257}), "ABACAC")})},
        {"widened", BuildArchive({widened})},
        {"directories",
         BuildArchive({StoredMember("DOCS/GUIDE.TXT", "guide"),
                       ShrunkMember("BIN\\TOOL.DAT", PackCodes9({65, 66, 257}), "ABAB")})},
        {"extra-field", BuildArchive({withExtra})},
        {"method-8", BuildArchive({unknownMethod, StoredMember("AFTER.TXT", "after")})},
        {"deflated", BuildArchive({PackedSeed("A.TXT", 8, Deflated(MethodText()), MethodText()),
                                   PackedSeed("EMPTY", 8, Deflated(""), "")})},
        {"lzma", BuildArchive({PackedSeed("B.TXT", 14, LzmaData(MethodText()), MethodText())})},
        {"xz", BuildArchive({PackedSeed("C.TXT", 95, XzData(MethodText()), MethodText())})},
        {"crc-mismatch", BuildArchive({badCrc})},
        {"no-central-directory", LocalRecords({StoredMember("LAST.TXT", "last")})},
        {"no-members", std::string("QV\x01\x02", 4)},
        {"historic", BuildArchive(historic)},
        // Permissions in an ASi Unix field: sound, behind another field, with a wrong CRC, and
        // with a length beyond the extra field.
        {"unix-mode", BuildArchive({WithExtra("RUN.SH", UnixModeField(0100755)),
                                    WithExtra("KEY", std::string("UT\x01\x00\x07", 5) +
                                                         UnixModeField(0104700))})},
        {"unix-mode-damaged",
         BuildArchive({WithExtra("BADCRC", UnixModeField(0100755).replace(4, 1, "\x01")),
                       WithExtra("PASTEND", UnixModeField(0100755).replace(2, 1, "\x40")),
                       WithExtra("SHORT", UnixModeField(0100755).substr(0, 9))})},
        // Larger than the 16384-byte input block, so the block boundary falls inside a member
        // and the next header comes from the second block.
        {"across-blocks",
         BuildArchive({StoredMember("BIG.DAT", Varied(17000)),
                       ShrunkMember("NEXT.TXT", PackCodes9({65, 66, 257, 259}), "ABABABA")})},
    };
    return seeds;
}

std::vector<Seed> UnshrinkSeeds(const std::vector<TestMember>& historic) {
    std::vector<Seed> seeds = {
        {"string-and-its-first-byte", PackCodes9({65, 66, 257, 259})},
        {"partial-clear", PackCodes9({65, 66, 65, 256, 2, 67, 257})},
        {"clear-keeps-a-parent", PackCodes9({65, 66, 257, 259, 65, 256, 2, 66, 259})},
        {"escape-then-3", PackCodes9({65, 256, 3, 66})},
        {"widened", PackCodes({{65, 9}, {256, 9}, {1, 9}, {66, 10}, {257, 10}})},
    };
    for (const TestMember& member : historic) {
        if (member.method == 1) seeds.push_back({"historic", member.data});
    }
    return seeds;
}

// A mask and a name as the matching target reads them: the mask's length first.
Seed MatchSeed(const std::string& name, const std::string& mask, const std::string& member) {
    return {name, static_cast<char>(mask.size()) + mask + member};
}

std::vector<Seed> MatchingSeeds() {
    return {
        MatchSeed("every-member", "*.*", "NOTES.TXT"),
        MatchSeed("question-mark", "F?O.*", "FOO.DOC"),
        MatchSeed("directories", "SUB\\*.DOC", "OTHER\\A.DOC"),
        MatchSeed("long-base-name", "ABCDEFGHIJ.*", "ABCDEFGHXY.TXT"),
        MatchSeed("two-dots", "*.B*", "A.B.C"),
        MatchSeed("stars-both-sides", "A*C*E", "*B*D*"),
        MatchSeed("lower-case", "*.txt", "README.TXT"),
        MatchSeed("dot-dot", "..\\*.*", "A\\..\\B.C"),
    };
}

// An edit as the editor target reads it: column, row, width, style, settings, the label and the
// text each after its length, then the keys.
Seed EditSeed(const std::string& name, std::string arguments, const std::string& label,
              const std::string& text, const std::string& keys) {
    arguments += static_cast<char>(label.size()) + label;
    arguments += static_cast<char>(text.size()) + text;
    return {name, arguments + keys};
}

std::vector<Seed> EditorSeeds() {
    const std::string destination("\x1B\x10\x31\x00\x00", 5);  // the installer's call
    const std::string end("\x00\x4F", 2);
    const std::string insert("\x00\x52", 2);
    const std::string left("\x00\x4B", 2);
    return {
        EditSeed("destination", destination, "", "\\TAVO", "\\GAMES\\TAVO\r"),
        EditSeed("append", destination, "", "\\TAVO", end + "X" + left + "\x08\r"),
        EditSeed("insert", std::string("\x0A\x05\x14\x00\x01", 5), "", "ABC", insert + "XY\r"),
        EditSeed("escape", destination, "", "\\tavo", "Q\x1B"),
        EditSeed("boxed-top-label", std::string("\x05\x0A\x1E\x01\x00", 5), "^Directory", "",
                 "DIR\x00\x50"),
        EditSeed("boxed-bottom-label", std::string("\x28\x19\x32\x02\x02", 5), "_Name", "N",
                 "YN\r"),
    };
}

// Terminal bytes as the key decoder target reads them: each chunk after its header (the byte
// count, and the clock step's number in the high four bits).
Seed TermSeed(const std::string& name, bool utf8,
              const std::vector<std::pair<int, std::string>>& chunks) {
    std::string bytes(1, utf8 ? '\x01' : '\x00');
    for (const auto& [step, chunk] : chunks) {
        bytes += static_cast<char>((step << 4) | static_cast<int>(chunk.size()));
        bytes += chunk;
    }
    return {name, bytes};
}

std::vector<Seed> TermKeysSeeds() {
    return {
        TermSeed("xterm-keys", true,
                 {{1, "\x1B[A\x1B[1;5C"}, {1, "\x1BOP\x1B[15~"}, {1, "\x1B[24;2~"}}),
        TermSeed("lone-esc", true, {{11, "\x1B"}, {14, "\x1B\x1B[B"}}),
        TermSeed("esc-split", true, {{2, "\x1B"}, {2, "[1"}, {2, ";3H"}}),
        TermSeed("sgr-mouse", true,
                 {{1, "\x1B[<0;10;5M"}, {0, "\x1B[<0;10;5m"}, {1, "\x1B[<2;1;1M"}}),
        TermSeed("x10-mouse", true, {{1, "\x1B[M !!"}, {1, "\x1B[M#!!"}}),
        TermSeed("utf8-text", true, {{1, "a\xC3\xA9\xE2\x96\x91"}, {1, "\xF0\x9F\x98\x80\x03"}}),
        TermSeed("latin1-text", false, {{1, "\xE9\xFC\x7F\r"}}),
        TermSeed("rxvt-keys", true, {{1, "\x1B[2$\x1B[3^\x1BOa"}, {1, "\x1B[[A\x1Bx"}}),
    };
}

// A product record's room holding `texts`, cut to `keep` bytes.
Seed RoomSeed(const std::string& name, const std::vector<std::string>& texts,
              std::size_t keep = ProductRecordRoom) {
    std::vector<std::uint8_t> room = ProductRoomOf(texts);
    return {name, std::string(room.begin(), room.begin() + static_cast<long>(keep))};
}

// The texts of a product in the record's order: six texts, nine introductory lines, the
// panel's title and five lines.
std::vector<std::string> ProductTexts(const std::string& name, const std::string& title,
                                      const std::string& drive, const std::string& line) {
    std::vector<std::string> texts = {name, "v1.0", title, "(c) its makers", drive, "DIR\\SUB"};
    for (int i = 0; i < 9; ++i) texts.push_back(i % 2 == 0 ? line : "");
    texts.push_back(name + " 1.0");
    for (int i = 0; i < 5; ++i) texts.push_back(i % 2 == 0 ? line : "");
    return texts;
}

std::vector<Seed> ProductSeeds() {
    std::vector<std::string> longest = {
        std::string(35, 'N'), std::string(35, 'V'), std::string(35, 'T'), std::string(39, 'M'), "Z",
        std::string(49, 'D')};
    for (int i = 0; i < 9; ++i) longest.push_back(std::string(70, 'I'));
    longest.push_back(std::string(60, 'P'));
    for (int i = 0; i < 5; ++i) longest.push_back(std::string(70, 'L'));
    std::vector<Seed> seeds = {
        RoomSeed("sound", ProductTexts("Acme", "Acme Setup", "D", "caf\x82 \x01 notes")),
        RoomSeed("longest", longest),
        RoomSeed("cut-in-the-body", ProductTexts("Acme", "Acme Setup", "D", "notes"), 40),
        RoomSeed("title-too-long", ProductTexts("Acme", std::string(36, 'T'), "C", "notes")),
        RoomSeed("drive-not-a-letter", ProductTexts("Acme", "Acme Setup", "7", "notes")),
        {"empty", std::string(ProductRecordRoom, '\0')},
    };
    Seed crc = RoomSeed("crc-mismatch", ProductTexts("Acme", "Acme Setup", "D", "notes"));
    crc.bytes[2] = static_cast<char>(crc.bytes[2] ^ 0x40);
    seeds.push_back(crc);
    return seeds;
}

// Terminfo entries: built ones, a template alone, and a few of the system's.
std::vector<Seed> TerminfoSeeds() {
    TestTerminfo built;
    built.flags = {{1, 1}, {4, 1}};                // am, xenl
    built.numbers = {{0, 80}, {13, 256}};          // cols, colors
    built.strings = {{5, "\033[H\033[2J"},         // clear
                     {10, "\033[%i%p1%d;%p2%dH"},  // cup
                     {39, "\033[m$<2>"},           // sgr0, padded
                     {359, "\033[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m"}};
    built.extraFlags = {{"XT", 1}};
    built.extraNumbers = {{"U8", 1}};
    built.extraStrings = {{"Ss", "\033[%p1%d q"}, {"Se", "\033[2 q"}};
    TestTerminfo wide = built;
    wide.wide = true;
    wide.numbers[13] = 0x1000000;
    TestTerminfo plain = built;
    plain.names = "odd";
    plain.extraFlags.clear();
    plain.extraNumbers.clear();
    plain.extraStrings.clear();
    std::vector<Seed> seeds = {
        {"built-legacy", BuildTerminfo(built)},
        {"built-wide", BuildTerminfo(wide)},
        {"built-plain-odd", BuildTerminfo(plain)},
        {"template-only", "\033[%i%p1%d;%p2%dH%?%p3%t%p3%03d%e%gA%{2}%*%PA%;"},
    };
    for (const char* name : {"x/xterm-256color", "l/linux", "v/vt100", "s/screen"}) {
        for (const char* dir : {"/lib/terminfo/", "/usr/share/terminfo/"}) {
            std::string bytes = ReadFile(std::string(dir) + name);
            if (bytes.empty()) continue;
            seeds.push_back({std::filesystem::path(name).filename().string(), bytes});
            break;
        }
    }
    return seeds;
}

// A zone file seed (the first byte 0 says the rest is one) or a POSIX rule seed (1).
Seed ZoneSeed(const std::string& name, const std::string& bytes, bool rule) {
    return {name, std::string(1, rule ? '\x01' : '\x00') + bytes};
}

// A seal target input: the field's length, the digest's step, the field's data, the archive.
Seed SealSeed(const std::string& name, std::uint8_t step, const std::string& field,
              const std::string& archive) {
    return {name, std::string(1, static_cast<char>(field.size())) +
                      std::string(1, static_cast<char>(step)) + field + archive};
}

// Seal inputs: a field of the true size (its length in the first 8 bytes, little-endian, as an
// archive of 30 bytes), of one byte too few and too many, none at all, and archives fed a byte
// and a few bytes at a time.
std::vector<Seed> SealSeeds() {
    const std::string length30 = std::string("\x1e", 1) + std::string(7, '\0');
    const std::string digest(16, '\x5a');
    const std::string archive = "QV\x03\x04" + std::string(26, '\x11');
    return {
        SealSeed("true-size", 0, length30 + digest, archive),
        SealSeed("one-byte-short", 0, length30 + digest.substr(1), archive),
        SealSeed("one-byte-long", 0, length30 + digest + "x", archive),
        SealSeed("no-field", 0, "", archive),
        SealSeed("bytewise", 1, length30 + digest, archive),
        SealSeed("empty-archive", 3, std::string(24, '\0'), ""),
    };
}

// Manifests: a sound one with escapes and a name beyond ASCII, one without its time, and the
// refusals: a path out of the destination, a bad escape, a mode beyond the permission bits and a
// last line cut before its end.
std::vector<Seed> ManifestSeeds() {
    const std::string head =
        "TAVO manifest 1\nproduct Acme Writer\nversion 1.5\ninstalled 2027-01-03 12:00:00\n";
    const std::string file = "file 0A1B2C3D 120 0644 2026-12-31 23:59:58 ";
    return {
        {"sound", head + file + "README.TXT\n" + file + "docs/100%25 \xc3\xa9t\xc3\xa9.txt\n" +
                      "file 00000000 0 0755 1980-01-01 00:00:00 bin/a%0Ab\ndir docs\ndir bin\n"},
        {"no-time", "TAVO manifest 1\nproduct Acme\nversion \n" + file + "A\n"},
        {"dot-dot", head + file + "docs/../../etc/passwd\n"},
        {"absolute", head + "dir /tmp\n"},
        {"bad-escape", head + file + "A%4\n"},
        {"mode-too-large", head + "file 0A1B2C3D 120 17777 2026-12-31 23:59:58 A\n"},
        {"cut", head + file + "README.TXT"},
    };
}

std::vector<Seed> LocalZoneSeeds() {
    TzifData leaps = Berlin2021();
    leaps.leaps = {{1435708825, 26}, {1435708826, 27}};
    TzifData allDaylight = Berlin2021();
    allDaylight.types = {{7200, 1, 4}, {10800, 1, 4}};
    const std::string v2 = Tzif('2', Berlin2021(), EuFooter);
    return {
        ZoneSeed("version-1", Tzif('\0', Berlin2021(), ""), false),
        ZoneSeed("version-2", v2, false),
        ZoneSeed("version-3-rule-at-25",
                 Tzif('3', Berlin2021(), "\n<-03>3<-02>,M3.5.0/-2,M10.5.0/25\n"), false),
        ZoneSeed("leap-seconds", Tzif('4', leaps, EuFooter), false),
        ZoneSeed("only-daylight", Tzif('2', allDaylight, EuFooter), false),
        ZoneSeed("negative-count", WithCount(v2, 0, 3, 0xFFFFFFFF), false),
        ZoneSeed("rule-without-newline", v2.substr(0, v2.size() - 1), false),
        ZoneSeed("us", "EST5EDT,M3.2.0,M11.1.0", true),
        ZoneSeed("southern", "AEST-10AEDT,M10.1.0,M4.1.0/3", true),
        ZoneSeed("julian", "XXX3YYY,J60/2,J300/-1:30", true),
        ZoneSeed("day-of-year", "<+0330>-3:30<+0430>,0,365/25", true),
        ZoneSeed("no-changes", "AAA3BBB", true),
        ZoneSeed("cut", "EST5EDT,M3", true),
        ZoneSeed("blanks-and-signs", "EST+5:30:15EDT-4,M 3.-2.0/--2,M11.1.0", true),
    };
}

bool WriteSeeds(const std::filesystem::path& dir, const std::vector<Seed>& seeds) {
    std::filesystem::create_directories(dir);
    for (const Seed& seed : seeds) {
        std::ofstream out(dir / seed.name, std::ios::binary | std::ios::trunc);
        out.write(seed.bytes.data(), static_cast<std::streamsize>(seed.bytes.size()));
        if (!out) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds DIR\n");
        return 2;
    }
    std::filesystem::path dir = argv[1];
    std::vector<TestMember> historic = HistoricMembers(ReadFile(TAVO_HISTORIC_ARCHIVE));
    if (historic.empty()) {
        std::fprintf(stderr, "fuzz_seeds: the historic archive has no members\n");
        return 1;
    }
    bool written = WriteSeeds(dir / "archive", ArchiveSeeds(historic)) &&
                   WriteSeeds(dir / "unshrink", UnshrinkSeeds(historic)) &&
                   WriteSeeds(dir / "matching", MatchingSeeds()) &&
                   WriteSeeds(dir / "editor", EditorSeeds()) &&
                   WriteSeeds(dir / "termkeys", TermKeysSeeds()) &&
                   WriteSeeds(dir / "product", ProductSeeds()) &&
                   WriteSeeds(dir / "terminfo", TerminfoSeeds()) &&
                   WriteSeeds(dir / "localzone", LocalZoneSeeds()) &&
                   WriteSeeds(dir / "seal", SealSeeds()) &&
                   WriteSeeds(dir / "manifest", ManifestSeeds());
    if (!written) {
        std::fprintf(stderr, "fuzz_seeds: cannot write below %s\n", argv[1]);
        return 1;
    }
    return 0;
}
