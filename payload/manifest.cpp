// Writing and reading the manifest's text. Paths travel in UTF-8 with "/" and are judged on the
// way in by the same rule as member names, so a damaged or edited manifest can never name a
// path outside the destination.
#include "payload/manifest.h"

#include <cstdio>

#include "payload/extract.h"
#include "platform/codepage.h"

namespace {

constexpr std::string_view FirstLine = "TAVO manifest 1";
constexpr char HexDigits[] = "0123456789ABCDEF";

// The value of a hexadecimal digit, or -1.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A name or path (code page 437, "\" separators) as the manifest writes it.
std::string WrittenPath(const std::string& path) {
    std::string utf8 = Cp437ToUtf8(path);
    std::string out;
    for (char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += '/';
        } else if (c == '%' || byte < 0x20 || byte == 0x7F) {
            out += '%';
            out += HexDigits[byte >> 4];
            out += HexDigits[byte & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

// A written name or path back in code page 437 with "\" separators; false when malformed.
bool ReadPath(std::string_view text, std::string& path) {
    std::string utf8;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            if (text.size() - i < 3) return false;
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high < 0 || low < 0) return false;
            utf8 += static_cast<char>(high * 16 + low);
            i += 2;
        } else if (text[i] == '/') {
            utf8 += '\\';
        } else {
            utf8 += text[i];
        }
    }
    return Utf8ToCp437(utf8, path) && !path.empty();
}

// Splits off the first field (up to a blank) of `rest`.
std::string_view NextField(std::string_view& rest) {
    std::size_t blank = rest.find(' ');
    std::string_view field = rest.substr(0, blank);
    rest.remove_prefix(blank == std::string_view::npos ? rest.size() : blank + 1);
    return field;
}

// A number in `base` (8, 10 or 16), every character a digit; false otherwise.
bool ReadNumber(std::string_view text, int base, std::uint64_t& value) {
    if (text.empty() || text.size() > 20) return false;
    value = 0;
    for (char c : text) {
        int digit = HexValue(c);
        if (digit < 0 || digit >= base) return false;
        if (value > (UINT64_MAX - static_cast<std::uint64_t>(digit)) / static_cast<unsigned>(base))
            return false;
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
    }
    return true;
}

// Whether `text` has the form "YYYY-MM-DD HH:MM:SS" (digits where the form has them).
bool StampForm(std::string_view text) {
    constexpr std::string_view Form = "0000-00-00 00:00:00";
    if (text.size() != Form.size()) return false;
    for (std::size_t i = 0; i < Form.size(); ++i) {
        if (Form[i] == '0' ? (text[i] < '0' || text[i] > '9') : text[i] != Form[i]) return false;
    }
    return true;
}

// One "file" line's fields after the word.
bool ReadFileLine(std::string_view rest, ManifestFile& file) {
    std::uint64_t crc = 0, size = 0, mode = 0;
    if (!ReadNumber(NextField(rest), 16, crc) || crc > 0xFFFFFFFFu) return false;
    if (!ReadNumber(NextField(rest), 10, size)) return false;
    if (!ReadNumber(NextField(rest), 8, mode) || mode > 07777) return false;
    if (rest.size() < 20 || !StampForm(rest.substr(0, 19)) || rest[19] != ' ') return false;
    file.Stamp = std::string(rest.substr(0, 19));
    rest.remove_prefix(20);
    file.Crc = static_cast<std::uint32_t>(crc);
    file.Size = size;
    file.Mode = static_cast<std::uint16_t>(mode);
    return ReadPath(rest, file.Path) && MemberNamePlaceable(file.Path);
}

}  // namespace

std::string ManifestFileName(const std::string& productName) {
    std::string name = ".";
    bool dash = false;
    for (char c : productName) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            if (dash && name.size() > 1) name += '-';
            name += c;
            dash = false;
        } else {
            dash = true;
        }
    }
    if (name.size() == 1) name += "product";
    return name + ".manifest";
}

std::string ManifestText(const Manifest& manifest) {
    std::string out = std::string(FirstLine) + "\n";
    out += "product " + WrittenPath(manifest.Product) + "\n";
    out += "version " + WrittenPath(manifest.Version) + "\n";
    out += "installed " + manifest.Installed + "\n";
    for (const ManifestFile& file : manifest.Files) {
        char fields[64];
        std::snprintf(fields, sizeof fields, "file %08X %llu %04o ", file.Crc,
                      static_cast<unsigned long long>(file.Size), file.Mode);
        out += fields + file.Stamp + " " + WrittenPath(file.Path) + "\n";
    }
    for (const std::string& dir : manifest.Dirs) out += "dir " + WrittenPath(dir) + "\n";
    return out;
}

bool ParseManifest(std::string_view text, Manifest& manifest) {
    Manifest read;
    bool first = true, product = false;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        if (end == std::string_view::npos) return false;  // every line ends with its "\n"
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        if (first) {
            if (line != FirstLine) return false;
            first = false;
            continue;
        }
        std::string_view rest = line;
        std::string_view word = NextField(rest);
        if (word == "product" && !product) {
            if (!ReadPath(rest, read.Product)) return false;
            product = true;
        } else if (word == "version") {
            if (!rest.empty() && !ReadPath(rest, read.Version)) return false;
        } else if (word == "installed") {
            if (!StampForm(rest)) return false;
            read.Installed = std::string(rest);
        } else if (word == "file") {
            ManifestFile file;
            if (!ReadFileLine(rest, file)) return false;
            read.Files.push_back(std::move(file));
        } else if (word == "dir") {
            std::string dir;
            if (!ReadPath(rest, dir) || !MemberNamePlaceable(dir)) return false;
            read.Dirs.push_back(std::move(dir));
        } else {
            return false;
        }
    }
    if (!product) return false;
    manifest = std::move(read);
    return true;
}
