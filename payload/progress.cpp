// The progress display: three fields of 50 cells from column 26 of the status panel, the
// current action on row 19, the file bar on row 22 and the overall bar on row 23. A bar shows a
// whole percentage as one full block per 2 % and a half block for an odd one.
//
// The bars are redrawn every 10 member bytes, mostly with the same picture. A bar is not
// written again while it is known to show the percentage asked for: `Progress.writesMark` is
// the grid's write count right after the display's own last write, so a different count means
// someone else has written (a message box, say) and no bar is known to be intact any more. The
// three fields never overlap, so the display's own writes keep the other fields intact.
#include "payload/progress.h"

#include <cmath>

#include "platform/console.h"
#include "screen/direct.h"

namespace {

constexpr std::uint8_t FieldColumn = 26;
constexpr int FieldWidth = 50;
constexpr std::uint8_t ActionRow = 19;
constexpr std::uint8_t FileBarRow = 22;
constexpr std::uint8_t OverallBarRow = 23;
constexpr char FullBlock = static_cast<char>(219);  // stands for 2 percent
constexpr char HalfBlock = static_cast<char>(221);  // the odd percent left over
constexpr int NoPercent = -1;

struct BarState {
    int percent = NoPercent;  // what the bar's cells show, NoPercent when not known
};

struct ProgressState {
    BarState file;                 // the file bar
    BarState overall;              // the overall bar
    std::uint32_t writesMark = 0;  // Console.writes right after the display's last own write
};

ProgressState Progress;

// The percentage rounded half away from zero, before it is stored in 8 bits.
std::int64_t WholePercent(std::int32_t part, std::int32_t total) {
    if (total == 0) return 0;
    double percent = 100.0 / static_cast<double>(total) * static_cast<double>(part);
    return static_cast<std::int64_t>(std::round(percent));
}

// Forgets what the bars show when anything else has written to the grid since the display's
// last own write.
void NoteForeignWrites() {
    if (Console.writes != Progress.writesMark) {
        Progress.file.percent = NoPercent;
        Progress.overall.percent = NoPercent;
    }
}

void MarkOwnWrite() {
    Progress.writesMark = Console.writes;
}

// Draws one bar unless it would show what it shows already. Percentages beyond 0..100 arise
// only from damaged archives and are drawn as an empty or a full bar.
void DrawBar(BarState& bar, std::uint8_t row, std::uint8_t fg, std::int32_t part,
             std::int32_t total) {
    std::int64_t whole = WholePercent(part, total);
    int percent = whole < 0 ? 0 : (whole > 100 ? 100 : static_cast<int>(whole));
    NoteForeignWrites();
    if (percent == bar.percent) return;
    std::string text = RepeatChar(percent / 2, FullBlock);
    if (percent % 2 != 0) text += HalfBlock;
    WriteAt(FieldColumn, row, fg, 0, PadText(text, FieldWidth, ' '));
    bar.percent = percent;
    MarkOwnWrite();
}

}  // namespace

// part of total as a whole percentage, halves rounded away from zero, kept in 8 bits.
std::uint8_t PercentOf(std::int32_t part, std::int32_t total) {
    return static_cast<std::uint8_t>(WholePercent(part, total) & 0xFF);
}

// Writes the text, cut or filled to 50 characters, into the current-action field.
void ShowAction(const std::string& text) {
    NoteForeignWrites();
    WriteAt(FieldColumn, ActionRow, 15, 8, PadText(text, FieldWidth, ' '));
    MarkOwnWrite();
}

void DrawFileBar(std::int32_t part, std::int32_t total) {
    DrawBar(Progress.file, FileBarRow, 14, part, total);
}

void DrawOverallBar(std::int32_t part, std::int32_t total) {
    DrawBar(Progress.overall, OverallBarRow, 11, part, total);
}
