// The three life fields of the installer record: their data written and read back, and the
// text work sfxpack does before they are stored (wrapping the licence, splitting the command).
#include "payload/productlife.h"

namespace {

// A tab is widened to the next multiple of this many columns, since LicenceDataSound refuses a tab
// byte in stored text.
constexpr std::size_t TabWidth = 8;

// The licence field's text, when its data is one: printable code page 437 and line ends only.
bool LicenceDataSound(const std::vector<std::uint8_t>& data) {
    if (data.size() > MaxLicenceSize) return false;
    // Of the bytes below 0x20 only the line feed passes, so a carriage return or a tab makes the
    // whole field unsound, not just its line.
    for (std::uint8_t byte : data)
        if (byte == 0 || (byte < 0x20 && byte != '\n')) return false;
    return true;
}

// The run field's words, split at their NUL ends; empty when the data is malformed.
std::vector<std::string> RunWords(const std::vector<std::uint8_t>& data) {
    std::vector<std::string> words;
    // The closing NUL means the loop below pushes every word, the last included, and at least one,
    // which the look at words[0] relies on.
    if (data.empty() || data.back() != 0 || data.size() > MaxRunSize) return {};
    std::string word;
    for (std::uint8_t byte : data) {
        if (byte == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word += static_cast<char>(byte);
        }
    }
    // Only the first word must have text; a later one may be empty and is kept as an empty
    // argument.
    if (words[0].empty()) return {};
    return words;
}

}  // namespace

// Presence alone counts: a field whose data ProductLifeOf would reject still answers true.
bool HoldsProductLife(const InstallerRecord& record) {
    return FindRecordField(record, RecordTag::Licence) != nullptr ||
           FindRecordField(record, RecordTag::Run) != nullptr ||
           FindRecordField(record, RecordTag::Manifest) != nullptr;
}

// Each field is judged on its own, so a malformed licence comes back empty without costing the run
// command or the manifest switch.
ProductLife ProductLifeOf(const InstallerRecord& record) {
    ProductLife life;
    if (const RecordField* field = FindRecordField(record, RecordTag::Licence);
        field != nullptr && LicenceDataSound(field->Data)) {
        life.Licence.assign(field->Data.begin(), field->Data.end());
    }
    if (const RecordField* field = FindRecordField(record, RecordTag::Run))
        life.Run = RunWords(field->Data);
    if (const RecordField* field = FindRecordField(record, RecordTag::Manifest))
        life.Manifest = field->Data.size() == 1 && field->Data[0] == 1;
    return life;
}

// An empty value drops its field. Sizes and characters are not checked here, and ProductLifeOf
// reads back as empty what breaks its rules, so the caller must keep to them.
void SetProductLife(InstallerRecord& record, const ProductLife& life) {
    if (life.Licence.empty()) {
        DropRecordField(record, RecordTag::Licence);
    } else {
        SetRecordField(record, RecordTag::Licence,
                       std::vector<std::uint8_t>(life.Licence.begin(), life.Licence.end()));
    }
    if (life.Run.empty()) {
        DropRecordField(record, RecordTag::Run);
    } else {
        std::vector<std::uint8_t> data;
        for (const std::string& word : life.Run) {
            data.insert(data.end(), word.begin(), word.end());
            data.push_back(0);
        }
        SetRecordField(record, RecordTag::Run, std::move(data));
    }
    if (life.Manifest) {
        SetRecordField(record, RecordTag::Manifest, {1});
    } else {
        DropRecordField(record, RecordTag::Manifest);
    }
}

std::vector<std::string> LicenceLines(const std::string& licence) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < licence.size()) {
        std::size_t end = licence.find('\n', at);
        if (end == std::string::npos) end = licence.size();
        lines.push_back(licence.substr(at, end - at));
        // Stepping past the line end means a closing one adds no extra line: "a\n\nb\n" gives "a",
        // "" and "b".
        at = end + 1;
    }
    return lines;
}

// The width must be at least 1, because a cut at 0 would take nothing off the line and the loop
// would not end.
std::string WrapLicence(std::string_view text, std::size_t width) {
    std::string out;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (raw.ends_with('\r')) raw.remove_suffix(1);
        std::string line;
        for (char c : raw) {
            if (c == '\t') {
                // After "ab" a tab adds 8 - 2 = 6 blanks; at column 8 it adds a full 8.
                line.append(TabWidth - line.size() % TabWidth, ' ');
            } else {
                line += c;
            }
        }
        // Cut the line into pieces of at most `width`, at the last blank that allows it.
        do {
            // The body runs once even for an empty line, which keeps the blank lines between
            // paragraphs.
            std::size_t cut = line.size();
            std::size_t next = cut;
            if (line.size() > width) {
                // The search starts at index width, so a piece may fill the width exactly with its
                // blank just beyond. With width 10, "hello world foo" is cut at 5 into "hello" and
                // "world foo".
                cut = line.rfind(' ', width);
                if (cut == std::string::npos || cut == 0) {
                    // A word longer than the width is split hard, and no character is skipped.
                    cut = width;
                    next = width;
                } else {
                    next = cut + 1;
                }
            }
            std::string piece = line.substr(0, cut);
            while (!piece.empty() && piece.back() == ' ') piece.pop_back();
            out += piece + "\n";
            line.erase(0, next);
            // After a cut at a blank, the rest of that run of blanks goes too, so the next piece
            // starts with text.
            if (next > cut)
                line.erase(0, line.find_first_not_of(' ') == std::string::npos
                                  ? line.size()
                                  : line.find_first_not_of(' '));
        } while (!line.empty());
    }
    return out;
}

// Quotes only group and are dropped, even inside a word: "a b"c is the one word a bc. There is no
// escape for a quote, and problem is written only on failure.
std::vector<std::string> SplitRunCommand(std::string_view command, std::string& problem) {
    std::vector<std::string> words;
    std::size_t at = 0;
    for (;;) {
        while (at < command.size() && (command[at] == ' ' || command[at] == '\t')) ++at;
        if (at == command.size()) break;
        std::string word;
        bool quoted = false;
        while (at < command.size() && (quoted || (command[at] != ' ' && command[at] != '\t'))) {
            if (command[at] == '"') {
                quoted = !quoted;
            } else {
                word += command[at];
            }
            ++at;
        }
        if (quoted) {
            problem = "a double quote is not closed";
            return {};
        }
        words.push_back(std::move(word));
    }
    // A first word given as "" is refused here as well, since RunWords would reject the stored
    // field.
    if (words.empty() || words[0].empty()) {
        problem = "names no member to run";
        return {};
    }
    return words;
}
