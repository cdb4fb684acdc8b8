// The life's keys turned, once the payload's member names are known, into the record's
// fields, and those fields shown again.
#include "pack/lifebuild.h"

#include <algorithm>
#include <cstdio>

#include "pack/hostfile.h"
#include "platform/codepage.h"

namespace {

constexpr std::size_t MaxLicenceFileSize = 1 << 20;  // the text before wrapping

// The licence's text in code page 437, tabs and line ends kept; every other character must be
// a printable one the code page has. Fails naming the text's own line.
std::string LicenceInCodePage(const ProductLifeKeys& keys, std::string_view text) {
    std::string out;
    int textLine = 1;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const long ch = DecodeUtf8(text, pos);
        // Built only for a failure: a licence may hold a million characters.
        const auto where = [&] {
            return "license: line " + std::to_string(textLine) + " of " + keys.licencePath;
        };
        if (ch < 0) FailOnLine(keys.productPath, keys.licenceLine, where() + " is not valid UTF-8");
        if (ch == '\n' || ch == '\r' || ch == '\t') {
            if (ch == '\n') ++textLine;
            out += static_cast<char>(ch);
            continue;
        }
        const int cp = ch < 0x20 || ch == 0x7F ? -1 : UnicodeToCp437(static_cast<char32_t>(ch));
        if (cp < 0) {
            FailOnLine(keys.productPath, keys.licenceLine,
                       where() + " holds \"" + std::string(text.substr(start, pos - start)) +
                           "\", which code page 437 does not have");
        }
        out += static_cast<char>(cp);
    }
    return out;
}

// The licence file's path: as written when absolute, else beside the product file.
std::string LicenceFilePath(const ProductLifeKeys& keys) {
    if (keys.licencePath.starts_with('/')) return keys.licencePath;
    const std::size_t slash = keys.productPath.rfind('/');
    if (slash == std::string::npos) return keys.licencePath;
    return keys.productPath.substr(0, slash + 1) + keys.licencePath;
}

// Reads, converts and wraps the licence.
std::string ReadLicence(const ProductLifeKeys& keys) {
    const std::string path = LicenceFilePath(keys);
    std::uint64_t size = 0;
    std::string text;
    try {
        HostFile file = OpenRegularFile(path, "rb", "read", size);
        text.resize(MaxLicenceFileSize + 1);
        text.resize(std::fread(text.data(), 1, text.size(), file.get()));
        if (std::ferror(file.get())) FailOnFile("read", path);
    } catch (const PackError& error) {
        FailOnLine(keys.productPath, keys.licenceLine, "license: " + error.message);
    }
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    std::string wrapped = WrapLicence(LicenceInCodePage(keys, text), LicenceWidth);
    while (wrapped.ends_with("\n\n")) wrapped.pop_back();
    if (wrapped.find_first_not_of('\n') == std::string::npos)
        FailOnLine(keys.productPath, keys.licenceLine, "license: " + path + " holds no text");
    if (wrapped.size() > MaxLicenceSize) {
        FailOnLine(keys.productPath, keys.licenceLine,
                   "license: " + path + " is " + std::to_string(wrapped.size()) +
                       " bytes once wrapped; an installer holds at most " +
                       std::to_string(MaxLicenceSize) + " (24 KiB)");
    }
    return wrapped;
}

// The run command's words, its member in the archive's form, found among the members.
std::vector<std::string> RunWordsOf(const ProductLifeKeys& keys,
                                    const std::vector<std::string>& members) {
    std::string problem;
    std::vector<std::string> words = SplitRunCommand(keys.run, problem);
    if (words.empty()) FailOnLine(keys.productPath, keys.runLine, "run " + problem);
    std::string member;
    if (!Utf8ToCp437(words[0], member))
        FailOnLine(keys.productPath, keys.runLine, "run: code page 437 cannot write " + words[0]);
    std::replace(member.begin(), member.end(), '/', '\\');
    const bool found = std::any_of(members.begin(), members.end(), [&](std::string name) {
        std::replace(name.begin(), name.end(), '/', '\\');
        return name == member;
    });
    if (!found) {
        FailOnLine(keys.productPath, keys.runLine,
                   "run: " + words[0] + " is not a member of the payload; name a file it installs");
    }
    words[0] = member;
    std::string length;
    for (const std::string& word : words) length += word + '\0';
    if (length.size() > MaxRunSize) {
        FailOnLine(
            keys.productPath, keys.runLine,
            "run is longer than an installer holds (" + std::to_string(MaxRunSize) + " bytes)");
    }
    return words;
}

// A run word as a product file writes it: quoted when it holds a blank or is empty.
std::string WrittenWord(const std::string& word) {
    if (!word.empty() && word.find_first_of(" \t") == std::string::npos) return word;
    std::string quoted(1, '"');
    quoted.append(word);
    quoted.push_back('"');
    return quoted;
}

// The run command as written, the member with "/" between components.
std::string RunText(const ProductLife& life) {
    std::string text;
    for (std::size_t i = 0; i < life.Run.size(); ++i) {
        std::string word = i == 0 ? Cp437ToUtf8(life.Run[0]) : life.Run[i];
        if (i == 0) std::replace(word.begin(), word.end(), '\\', '/');
        if (i > 0) text.push_back(' ');
        text.append(WrittenWord(word));
    }
    return text;
}

}  // namespace

ProductLife MakeProductLife(const ProductLifeKeys& keys, const std::vector<std::string>& members) {
    ProductLife life;
    if (!keys.licencePath.empty()) life.Licence = ReadLicence(keys);
    if (!keys.run.empty()) life.Run = RunWordsOf(keys, members);
    life.Manifest = keys.manifest;
    return life;
}

std::string ProductLifeText(const ProductLife& life) {
    std::string out;
    if (!life.Licence.empty()) {
        out += "# license: " + std::to_string(LicenceLines(life.Licence).size()) +
               " lines; the installer's --license prints them\n";
    }
    out += "run =";
    if (!life.Run.empty()) out.append(" ").append(RunText(life));
    out += "\n";
    out += std::string("manifest = ") + (life.Manifest ? "yes" : "no") + "\n";
    return out;
}

std::string ProductLifeLine(const ProductLife& life) {
    std::string line = "Licence: ";
    line += life.Licence.empty() ? "none"
                                 : std::to_string(life.Licence.size()) + " bytes in " +
                                       std::to_string(LicenceLines(life.Licence).size()) + " lines";
    line += "; run: " + (life.Run.empty() ? std::string("nothing") : RunText(life));
    line += std::string("; manifest: ") + (life.Manifest ? "written" : "not written");
    return line;
}
