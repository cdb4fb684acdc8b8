// The progress display: three fields of 50 cells from column 26 of the status panel, the
// current action on row 19, the file bar on row 22 and the overall bar on row 23. A bar shows a
// whole percentage as one full block per 2 % and a half block for an odd one.
//
// The bars are redrawn every 10 member bytes, mostly with the same picture. A bar is not
// written again while it is known to show the percentage asked for: `Progress.writesMark` is
// the grid's write count right after the display's own last write, so a different count means
// someone else has written (a message box, say) and no bar is known to be intact any more. The
// three fields never overlap, so the display's own writes keep the other fields intact. A bar
// known to be intact that changes its percentage is written only from the old percentage's
// last block to the new one's, the cells that can differ.
//
// A bar also keeps the run of parts, for its total, that give the percentage it shows, so a
// redraw with a part inside that run needs no floating point at all. The percentage of a part
// is monotone in the part for a fixed total, so the parts of one percentage form one run.
#include "installer/progress.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/console.h"
#include "screen/direct.h"
#include "screen/video.h"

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
    std::int32_t total = 0;   // the total of the run of parts below
    std::int32_t low = 1;     // parts low..high of `total` show `percent` (none when low > high)
    std::int32_t high = 0;
};

struct ProgressState {
    BarState file;                 // the file bar
    BarState overall;              // the overall bar
    std::uint32_t writesMark = 0;  // Console.writes right after the display's last own write
    bool wholeRedraws = false;     // a changed bar is written whole (the plain path, for tests)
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

// The percentage a bar shows for a part of a total. Percentages beyond 0..100 arise only from
// damaged archives and are shown as an empty or a full bar.
int ShownPercent(std::int32_t part, std::int32_t total) {
    std::int64_t whole = WholePercent(part, total);
    return whole < 0 ? 0 : (whole > 100 ? 100 : static_cast<int>(whole));
}

// The last part from `part` on that still shows `percent` of `total`. It is estimated from
// where the next percentage begins and then checked: since the percentage is monotone in the
// part, every part between `part` and a part that shows `percent` shows it too. When the
// estimate cannot be confirmed in a few steps, the run is `part` alone.
std::int32_t LastPartOfPercent(std::int32_t part, std::int32_t total, int percent) {
    constexpr int Steps = 3;
    if (total <= 0) return part;
    if (percent >= 100) return ShownPercent(INT32_MAX, total) == percent ? INT32_MAX : part;
    double next = (percent + 0.5) / (100.0 / static_cast<double>(total));
    std::int64_t high = static_cast<std::int64_t>(std::ceil(next)) - 1;
    high = std::clamp<std::int64_t>(high, part, INT32_MAX);
    for (int step = 0; step < Steps && high < INT32_MAX; ++step) {
        if (ShownPercent(static_cast<std::int32_t>(high + 1), total) != percent) break;
        ++high;
    }
    for (int step = 0; high > part; ++step) {
        if (ShownPercent(static_cast<std::int32_t>(high), total) == percent) break;
        high = step < Steps ? high - 1 : part;
    }
    return static_cast<std::int32_t>(high);
}

// The character of cell `cell` (from 0) of the bar of a whole percentage.
char BarCell(int percent, int cell) {
    if (cell < percent / 2) return FullBlock;
    return cell == percent / 2 && percent % 2 != 0 ? HalfBlock : ' ';
}

// Draws one bar unless it would show what it shows already.
void DrawBar(BarState& bar, std::uint8_t row, std::uint8_t fg, std::int32_t part,
             std::int32_t total) {
    NoteForeignWrites();
    if (bar.percent != NoPercent && total == bar.total && part >= bar.low && part <= bar.high) {
        return;
    }
    int percent = ShownPercent(part, total);
    bar.total = total;
    bar.low = part;
    bar.high = LastPartOfPercent(part, total, percent);
    if (percent == bar.percent) return;
    if (bar.percent == NoPercent || Progress.wholeRedraws) {
        std::string text = RepeatChar(percent / 2, FullBlock);
        if (percent % 2 != 0) text += HalfBlock;
        WriteAt(FieldColumn, row, fg, ColourBlack, PadText(text, FieldWidth, ' '));
    } else {
        // The field shows bar.percent in these colours (nothing else has written since), so
        // only the cells from the old percentage's last block to the new one's can differ.
        int first = std::min(percent, bar.percent) / 2;
        int last = std::min(std::max(percent, bar.percent) / 2, FieldWidth - 1);
        std::string text;
        for (int cell = first; cell <= last; ++cell) text += BarCell(percent, cell);
        WriteAt(static_cast<std::uint8_t>(FieldColumn + first), row, fg, ColourBlack, text);
    }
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
    WriteAt(FieldColumn, ActionRow, ColourWhite, ColourDarkGrey, PadText(text, FieldWidth, ' '));
    MarkOwnWrite();
}

void DrawFileBar(std::int32_t part, std::int32_t total) {
    DrawBar(Progress.file, FileBarRow, ColourYellow, part, total);
}

void DrawOverallBar(std::int32_t part, std::int32_t total) {
    DrawBar(Progress.overall, OverallBarRow, ColourLightCyan, part, total);
}

void SetBarCellRedrawsOff(bool off) {
    Progress.wholeRedraws = off;
}
