// Builds compiled terminfo entries: header, names, booleans, alignment, numbers, string offsets
// and table, then, where there are user-defined capabilities, the extended section with its
// values' table followed by every name.
#include "tests/support/terminfobuild.h"

#include "platform/littleendian.h"

namespace {

// Negative values go out in two's complement: -1 as FF FF, -2 as FE FF.
void Put16(std::string& out, int value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void PutNumber(std::string& out, int value, bool wide) {
    Put16(out, value);
    if (wide) Put16(out, value >> 16);
}

// Counts from the start of the entry, since `out` holds the whole file so far; the 16-bit parts
// that follow begin at an even offset.
void Align(std::string& out) {
    if (out.size() % 2 != 0) out += '\0';
}

// The number of slots a map by index needs.
template <typename T>
int SlotsOf(const std::map<int, T>& byIndex) {
    // Slots run from 0 to the highest index, so indexes 2 and 5 need six slots, and the builder
    // fills the gaps as absent.
    return byIndex.empty() ? 0 : byIndex.rbegin()->first + 1;
}

}  // namespace

std::string BuildTerminfo(const TestTerminfo& entry, TestTerminfoLayout* layout) {
    TestTerminfoLayout where;
    std::string table;
    // An offset of -1 marks an absent string, and slots without a value keep it.
    std::vector<int> offsets(static_cast<std::size_t>(SlotsOf(entry.strings)), -1);
    for (const auto& [index, value] : entry.strings) {
        offsets[static_cast<std::size_t>(index)] = static_cast<int>(table.size());
        // The terminator is stored too, so an empty string still takes one byte and stays distinct
        // from an absent one.
        table += value + '\0';
    }
    std::string out;
    Put16(out, entry.wide ? 01036 : 0432);
    // The extra one counts the zero byte written behind the names.
    Put16(out, static_cast<int>(entry.names.size()) + 1);
    Put16(out, SlotsOf(entry.flags));
    Put16(out, SlotsOf(entry.numbers));
    Put16(out, static_cast<int>(offsets.size()));
    Put16(out, static_cast<int>(table.size()));
    out += entry.names + '\0';
    where.flags = out.size();
    for (int i = 0; i < SlotsOf(entry.flags); ++i) {
        auto found = entry.flags.find(i);
        out += static_cast<char>(found != entry.flags.end() ? found->second : 0);
    }
    // The default names take 34 bytes with their terminator; behind the 12-byte header, one
    // boolean brings the size to 47, so one padding byte follows.
    Align(out);
    where.numbers = out.size();
    for (int i = 0; i < SlotsOf(entry.numbers); ++i) {
        auto found = entry.numbers.find(i);
        // A gap among the numbers is written as -1, absent, whereas a gap among the booleans is 0.
        PutNumber(out, found != entry.numbers.end() ? found->second : -1, entry.wide);
    }
    where.offsets = out.size();
    for (int offset : offsets) Put16(out, offset);
    where.table = out.size();
    out += table;

    std::size_t extras =
        entry.extraFlags.size() + entry.extraNumbers.size() + entry.extraStrings.size();
    if (extras > 0) {
        // The standard string table can end at an odd offset, and the extended header has to start
        // at an even one.
        Align(out);
        std::string values;
        std::string names;
        std::vector<int> valueOffsets;
        std::vector<int> nameOffsets;
        for (const auto& [name, value] : entry.extraStrings) {
            valueOffsets.push_back(static_cast<int>(values.size()));
            values += value + '\0';
        }
        auto addName = [&](const std::string& name) {
            // Name offsets start again from 0 at the first name instead of running on from the
            // values, although both lie in one table.
            nameOffsets.push_back(static_cast<int>(names.size()));
            names += name + '\0';
        };
        // Names follow the order of the capabilities, booleans then numbers then strings, because
        // a reader matches them by position alone.
        for (const auto& extra : entry.extraFlags) addName(extra.first);
        for (const auto& extra : entry.extraNumbers) addName(extra.first);
        for (const auto& extra : entry.extraStrings) addName(extra.first);
        where.extendedHeader = out.size();
        Put16(out, static_cast<int>(entry.extraFlags.size()));
        Put16(out, static_cast<int>(entry.extraNumbers.size()));
        Put16(out, static_cast<int>(entry.extraStrings.size()));
        // Only strings have value offsets but every capability has a name offset: one boolean and
        // one string give 1 + 2 = 3.
        Put16(out, static_cast<int>(valueOffsets.size() + nameOffsets.size()));
        Put16(out, static_cast<int>(values.size() + names.size()));
        for (const auto& extra : entry.extraFlags) out += static_cast<char>(extra.second);
        Align(out);
        for (const auto& extra : entry.extraNumbers) PutNumber(out, extra.second, entry.wide);
        where.extendedOffsets = out.size();
        for (int offset : valueOffsets) Put16(out, offset);
        for (int offset : nameOffsets) Put16(out, offset);
        where.extendedTable = out.size();
        // The values must come first, as the value offsets count from the start of this table.
        out += values + names;
    }
    // Without user-defined capabilities the three extended positions keep their 0.
    if (layout != nullptr) *layout = where;
    return out;
}

// Both bytes, at `at` and `at + 1`, must already exist: the string is not grown and the position
// is not checked. Positions normally come from the layout BuildTerminfo fills in.
void PatchTerminfo16(std::string& bytes, std::size_t at, int value) {
    StoreLe16(reinterpret_cast<std::uint8_t*>(bytes.data()) + at,
              static_cast<std::uint32_t>(value));
}
