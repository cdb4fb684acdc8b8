// The archive writer: streams each member from its host file into the archive, then writes the
// central directory and the end record. All numbers little-endian.
#include "pack/archivewriter.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

#include "decode/methods.h"
#include "pack/compress.h"
#include "pack/packprogress.h"
#include "pack/shrink.h"
#include "payload/archive.h"
#include "payload/extract.h"
#include "payload/output.h"
#include "payload/unixmode.h"
#include "platform/codepage.h"

namespace {

constexpr std::size_t ReadBlockSize = 65536;

// A little-endian record being put together.
struct RecordBytes {
    std::vector<std::uint8_t> bytes;  // the record so far
};

void Put16(RecordBytes& r, std::uint32_t value) {
    r.bytes.push_back(static_cast<std::uint8_t>(value));
    r.bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

void Put32(RecordBytes& r, std::uint32_t value) {
    Put16(r, value & 0xFFFF);
    Put16(r, value >> 16);
}

void PutSignature(RecordBytes& r, bool zipSignature, const std::uint8_t (&mark)[2]) {
    const std::uint8_t* letters = zipSignature ? ZipSignatureLetters : SignatureLetters;
    r.bytes.push_back(letters[0]);
    r.bytes.push_back(letters[1]);
    r.bytes.push_back(mark[0]);
    r.bytes.push_back(mark[1]);
}

void PutText(RecordBytes& r, const std::string& text) {
    r.bytes.insert(r.bytes.end(), text.begin(), text.end());
}

// The archive file, its name for messages, and where the archive begins in it.
struct ArchiveOut {
    std::FILE* file;   // open for writing (and seeking)
    std::string name;  // for messages
    long base;         // file position of the archive's first byte
};

void WriteBytes(ArchiveOut& out, const void* data, std::size_t size) {
    if (size > 0 && std::fwrite(data, 1, size, out.file) != size) FailOnFile("write", out.name);
}

void WriteRecord(ArchiveOut& out, const RecordBytes& r) {
    WriteBytes(out, r.bytes.data(), r.bytes.size());
}

// The position in the archive, counted from its first byte.
std::uint64_t ArchivePosition(ArchiveOut& out) {
    long position = std::ftell(out.file);
    if (position < 0) FailOnFile("find the position in", out.name);
    return static_cast<std::uint64_t>(position - out.base);
}

void SeekArchive(ArchiveOut& out, std::uint64_t position) {
    if (std::fseek(out.file, out.base + static_cast<long>(position), SEEK_SET) != 0) {
        FailOnFile("reposition", out.name);
    }
}

// A 32-bit field of the archive: an offset or a size that must fit.
std::uint32_t Field32(std::uint64_t value, const std::string& what) {
    if (value > MaxMemberSize)
        throw PackError{what + " does not fit the archive's 32-bit fields", ExitInput};
    return static_cast<std::uint32_t>(value);
}

// The fields the local header and the central directory share, from the version needed to
// the length of the extra field.
void PutMemberFields(RecordBytes& r, const WrittenMember& m) {
    Put16(r, m.method == MethodDeflated ? DeflateVersionNeeded
             : m.method == MethodLzma   ? LzmaVersionNeeded
                                        : ArchiveVersionNeeded);
    // General-purpose flags: no data descriptor, no encryption; LZMA data ends in its marker.
    Put16(r, m.method == MethodLzma ? LzmaEndMarkerFlag : 0);
    Put16(r, m.method);
    Put16(r, m.stamp.time);
    Put16(r, m.stamp.date);
    Put32(r, m.crc);
    Put32(r, m.packedSize);
    Put32(r, m.size);
    Put16(r, static_cast<std::uint32_t>(m.name.size()));
    Put16(r, static_cast<std::uint32_t>(m.extra.size()));
}

// The local header of a member, with its name; the CRC and sizes are zero until the data is
// done.
RecordBytes LocalHeader(const WrittenMember& m, bool zipSignature) {
    RecordBytes r;
    PutSignature(r, zipSignature, LocalHeaderMark);
    PutMemberFields(r, m);
    PutText(r, m.name);
    PutText(r, m.extra);
    return r;
}

// The member's central directory header, with its name.
RecordBytes CentralHeader(const WrittenMember& m, bool zipSignature) {
    RecordBytes r;
    PutSignature(r, zipSignature, CentralHeaderMark);
    // A plain zip with modes says it was made on Unix, with the mode in the upper half of the
    // external attributes, where other tools look for it.
    const bool unix = zipSignature && m.recordsMode;
    Put16(r, unix ? UnixHost | ArchiveVersionMadeBy : ArchiveVersionMadeBy);
    PutMemberFields(r, m);
    Put16(r, 0);  // comment
    Put16(r, 0);  // disk number
    Put16(r, m.text ? 1 : 0);
    Put32(r, ArchiveFileAttributes | (unix ? static_cast<std::uint32_t>(m.mode) << 16 : 0));
    Put32(r, m.offset);
    PutText(r, m.name);
    PutText(r, m.extra);
    return r;
}

RecordBytes EndRecord(std::uint32_t count, std::uint32_t directorySize,
                      std::uint32_t directoryOffset, bool zipSignature) {
    RecordBytes r;
    PutSignature(r, zipSignature, EndRecordMark);
    Put16(r, 0);  // this disk
    Put16(r, 0);  // disk of the central directory
    Put16(r, count);
    Put16(r, count);
    Put32(r, directorySize);
    Put32(r, directoryOffset);
    Put16(r, 0);  // no comment
    return r;
}

// True when a byte may appear in a text file: printable, or tab, a line end, form feed, Ctrl-Z.
bool IsTextByte(std::uint8_t b) {
    return b >= 32 || b == 9 || b == 10 || b == 12 || b == 13 || b == 26;
}

// Whether every byte of a block is a text byte; no early exit, so the loop goes many bytes at
// a time.
bool AllTextBytes(const std::uint8_t* bytes, std::size_t count) {
    unsigned other = 0;
    for (std::size_t i = 0; i < count; ++i) other |= IsTextByte(bytes[i]) ? 0u : 1u;
    return other == 0;
}

// What one pass over a member's file found.
struct MemberPass {
    std::uint32_t crc;         // CRC-32 of what was read
    std::uint64_t size;        // bytes read
    std::uint64_t packedSize;  // bytes written
    bool text;                 // every byte a text byte
};

// Reads the member's file from its start in blocks, counting its size, CRC-32 and whether it is
// all text into `pass`, and hands each block's length to `take` (the bytes are in `block`).
void ReadMemberFile(const PackEntry& entry, std::vector<std::uint8_t>& block, MemberPass& pass,
                    const std::function<void(std::size_t)>& take) {
    HostFile in = OpenHostFile(entry.hostPath, "rb", "read");
    for (;;) {
        std::size_t got = std::fread(block.data(), 1, block.size(), in.get());
        if (got == 0) {
            if (std::ferror(in.get())) FailOnFile("read", entry.hostPath);
            return;
        }
        pass.size += got;
        if (pass.size > MaxMemberSize) {
            throw PackError{entry.hostPath + " is 4 GiB or larger, too large for an archive member",
                            ExitInput};
        }
        pass.crc = CrcOverRun(pass.crc, block.data(), got);
        if (pass.text) pass.text = AllTextBytes(block.data(), got);
        take(got);
        AdvancePackProgress(got);
    }
}

// Reads the member's file from its start and writes it stored or shrunk.
MemberPass CopyMember(ArchiveOut& out, const PackEntry& entry, bool shrink,
                      std::vector<std::uint8_t>& block, ShrinkEncoder* encoder) {
    MemberPass pass{0xFFFFFFFFu, 0, 0, true};
    if (shrink) ShrinkStart(*encoder);
    ReadMemberFile(entry, block, pass, [&](std::size_t got) {
        if (shrink) {
            ShrinkFeed(*encoder, block.data(), got);
            WriteBytes(out, encoder->output.data(), encoder->output.size());
            pass.packedSize += encoder->output.size();
            encoder->output.clear();
        } else {
            WriteBytes(out, block.data(), got);
            pass.packedSize += got;
        }
    });
    if (shrink) {
        ShrinkFinish(*encoder);
        WriteBytes(out, encoder->output.data(), encoder->output.size());
        pass.packedSize += encoder->output.size();
        encoder->output.clear();
    }
    pass.crc ^= 0xFFFFFFFFu;
    if (pass.size == 0) pass.text = false;
    return pass;
}

// Reads the member's file whole, compresses it with the method's compressor, and writes the
// result, or (where `mayStore`) the file stored where that is not smaller; `method` becomes what
// was written.
MemberPass CompressMember(ArchiveOut& out, const PackEntry& entry, std::uint16_t& method,
                          bool mayStore, std::vector<std::uint8_t>& block) {
    MemberPass pass{0xFFFFFFFFu, 0, 0, true};
    std::vector<std::uint8_t> whole;
    ReadMemberFile(entry, block, pass, [&](std::size_t got) {
        whole.insert(whole.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got));
    });
    pass.crc ^= 0xFFFFFFFFu;
    if (pass.size == 0) pass.text = false;
    std::vector<std::uint8_t> packed;
    const bool smaller = method == MethodLzma ? LzmaWhole(whole.data(), whole.size(), packed)
                                              : DeflateWhole(whole.data(), whole.size(), packed);
    if (!smaller && (mayStore || packed.empty())) {
        method = MethodStored;
        packed.swap(whole);
    }
    WriteBytes(out, packed.data(), packed.size());
    pass.packedSize = packed.size();
    return pass;
}

// The method a member is first packed with.
std::uint16_t FirstMethod(PackMethod method) {
    switch (method) {
        case PackMethod::Store:
            return MethodStored;
        case PackMethod::Shrink:
        case PackMethod::ShrinkOrStore:
            return MethodShrunk;
        case PackMethod::Xz:
            return MethodLzma;
        case PackMethod::Deflate:
        case PackMethod::Auto:
            return MethodDeflated;
    }
    return MethodStored;
}

// Writes one member: its local header, its data, then the header again with the CRC and sizes.
WrittenMember WriteMember(ArchiveOut& out, const PackEntry& entry, PackMethod method,
                          bool zipSignature, std::vector<std::uint8_t>& block,
                          ShrinkEncoder* encoder) {
    std::string problem = MemberNameProblem(entry.name);
    if (!problem.empty()) throw PackError{entry.hostPath + ": " + problem, ExitInput};
    std::error_code ec;
    std::uintmax_t expectedSize = std::filesystem::file_size(entry.hostPath, ec);
    if (ec) throw PackError{"cannot read " + entry.hostPath + ": " + ec.message(), ExitInput};
    if (expectedSize > MaxMemberSize) {
        throw PackError{entry.hostPath + " is 4 GiB or larger, too large for an archive member",
                        ExitInput};
    }

    WrittenMember m{entry.name,
                    FirstMethod(method),
                    entry.stamp,
                    0,
                    0,
                    0,
                    0,
                    false,
                    entry.recordMode ? AsiUnixField(entry.mode) : std::string(),
                    entry.recordMode,
                    entry.mode};
    std::uint64_t headerAt = ArchivePosition(out);
    m.offset = Field32(headerAt, "the archive");
    RecordBytes header = LocalHeader(m, zipSignature);
    WriteRecord(out, header);
    std::uint64_t dataAt = headerAt + header.bytes.size();

    MemberPass pass =
        m.method == MethodDeflated || m.method == MethodLzma
            ? CompressMember(out, entry, m.method, method != PackMethod::Deflate, block)
            : CopyMember(out, entry, m.method == MethodShrunk, block, encoder);
    if (method == PackMethod::ShrinkOrStore && pass.packedSize >= pass.size) {
        SeekArchive(out, dataAt);
        m.method = MethodStored;
        AddPackWork(expectedSize);
        pass = CopyMember(out, entry, false, block, encoder);
    }
    m.crc = pass.crc;
    m.size = static_cast<std::uint32_t>(pass.size);
    m.packedSize = Field32(pass.packedSize, entry.hostPath + " packed");
    m.text = pass.text;
    Field32(dataAt + pass.packedSize, "the archive");

    SeekArchive(out, headerAt);
    WriteRecord(out, LocalHeader(m, zipSignature));
    SeekArchive(out, dataAt + pass.packedSize);
    return m;
}

}  // namespace

std::string MemberNameProblem(const std::string& name) {
    if (name.empty()) return "the member name is empty";
    std::string shown = ShownName(name, NameSet::Cp437);
    if (name.size() > static_cast<std::size_t>(MaxNameLength)) {
        return "the member name " + shown + " is longer than 255 bytes";
    }
    // The installer takes "/" and "\" alike as separators; its own judge says why it would
    // refuse the name.
    std::string dosName = name;
    std::replace(dosName.begin(), dosName.end(), '/', '\\');
    switch (MemberNameRefusal(dosName)) {
        case NameRefusal::None:
            return "";
        case NameRefusal::Absolute:
            return "the member name " + shown + " is absolute";
        case NameRefusal::Colon:
            return "the member name " + shown + " holds \":\", which the installer cannot place";
        case NameRefusal::DotDot:
            return "the member name " + shown + " holds \"..\"";
        case NameRefusal::Wildcard:
            return "the member name " + shown +
                   " holds \"?\" or \"*\", which the installer refuses";
        case NameRefusal::NoFileName:
            return "the member name " + shown +
                   " ends in an empty component or one of dots, which names no file";
        case NameRefusal::Nul:
            break;
    }
    return "the member name " + shown + " is one the installer cannot place";
}

std::vector<WrittenMember> WriteArchive(std::FILE* file, const std::string& outName,
                                        const std::vector<PackEntry>& entries, PackMethod method,
                                        bool zipSignature) {
    // With no member the archive would begin with its end record, which the installer takes
    // for a damaged local header.
    if (entries.empty()) throw PackError{"no files to pack", ExitInput};
    if (entries.size() > MaxMemberCount) {
        throw PackError{"too many members: an archive holds at most 65535", ExitInput};
    }
    ArchiveOut out{file, outName, std::ftell(file)};
    if (out.base < 0) FailOnFile("find the position in", outName);
    std::vector<std::uint8_t> block(ReadBlockSize);
    auto encoder = std::make_unique<ShrinkEncoder>();

    std::vector<WrittenMember> written;
    written.reserve(entries.size());
    for (const PackEntry& entry : entries) {
        written.push_back(WriteMember(out, entry, method, zipSignature, block, encoder.get()));
    }
    std::uint32_t directoryAt = Field32(ArchivePosition(out), "the archive");
    for (const WrittenMember& m : written) WriteRecord(out, CentralHeader(m, zipSignature));
    std::uint32_t directorySize = Field32(ArchivePosition(out) - directoryAt, "the archive");
    WriteRecord(out, EndRecord(static_cast<std::uint32_t>(written.size()), directorySize,
                               directoryAt, zipSignature));
    // A member stored over its longer shrunk form may have left bytes behind the end record.
    long end = std::ftell(file);
    if (end < 0 || std::fflush(file) != 0 || ftruncate(fileno(file), end) != 0) {
        FailOnFile("write", outName);
    }
    return written;
}
