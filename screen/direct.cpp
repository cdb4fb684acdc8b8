// Direct screen writing into the console's cell grid. A run of cells starting at (column, row)
// occupies consecutive linear indexes (row - 1) * 80 + (column - 1), so it goes on at column 1
// of the next row after column 80, and column 0 is the last cell of the row above. Cells whose
// index lies outside the console's current rows are skipped when written and read as a blank on
// attribute 07h. No state of its own.
//
// The retrace wait that SnowCheck asks for has no meaning on a grid: accesses are plain.
#include "screen/direct.h"

#include <algorithm>

#include "screen/toolkiterror.h"

namespace {

constexpr int MaxLineText = 80;  // WriteAt and WriteCentered cut texts to this
constexpr int MaxRepeat = 80;    // RepeatChar's longest run
constexpr int CentreColumn = 40;
constexpr Cell BlankCell = {' ', 0x07};  // what a cell outside the grid reads as

// The linear index of the first cell of a run.
int RunStart(std::uint8_t column, std::uint8_t row) {
    return (row - 1) * GridColumns + (column - 1);
}

// The cells of the grid as it stands in the current mode.
int GridCells() {
    return GridColumns * Console.rows;
}

// The part [first, last) of the run [start, start + count) that lies inside the grid.
struct Span {
    int first;  // linear index of the first cell inside the grid
    int last;   // one past the last cell inside the grid (last <= first: none)
};

Span Clip(int start, int count) {
    return Span{std::max(start, 0), std::min(start + count, GridCells())};
}

int Length(const std::string& text) {
    return static_cast<int>(text.size());
}

// The width x2 - x1 + 1 of a rectangle modulo 256 (computed unsigned, so any int is safe).
std::uint8_t RectWidth(int x1, int x2) {
    return static_cast<std::uint8_t>(static_cast<unsigned>(x2) - static_cast<unsigned>(x1) + 1u);
}

// The text's first 80 characters.
std::string CutToLine(const std::string& text) {
    return text.substr(0, MaxLineText);
}

}  // namespace

// ---- Cell primitives -----------------------------------------------------------------------

// Writes the text's characters with one attribute as a run.
void PutText(std::uint8_t column, std::uint8_t row, ColorAttr attr, const std::string& text) {
    int start = RunStart(column, row);
    Span span = Clip(start, Length(text));
    if (span.first >= span.last) return;
    for (int i = span.first; i < span.last; ++i) {
        Console.grid[i] =
            Cell{static_cast<std::uint8_t>(text[static_cast<std::size_t>(i - start)]), attr};
    }
    NoteGridWrite();
}

// Writes the text's characters as a run, keeping the attributes there.
void PutChars(std::uint8_t column, std::uint8_t row, const std::string& text) {
    int start = RunStart(column, row);
    Span span = Clip(start, Length(text));
    if (span.first >= span.last) return;
    for (int i = span.first; i < span.last; ++i) {
        Console.grid[i].ch = static_cast<std::uint8_t>(text[static_cast<std::size_t>(i - start)]);
    }
    NoteGridWrite();
}

// Sets the attribute of a run of cells, keeping their characters.
void PutAttrs(std::uint8_t column, std::uint8_t row, ColorAttr attr, std::uint16_t count) {
    Span span = Clip(RunStart(column, row), count);
    if (span.first >= span.last) return;
    for (int i = span.first; i < span.last; ++i) Console.grid[i].attr = attr;
    NoteGridWrite();
}

void ReadScreenCells(std::uint8_t column, std::uint8_t row, Cell* dest, std::uint16_t count) {
    int start = RunStart(column, row);
    for (int i = 0; i < count; ++i) {
        int index = start + i;
        dest[i] = (index >= 0 && index < GridCells()) ? Console.grid[index] : BlankCell;
    }
}

void WriteScreenCells(const Cell* source, std::uint8_t column, std::uint8_t row,
                      std::uint16_t count) {
    int start = RunStart(column, row);
    Span span = Clip(start, count);
    if (span.first >= span.last) return;
    std::copy(source + (span.first - start), source + (span.last - start),
              Console.grid + span.first);
    NoteGridWrite();
}

// ---- Caller-facing writes ------------------------------------------------------------------

// Writes at most 80 characters of the text in the colours given.
void WriteAt(std::uint8_t column, std::uint8_t row, std::uint8_t fg, std::uint8_t bg,
             const std::string& text) {
    PutText(column, row, MakeAttr(fg, bg), CutToLine(text));
}

// Writes at most 80 characters so that they centre on column 40 (even lengths one column left
// of the exact centre); 80 characters start at column 0.
void WriteCentered(std::uint8_t row, std::uint8_t fg, std::uint8_t bg, const std::string& text) {
    std::string line = CutToLine(text);
    auto column = static_cast<std::uint8_t>(CentreColumn - Length(line) / 2);
    PutText(column, row, MakeAttr(fg, bg), line);
}

// Recolours the rectangle row by row; the coordinates are taken as 8-bit values, the width
// (x2 - x1 + 1) modulo 256, so x2 = x1 - 1 paints nothing.
void PaintAttr(int x1, int y1, int x2, int y2, std::uint8_t fg, std::uint8_t bg) {
    auto left = static_cast<std::uint8_t>(x1);
    auto top = static_cast<std::uint8_t>(y1);
    auto bottom = static_cast<std::uint8_t>(y2);
    ColorAttr attr = MakeAttr(fg, bg);
    std::uint8_t count = RectWidth(x1, x2);
    for (int row = top; row <= bottom; ++row) {
        PutAttrs(left, static_cast<std::uint8_t>(row), attr, count);
    }
}

// Paints the rectangle's attributes first, then fills its characters; clears ToolkitError.
void FillArea(int x1, int y1, int x2, int y2, std::uint8_t fg, std::uint8_t bg, char ch) {
    ToolkitError = 0;
    PaintAttr(x1, y1, x2, y2, fg, bg);
    auto left = static_cast<std::uint8_t>(x1);
    auto top = static_cast<std::uint8_t>(y1);
    auto bottom = static_cast<std::uint8_t>(y2);
    std::string run = RepeatChar(RectWidth(x1, x2), ch);
    for (int row = top; row <= bottom; ++row) PutChars(left, static_cast<std::uint8_t>(row), run);
}

// ---- Text helpers --------------------------------------------------------------------------

// count copies of ch, the count taken modulo 256; a count above 80 gives one character.
std::string RepeatChar(int count, char ch) {
    int n = count & 0xFF;
    if (n > MaxRepeat) n = 1;
    return std::string(static_cast<std::size_t>(n), ch);
}

// The text cut or filled up to exactly `width` characters; the width is a text length, so it
// is taken modulo 256 like every length of a short text.
std::string PadText(const std::string& text, int width, char fill) {
    auto size = static_cast<std::size_t>(width & 0xFF);
    std::string padded = text.substr(0, size);
    padded.resize(size, fill);
    return padded;
}

// The text with a..z turned into A..Z; every other byte as it was.
std::string UpperText(const std::string& text) {
    std::string upper = text;
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}
