// The terminfo target. The input is a compiled entry's file, read as the terminal back end reads
// one; the same bytes are also expanded as one template, whether they are an entry or not.
//
// Checked: an entry that reads has every string of it (standard and user-defined) inside its
// table and ending there, every user-defined capability a kind, and each user-defined string
// found by its name (the first of that name); reading the same bytes again gives the same entry;
// every string capability the back end uses, and every user-defined one, expands with the
// parameters the back end passes and others at the edges of an int, and no expansion grows beyond a
// bound of its template's length (a field's width is capped).
#include <climits>
#include <cstring>
#include <string>

#include "fuzz/harness.h"
#include "fuzz/targets.h"
#include "terminal/terminfo.h"

namespace {

constexpr const char* StringNames[] = {"clear", "ed",    "cup",   "cud1",  "home", "civis", "cnorm",
                                       "smacs", "blink", "bold",  "smcup", "rev",  "smul",  "rmacs",
                                       "sgr0",  "rmcup", "acsc",  "smam",  "rmam", "enacs", "setf",
                                       "setb",  "kmous", "setaf", "setab"};
// The user-defined strings the back end asks for.
constexpr const char* ExtraNames[] = {"Ss", "Se"};
constexpr int Params[2][TerminfoParamsMax] = {
    {24, 79, 0, 1, 255, 7, 3, 16, 256},
    {INT_MIN, INT_MAX, -1, 0, INT_MAX, INT_MIN, -2, 1, 0x1000000},
};
// The most bytes one template byte may expand to: a field of the widest width kept.
constexpr std::size_t ExpansionPerByte = 4096;

// Checks that a string value lies inside the entry's table and ends there.
void CheckInTable(const TerminfoEntry& entry, int offset) {
    if (offset < 0) return;
    FuzzCheck(static_cast<std::size_t>(offset) < entry.table.size(),
              "a string's offset is outside the table");
    FuzzCheck(std::memchr(entry.table.data() + offset, '\0',
                          entry.table.size() - static_cast<std::size_t>(offset)) != nullptr,
              "a string does not end inside the table");
}

// Expands a template with both sets of parameters and checks the bound.
void CheckExpansion(const char* templ) {
    std::size_t bound = (std::strlen(templ) + 1) * ExpansionPerByte;
    for (const auto& params : Params) {
        std::string out = TerminfoExpandList(templ, params, TerminfoParamsMax);
        FuzzCheck(out.size() <= bound, "an expansion grew beyond its bound");
        FuzzCheck(TerminfoWithoutPadding(out.c_str()).size() <= out.size(),
                  "removing padding added bytes");
    }
}

}  // namespace

int FuzzTerminfo(const std::uint8_t* data, std::size_t size) {
    TerminfoEntry entry;
    if (TerminfoParse(data, size, entry)) {
        for (int offset : entry.strings) CheckInTable(entry, offset);
        for (const TerminfoExtra& extra : entry.extras) {
            FuzzCheck(extra.kind == 'b' || extra.kind == 'n' || extra.kind == 's',
                      "a user-defined capability of no kind");
            if (extra.kind == 's') CheckInTable(entry, extra.value);
        }
        TerminfoEntry again;
        FuzzCheck(TerminfoParse(data, size, again) && again.names == entry.names &&
                      again.table == entry.table && again.strings == entry.strings &&
                      again.extras.size() == entry.extras.size(),
                  "the same bytes read as another entry");
        for (const char* name : StringNames) {
            if (const char* value = TerminfoString(entry, name)) CheckExpansion(value);
        }
        for (const char* name : ExtraNames) {
            if (const char* value = TerminfoString(entry, name)) CheckExpansion(value);
        }
        for (std::size_t i = 0; i < entry.extras.size(); ++i) {
            const TerminfoExtra& extra = entry.extras[i];
            if (extra.kind != 's' || extra.value < 0) continue;
            const char* value = entry.table.c_str() + extra.value;
            CheckExpansion(value);
            // The first of its name, where that is no standard one, is what a look-up finds.
            bool first = true;
            for (std::size_t j = 0; j < i && first; ++j) {
                first = entry.extras[j].kind != 's' || entry.extras[j].name != extra.name;
            }
            bool standard = false;
            for (const char* name : StringNames) standard = standard || extra.name == name;
            if (first && !standard) {
                FuzzCheck(TerminfoString(entry, extra.name.c_str()) == value,
                          "a user-defined string is not found by its name");
            }
        }
    } else {
        FuzzCheck(entry.names.empty() && entry.strings.empty() && entry.extras.empty(),
                  "an entry that did not read left capabilities behind");
    }
    std::string templ(reinterpret_cast<const char*>(data), size);
    CheckExpansion(templ.c_str());
    return 0;
}
