// Writing archives and installers to their final paths: the output is created, filled, and
// removed again if anything fails on the way.
#include "pack/setupfile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "pack/branding.h"
#include "pack/stamp.h"
#include "payload/archive.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t CopyBlockSize = 1 << 16;

// Copies a whole file to the end of `out`.
void AppendFile(std::FILE* out, const std::string& outPath, const std::string& inPath) {
    HostFile in = OpenHostFile(inPath, "rb", "read");
    std::vector<char> block(CopyBlockSize);
    for (;;) {
        std::size_t got = std::fread(block.data(), 1, block.size(), in.get());
        if (got == 0) {
            if (std::ferror(in.get())) FailOnFile("read", inPath);
            return;
        }
        if (std::fwrite(block.data(), 1, got, out) != got) FailOnFile("write", outPath);
    }
}

// Writes `path` through `fill`: into a new file beside it, which takes the path's place only
// when it is complete, so that a failure removes the new file and leaves whatever was at the
// path before as it was.
template <typename Fill>
void WriteOutput(const std::string& path, Fill fill) {
    fs::path target(path);
    std::string hidden = ".";
    hidden += target.filename().string();
    hidden += ".sfxpack-XXXXXX";
    std::string pattern = (target.parent_path() / hidden).string();
    int fd = mkstemp(pattern.data());
    if (fd < 0) FailOnFile("create", path);
    const std::string temporary = pattern;
    std::FILE* out = fdopen(fd, "w+b");
    if (out == nullptr) {
        close(fd);
        std::error_code ignored;
        fs::remove(temporary, ignored);
        FailOnFile("create", path);
    }
    try {
        fill(out);
        if (std::fclose(out) != 0) {
            out = nullptr;
            FailOnFile("write", path);
        }
        out = nullptr;
        // mkstemp makes the file for its owner alone; the output gets what a new file gets.
        mode_t mask = umask(0);
        umask(mask);
        chmod(temporary.c_str(), 0666 & ~mask);
        std::error_code ec;
        fs::rename(temporary, target, ec);
        if (ec) FailOnFile("write", path);
    } catch (...) {
        if (out != nullptr) std::fclose(out);
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw;
    }
}

// Refuses an installer the installer itself could not read to its end.
void CheckInstallerSize(std::FILE* out, const std::string& path) {
    if (std::fseek(out, 0, SEEK_END) != 0) FailOnFile("write", path);
    long size = std::ftell(out);
    if (size < 0 || static_cast<std::uint64_t>(size) > MaxInstallerSize) {
        throw PackError{path + " would be 2 GiB or larger, more than the installer can read",
                        ExitInput};
    }
}

// Gives the installer the run bit wherever it can be read.
void MakeRunnable(const std::string& path) {
    std::error_code ec;
    fs::perms p = fs::status(path, ec).permissions();
    if (!ec) {
        fs::perms run = fs::perms::none;
        if ((p & fs::perms::owner_read) != fs::perms::none) run |= fs::perms::owner_exec;
        if ((p & fs::perms::group_read) != fs::perms::none) run |= fs::perms::group_exec;
        if ((p & fs::perms::others_read) != fs::perms::none) run |= fs::perms::others_exec;
        fs::permissions(path, run, fs::perm_options::add, ec);
    }
    if (ec) throw PackError{"cannot make " + path + " runnable: " + ec.message(), ExitInput};
}

// Refuses to write over one of the inputs.
void CheckNotAnInput(const std::string& outPath, const std::string& inPath) {
    std::error_code ec;
    if (fs::equivalent(outPath, inPath, ec)) {
        throw PackError{"the installer " + outPath + " would overwrite its own input " + inPath,
                        ExitInput};
    }
}

}  // namespace

std::uint32_t CheckedStubSize(const std::string& stubPath) {
    std::uint64_t recordAt = 0;
    std::uint32_t value = 0;
    if (!FindPayloadOffset(stubPath, recordAt, value)) {
        throw PackError{stubPath + " is not an installer stub: it holds no PayloadOffset record",
                        ExitInput};
    }
    std::error_code ec;
    std::uintmax_t size = fs::file_size(stubPath, ec);
    if (ec) throw PackError{"cannot read " + stubPath + ": " + ec.message(), ExitInput};
    if (value != size) {
        throw PackError{stubPath + " is a stub of the wrong size: it is " + std::to_string(size) +
                            " bytes but its PayloadOffset says " + std::to_string(value),
                        2};
    }
    return value;
}

namespace {

// Copies the stub to the start of `out`, with the product's record in its room when there is
// a product (`roomAt`, checked before anything was written).
void WriteStub(std::FILE* out, const std::string& setupPath, const std::string& stubPath,
               const ProductData* product, std::uint64_t roomAt) {
    AppendFile(out, setupPath, stubPath);
    if (product != nullptr) WriteProductRecord(out, setupPath, roomAt, *product);
}

}  // namespace

void BuildInstaller(const std::string& setupPath, const std::string& stubPath,
                    const std::vector<PackEntry>& entries, PackMethod method,
                    const ProductData* product) {
    CheckedStubSize(stubPath);
    std::uint64_t roomAt = product != nullptr ? CheckedProductRoom(stubPath) : 0;
    CheckNotAnInput(setupPath, stubPath);
    WriteOutput(setupPath, [&](std::FILE* out) {
        WriteStub(out, setupPath, stubPath, product, roomAt);
        WriteArchive(out, setupPath, entries, method, false);
        CheckInstallerSize(out, setupPath);
    });
    MakeRunnable(setupPath);
}

void BuildInstallerFromArchive(const std::string& setupPath, const std::string& stubPath,
                               const std::string& archivePath, const ProductData* product) {
    CheckedStubSize(stubPath);
    std::uint64_t roomAt = product != nullptr ? CheckedProductRoom(stubPath) : 0;
    CheckNotAnInput(setupPath, stubPath);
    CheckNotAnInput(setupPath, archivePath);
    {
        HostFile in = OpenHostFile(archivePath, "rb", "read");
        std::uint8_t head[4] = {};
        bool qv = std::fread(head, 1, 4, in.get()) == 4 &&
                  (IsRecordMark(head, LocalHeaderMark) || IsRecordMark(head, CentralHeaderMark));
        if (!qv) throw PackError{archivePath + " is not a QV archive", ExitInput};
    }
    WriteOutput(setupPath, [&](std::FILE* out) {
        WriteStub(out, setupPath, stubPath, product, roomAt);
        AppendFile(out, setupPath, archivePath);
        CheckInstallerSize(out, setupPath);
    });
    MakeRunnable(setupPath);
}

void CreateArchive(const std::string& archivePath, const std::vector<PackEntry>& entries,
                   PackMethod method, bool zipSignature) {
    WriteOutput(archivePath, [&](std::FILE* out) {
        WriteArchive(out, archivePath, entries, method, zipSignature);
    });
}
