// The manifest target: the input is a manifest's text, of any bytes, read as an upgrade and an
// uninstall read the one they find in the destination, where anyone who can write there may
// have put it. Whatever the bytes, the reader must not read outside them, and when it takes the
// text as a manifest:
//   - no path it gives leads out of the destination: none is absolute, names a drive, holds a
//     ".." component or a NUL, and every file's last component names a file;
//   - a manifest with its installation time is written back as a text that reads to the same
//     manifest, and is written the same again (the writer's escapes and the reader's agree).
#include <string>
#include <string_view>

#include "fuzz/harness.h"
#include "fuzz/targets.h"
#include "payload/manifest.h"

namespace {

constexpr std::size_t MaxManifestInput = 1 << 16;

// Whether a path (code page 437, "\" between components) stays below the directory it is
// joined to, by components, as the installer joins it.
bool StaysBelow(const std::string& path, bool isFile) {
    if (path.empty() || path.front() == '\\' || path.find(':') != std::string::npos ||
        path.find('\0') != std::string::npos)
        return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t cut = path.find('\\', start);
        const std::string part = path.substr(start, cut == std::string::npos ? cut : cut - start);
        if (part == "..") return false;
        if (cut == std::string::npos) {
            return !isFile || part.find_first_not_of('.') != std::string::npos;
        }
        start = cut + 1;
    }
}

bool SameManifest(const Manifest& a, const Manifest& b) {
    if (a.Product != b.Product || a.Version != b.Version || a.Installed != b.Installed ||
        a.Dirs != b.Dirs || a.Files.size() != b.Files.size())
        return false;
    for (std::size_t i = 0; i < a.Files.size(); ++i) {
        const ManifestFile& x = a.Files[i];
        const ManifestFile& y = b.Files[i];
        if (x.Path != y.Path || x.Size != y.Size || x.Crc != y.Crc || x.Mode != y.Mode ||
            x.Stamp != y.Stamp)
            return false;
    }
    return true;
}

}  // namespace

int FuzzManifest(const std::uint8_t* data, std::size_t size) {
    if (size > MaxManifestInput) return -1;
    // A copy of exactly the input's size, so that a read past its end is a sanitizer report.
    const std::string text(reinterpret_cast<const char*>(data), size);
    Manifest read;
    if (!ParseManifest(text, read)) return 0;
    FuzzCheck(!read.Product.empty(), "a manifest was read without its product");
    for (const ManifestFile& file : read.Files) {
        FuzzCheck(StaysBelow(file.Path, true), "a manifest's file leads out of the destination");
        FuzzCheck(file.Mode <= 07777, "a manifest's file has a mode beyond the permission bits");
    }
    for (const std::string& dir : read.Dirs) {
        FuzzCheck(StaysBelow(dir, false), "a manifest's directory leads out of the destination");
    }
    // The installer writes every manifest with its time; one read without it is not written.
    if (read.Installed.empty()) return 0;
    const std::string written = ManifestText(read);
    Manifest again;
    FuzzCheck(ParseManifest(written, again), "a manifest written back does not read");
    FuzzCheck(SameManifest(read, again), "a manifest written back reads to another");
    FuzzCheck(ManifestText(again) == written, "a manifest is not written the same twice");
    return 0;
}
