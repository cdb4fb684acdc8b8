// Reading and writing product files. A file is read line by line into an empty product, and
// the keys it does not give take their neutral defaults at the end; each value is unquoted,
// converted from UTF-8 to code page 437 and judged by the product's own limits (ProductTextProblem)
// before it is taken, so the first line in error stops the reading with its number.
#include "pack/productfile.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "pack/hostfile.h"
#include "pack/productdefaults.h"
#include "platform/codepage.h"

namespace {

constexpr std::size_t MaxProductFileSize = 1 << 16;  // far more than any product file needs
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// A key of the file: its name, the kind of text it sets, and how many lines it may give.
struct ProductKey {
    std::string_view name;  // as written in the file
    ProductText kind;       // the text it sets
    int lines;              // 1 for a single setting, else the panel's lines
};

constexpr ProductKey ProductKeys[] = {
    {"name", ProductText::Name, 1},
    {"version", ProductText::Version, 1},
    {"title", ProductText::Title, 1},
    {"notice", ProductText::Notice, 1},
    {"drive", ProductText::Drive, 1},
    {"directory", ProductText::Directory, 1},
    {"intro", ProductText::Intro, IntroLineCount},
    {"notes-title", ProductText::PanelTitle, 1},
    {"notes", ProductText::Panel, PanelLineCount},
};
constexpr std::size_t NameKey = 0;  // the keys the default title is made of, and the title's
constexpr std::size_t VersionKey = 1;
constexpr std::size_t TitleKey = 2;
static_assert(ProductKeys[NameKey].name == "name" && ProductKeys[VersionKey].name == "version" &&
              ProductKeys[TitleKey].name == "title");

// Where the reading stands: the file's name and the line being read.
struct Reading {
    const std::string& path;  // for the errors
    int line;                 // 1-based; 0 for the file as a whole
};

[[noreturn]] void Fail(const Reading& at, const std::string& reason) {
    std::string where = at.path + (at.line > 0 ? ":" + std::to_string(at.line) : "");
    throw PackError{where + ": " + reason, ExitInput};
}

// The text without the blanks and tabs at its ends.
std::string_view Trim(std::string_view text) {
    std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The value as written, less its quotes.
std::string_view Unquote(const Reading& at, std::string_view key, std::string_view value) {
    if (value.empty() || value[0] != '"') return value;
    if (value.size() < 2 || value.back() != '"') {
        Fail(at, std::string(key) + ": a value that starts with a double quote must end with one");
    }
    return value.substr(1, value.size() - 2);
}

// The value in code page 437; every character must be a printable one the code page has.
std::string ToCodePage(const Reading& at, std::string_view key, std::string_view value) {
    std::string out;
    for (std::size_t pos = 0; pos < value.size();) {
        std::size_t start = pos;
        long ch = DecodeUtf8(value, pos);
        if (ch < 0) Fail(at, std::string(key) + " is not valid UTF-8");
        if (ch < 0x20 || ch == 0x7F) {
            char code[8];
            std::snprintf(code, sizeof code, "U+%04lX", ch);
            Fail(at, std::string(key) + " holds the control character " + code);
        }
        int cp = UnicodeToCp437(static_cast<char32_t>(ch));
        if (cp < 0) {
            Fail(at, std::string(key) + " holds \"" +
                         std::string(value.substr(start, pos - start)) +
                         "\", which code page 437 does not have");
        }
        out += static_cast<char>(cp);
    }
    return out;
}

// How the keys were given so far.
struct KeysSeen {
    int lineOf[std::size(ProductKeys)] = {};  // the first line that gave each key; 0: not yet
    int count[std::size(ProductKeys)] = {};   // how many lines gave it
};

// The product's text a key sets: line `index` of a panel, or the single text.
std::string& TextOf(ProductData& product, ProductText kind, int index, std::string& drive) {
    switch (kind) {
        case ProductText::Name:
            return product.Name;
        case ProductText::Version:
            return product.Version;
        case ProductText::Title:
            return product.Title;
        case ProductText::Notice:
            return product.Notice;
        case ProductText::Drive:
            return drive;
        case ProductText::Directory:
            return product.DefaultDir;
        case ProductText::Intro:
            return product.IntroLines[index];
        case ProductText::PanelTitle:
            return product.PanelTitle;
        case ProductText::Panel:
            return product.PanelLines[index];
    }
    return drive;
}

// The file's value of a key in UTF-8, as the writer puts it: quoted where blanks at its ends or
// a leading quote would otherwise be lost.
std::string WrittenValue(const std::string& text) {
    std::string value = Cp437ToUtf8(text);
    bool quote =
        !value.empty() && (value.front() == ' ' || value.back() == ' ' || value.front() == '"');
    return quote ? "\"" + value + "\"" : value;
}

}  // namespace

ProductData ParseProductFile(std::string_view text, const std::string& path,
                             std::vector<std::string>* defaulted, ProductLifeKeys* life) {
    if (life != nullptr) life->productPath = path;
    ProductData product{};
    std::string drive;
    KeysSeen seen;
    if (text.starts_with(ByteOrderMark)) text.remove_prefix(ByteOrderMark.size());
    Reading at{path, 0};
    while (!text.empty()) {
        ++at.line;
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        line = Trim(line);
        if (line.empty() || line[0] == '#') continue;

        std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) Fail(at, "not a setting; write KEY = VALUE");
        std::string_view key = Trim(line.substr(0, equals));
        std::size_t k = 0;
        while (k < std::size(ProductKeys) && ProductKeys[k].name != key) ++k;
        if (k == std::size(ProductKeys) && life != nullptr &&
            TakeLifeKey(key, Trim(line.substr(equals + 1)), at.line, *life)) {
            continue;
        }
        if (k == std::size(ProductKeys)) {
            Fail(at, key.empty() ? "a setting without a key; write KEY = VALUE"
                                 : "unknown key \"" + std::string(key) + "\"");
        }
        const ProductKey& entry = ProductKeys[k];
        std::string value = ToCodePage(at, key, Unquote(at, key, Trim(line.substr(equals + 1))));
        if (entry.kind == ProductText::Drive && value.size() == 1 && value[0] >= 'a' &&
            value[0] <= 'z') {
            value[0] = static_cast<char>(value[0] - 'a' + 'A');
        }
        if (std::string problem = ProductTextProblem(entry.kind, value); !problem.empty()) {
            Fail(at, std::string(key) + " " + problem);
        }

        if (entry.lines == 1 && seen.count[k] > 0) {
            Fail(at, std::string(key) + " is given twice (first on line " +
                         std::to_string(seen.lineOf[k]) + ")");
        }
        if (seen.count[k] == entry.lines) {
            Fail(at, std::string(key) + ": the panel has " + std::to_string(entry.lines) +
                         " lines; this is one more");
        }
        if (seen.count[k] == 0) {
            seen.lineOf[k] = at.line;
            for (int i = 0; i < entry.lines; ++i) TextOf(product, entry.kind, i, drive).clear();
        }
        TextOf(product, entry.kind, seen.count[k]++, drive) = value;
    }
    // Every default is made from the name, so a file must give one.
    if (seen.count[NameKey] == 0) {
        at.line = 0;
        Fail(at, "no name given; a product file names its product");
    }
    // The keys not given take their neutral defaults, in the keys' order, so that the version
    // is known before the texts made of it.
    for (std::size_t k = 0; k < std::size(ProductKeys); ++k) {
        if (seen.count[k] > 0) continue;
        const ProductKey& entry = ProductKeys[k];
        for (int i = 0; i < entry.lines; ++i) {
            TextOf(product, entry.kind, i, drive) = DefaultProductText(entry.kind, i, product);
        }
        if (defaulted != nullptr) {
            defaulted->push_back(path + ": " + std::string(entry.name) +
                                 " not given, defaulted to " +
                                 DefaultDescription(entry.kind, product));
        }
    }
    product.DefaultDrive = drive[0];

    // A title made of the name and the version must leave them room.
    if (seen.count[TitleKey] == 0) {
        std::string problem = ProductTextProblem(ProductText::Title, product.Title);
        if (!problem.empty()) {
            at.line = std::max(seen.lineOf[NameKey], seen.lineOf[VersionKey]);
            Fail(at, "the title made of the name and the version, \"" + Cp437ToUtf8(product.Title) +
                         "\", " + problem + "; give a title");
        }
    }
    return product;
}

ProductData ReadProductFile(const std::string& path, std::vector<std::string>* defaulted,
                            ProductLifeKeys* life) {
    std::uint64_t size = 0;
    HostFile file = OpenRegularFile(path, "rb", "read", size);
    std::string text(MaxProductFileSize + 1, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), file.get()));
    if (std::ferror(file.get())) FailOnFile("read", path);
    if (text.size() > MaxProductFileSize) {
        throw PackError{path + " is larger than a product file can be (" +
                            std::to_string(MaxProductFileSize / 1024) + " KiB)",
                        ExitInput};
    }
    return ParseProductFile(text, path, defaulted, life);
}

std::string ProductFileText(const ProductData& product) {
    std::string out = "# The product of an installer, for sfxpack build --product FILE.\n";
    ProductData copy = product;
    std::string drive(1, product.DefaultDrive);
    for (const ProductKey& key : ProductKeys) {
        for (int i = 0; i < key.lines; ++i) {
            std::string value = WrittenValue(TextOf(copy, key.kind, i, drive));
            out += std::string(key.name) + " =" + (value.empty() ? "" : " " + value) + "\n";
        }
    }
    return out;
}
