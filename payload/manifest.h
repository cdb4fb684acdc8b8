// The manifest: a plain-text record of one installation, kept in the destination directory
// under a name made from the product's (ManifestFileName), so that the same product can later
// be uninstalled or upgraded there without touching anything it did not install.
//
// The text, UTF-8, one item a line, fields apart by one blank, the path always last:
//
//   TAVO manifest 1
//   product NAME
//   version VERSION
//   installed YYYY-MM-DD HH:MM:SS
//   file CRC32 SIZE MODE YYYY-MM-DD HH:MM:SS PATH
//   dir PATH
//
// CRC32 is eight hexadecimal digits, SIZE decimal bytes, MODE four octal digits (the file's
// permission bits as installed), the stamp the member's stored date and time. A PATH lies below
// the destination, "/" between components; "%", control characters and DEL in a name or a
// path are written as "%" and two hexadecimal digits. A "dir" line names a directory the
// installation made, so it may be removed once it is empty again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr std::size_t MaxManifestSize = 1 << 24;  // far more than any product's list needs

// One installed file.
struct ManifestFile {
    std::string Path;    // the member's name: code page 437, "\" between components
    std::uint64_t Size;  // bytes as installed
    std::uint32_t Crc;   // CRC-32 of its bytes
    std::uint16_t Mode;  // permission bits as installed
    std::string Stamp;   // the stored date and time, "YYYY-MM-DD HH:MM:SS"
};

struct Manifest {
    std::string Product;              // the product's name (code page 437)
    std::string Version;              // its version (code page 437)
    std::string Installed;            // when, "YYYY-MM-DD HH:MM:SS" local time
    std::vector<ManifestFile> Files;  // every file installed sound, in archive order
    std::vector<std::string> Dirs;    // the directories installations made (code page 437, "\")
};

// The manifest's file name for a product: "." then the name with letters and digits kept (a-z
// lowered), every other run of characters one "-", then ".manifest".
std::string ManifestFileName(const std::string& productName);

// The manifest as text.
std::string ManifestText(const Manifest& manifest);

// Reads a manifest's text; false for anything that is not one (a wrong first line, an unknown
// item, a field out of form, a path that would leave the destination, no product line).
bool ParseManifest(std::string_view text, Manifest& manifest);
