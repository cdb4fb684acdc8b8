// Micro-benchmarks of the installer's byte path and of the packer's compressor.
//
// One process, one set-up: drive C: is a fresh temporary directory, the headless console shows
// the installer's main screen with its status panel, and the two I/O buffers are allocated as
// the main sequence allocates them. Archives are written by the packer into the same directory
// and read through the payload stream from offset 0. Members are extracted into real files, so
// the engine's block writes (into the page cache) are part of every extraction figure.
//
// Throughput is counted in the bytes the installer writes (the uncompressed size), except for
// the code reader, which is counted in the compressed bytes it consumes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/benchdata.h"
#include "decode/codereader.h"
#include "decode/unshrink.h"
#include "installer/config.h"
#include "installer/enginescreen.h"
#include "installer/mainscreen.h"
#include "pack/archivewriter.h"
#include "pack/shrink.h"
#include "payload/archive.h"
#include "payload/extract.h"
#include "payload/output.h"
#include "payload/pass.h"
#include "payload/stream.h"
#include "platform/console.h"
#include "platform/memory.h"
#include "screen/toolkit.h"
#include "screen/video.h"

namespace {

constexpr std::size_t StoredBytes = 16u << 20;
constexpr std::size_t TextBytes = 8u << 20;
constexpr std::size_t CrcBytes = 1u << 20;
constexpr std::uint32_t TextSeed = 1;
constexpr std::uint32_t RandomSeed = 2;

// What every benchmark shares: the drive directory and the archives in it.
struct BenchWorld {
    std::filesystem::path drive;  // host directory of drive C:
    std::string storedArchive;    // host path: one stored member of random bytes
    std::string shrunkArchive;    // host path: one shrunk member of text
    BenchBytes text;              // the text the shrunk member holds
};

BenchWorld World;

void WriteFile(const std::filesystem::path& path, const BenchBytes& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::fclose(f);
}

// Packs one host file as the only member of an archive, with the packer's own writer.
std::string PackOne(const std::filesystem::path& file, const std::string& name, PackMethod method) {
    std::string archive = (World.drive / (name + ".QV")).string();
    std::FILE* out = std::fopen(archive.c_str(), "wb");
    if (out == nullptr) {
        std::perror(archive.c_str());
        std::exit(1);
    }
    WriteArchive(out, archive, {PackEntry{file.string(), name, DosStamp{0x5A21, 0x6000}}}, method,
                 false);
    std::fclose(out);
    return archive;
}

// Sets up the console, the buffers, the drive and the archives once.
void PrepareWorld() {
    if (!World.drive.empty()) return;
    World.drive = std::filesystem::temp_directory_path() /
                  ("tavo-bench-" + std::to_string(static_cast<long>(std::time(nullptr))));
    std::filesystem::create_directories(World.drive / "in");
    setenv("SFX_DRIVE_C", World.drive.c_str(), 1);

    std::string reason;
    StartConsole(reason);
    InitScreenToolkit();
    DrawMainScreen();
    DrawStatusPanel();
    // Each benchmark names its archive (ArchivePath) over this one request and its buffers.
    Request = MakeRequest({.ArchiveOffset = 0, .DestDir = "C:\\", .FrontEnd = &ScreenFrontEnd()});
    if (!BeginPass()) {
        std::fprintf(stderr, "the I/O buffers cannot be allocated\n");
        std::exit(1);
    }

    World.text = BenchText(TextBytes, TextSeed);
    WriteFile(World.drive / "in" / "text", World.text);
    WriteFile(World.drive / "in" / "random", BenchRandom(StoredBytes, RandomSeed));
    World.storedArchive = PackOne(World.drive / "in" / "random", "RANDOM.BIN", PackMethod::Store);
    World.shrunkArchive = PackOne(World.drive / "in" / "text", "TEXT.TXT", PackMethod::Shrink);
}

// Opens an archive and reads its first member's header, ready to extract it.
void OpenFirstMember(const std::string& archive) {
    Request.ArchivePath = archive;
    OpenPayload();
    ReadMemberHeader();
}

// ---- CRC-32 --------------------------------------------------------------------------------

void BM_CrcUpdatePerByte(benchmark::State& state) {
    BenchBytes bytes = BenchRandom(CrcBytes, RandomSeed);
    for (auto _ : state) {
        std::uint32_t crc = 0xFFFFFFFF;
        for (std::uint8_t b : bytes) crc = CrcUpdate(b, crc);
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_CrcUpdatePerByte);

// The form the output sink folds its buffer with, over blocks of the sink's size.
void BM_CrcOverBuffer(benchmark::State& state) {
    BenchBytes bytes = BenchRandom(CrcBytes, RandomSeed);
    for (auto _ : state) {
        std::uint32_t crc = 0xFFFFFFFF;
        for (std::size_t at = 0; at < bytes.size(); at += IoBufferSize) {
            crc = CrcOverRun(crc, bytes.data() + at, IoBufferSize);
        }
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_CrcOverBuffer);

// ---- Stored members --------------------------------------------------------------------------

// A stored member copied the plain way: one ReadMemberByte into one WriteOutputByte per byte,
// with the bars moving every 10 bytes and the CRC folded over each full buffer.
void BM_StoredBytePath(benchmark::State& state) {
    PrepareWorld();
    for (auto _ : state) {
        OpenFirstMember(World.storedArchive);
        CreateOutput();
        Sink.RunningCrc = 0xFFFFFFFF;
        BytesLeft = Header.CompressedSize;
        while (BytesLeft > 0) WriteOutputByte(static_cast<std::uint8_t>(ReadMemberByte()));
        FinishOutput(true);
        ClosePayload();
        if (~Sink.RunningCrc != Header.StoredCrc) state.SkipWithError("CRC mismatch");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * StoredBytes));
}
BENCHMARK(BM_StoredBytePath)->Unit(benchmark::kMillisecond);

// A whole member as the installer extracts it, from an archive of `bytes` bytes of data: a
// stored member by the run copy between the two buffers, a shrunk one through the code reader,
// the decoder, the sink and the CRC.
void BM_MemberExtract(benchmark::State& state, const std::string* archive, std::size_t bytes) {
    PrepareWorld();
    for (auto _ : state) {
        Request.ArchivePath = *archive;
        ExtractPayload();
        if (Sink.RunningCrc != Header.StoredCrc) state.SkipWithError("CRC mismatch");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK_CAPTURE(BM_MemberExtract, Stored, &World.storedArchive, StoredBytes)
    ->Unit(benchmark::kMillisecond);

// ---- Shrunk members --------------------------------------------------------------------------

// The code reader alone over a shrunk member's data, at one width, through runs of member
// bytes as the decoder reads them.
void BM_ReadCode(benchmark::State& state) {
    PrepareWorld();
    std::int64_t consumed = 0;
    for (auto _ : state) {
        OpenFirstMember(World.shrunkArchive);
        BytesLeft = Header.CompressedSize;
        NeedFirstByte = true;
        OpenMemberRun();
        std::int64_t codes = 0;
        while (ReadCode(12) >= 0) ++codes;
        benchmark::DoNotOptimize(codes);
        CloseMemberRun();
        ClosePayload();
        consumed += Header.CompressedSize;
    }
    state.SetBytesProcessed(consumed);
}
BENCHMARK(BM_ReadCode)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_MemberExtract, Shrunk, &World.shrunkArchive, TextBytes)
    ->Unit(benchmark::kMillisecond);

// ---- The packer ------------------------------------------------------------------------------

// The shrink compressor over the benchmark's text. Counters: compressed / original, and the
// partial clears and widenings the stream holds.
void BM_ShrinkText(benchmark::State& state) {
    PrepareWorld();
    auto encoder = std::make_unique<ShrinkEncoder>();
    for (auto _ : state) {
        ShrinkStart(*encoder);
        ShrinkFeed(*encoder, World.text.data(), World.text.size());
        ShrinkFinish(*encoder);
        benchmark::DoNotOptimize(encoder->output.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * World.text.size()));
    state.counters["ratio"] =
        static_cast<double>(encoder->bytesOut) / static_cast<double>(World.text.size());
    state.counters["clears"] = encoder->clears;
    state.counters["widenings"] = encoder->widenings;
}
BENCHMARK(BM_ShrinkText)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!World.drive.empty()) std::filesystem::remove_all(World.drive);
    return 0;
}
