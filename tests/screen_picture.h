// Reading the headless grid back for the screen toolkit's tests: a rectangle of cells as UTF-8
// text (one line per row) and as attribute letters from a legend, in the manner of a terminal
// multiplexer's pane dump; a known pattern to draw over; whole-grid snapshots; and the cursor.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/console.h"
#include "platform/headless.h"
#include "screen/cursor.h"
#include "screen/toolkit.h"
#include "screen/video.h"
#include "tests/support/fresh.h"

// Starts the headless console and then the toolkit, in the program's order.
inline void StartToolkit() {
    StartHeadless();
    InitScreenToolkit();
}

// The cell at a 1-based column and row of the grid.
inline const Cell& CellAt(int column, int row) {
    return Console.grid[(row - 1) * GridColumns + (column - 1)];
}

// Columns x1..x2 of rows y1..y2 as UTF-8, rows separated by newlines.
inline std::string TextPicture(int x1, int y1, int x2, int y2) {
    std::string out;
    for (int row = y1; row <= y2; ++row) {
        if (row > y1) out += '\n';
        for (int column = x1; column <= x2; ++column) {
            AppendUtf8(out, Cp437ToUnicode(CellAt(column, row).ch));
        }
    }
    return out;
}

// The attributes of the same rectangle, one legend letter per cell ('?' when not in the legend).
inline std::string AttrPicture(int x1, int y1, int x2, int y2,
                               const std::map<std::uint8_t, char>& legend) {
    std::string out;
    for (int row = y1; row <= y2; ++row) {
        if (row > y1) out += '\n';
        for (int column = x1; column <= x2; ++column) {
            auto found = legend.find(CellAt(column, row).attr);
            out += found == legend.end() ? '?' : found->second;
        }
    }
    return out;
}

// Fills every row of the grid with a pattern in which neighbouring cells differ in character
// and attribute, so that any cell put back in the wrong place shows.
inline void DrawPattern() {
    for (int i = 0; i < GridColumns * Console.rows; ++i) {
        Console.grid[i] =
            Cell{static_cast<std::uint8_t>('a' + i % 26), static_cast<std::uint8_t>(0x10 + i % 7)};
    }
    NoteGridWrite();
}

// The whole grid of the current mode, character and attribute of each cell in one word.
inline std::vector<std::uint16_t> GridSnapshot() {
    std::vector<std::uint16_t> cells;
    for (int i = 0; i < GridColumns * Console.rows; ++i) {
        cells.push_back(
            static_cast<std::uint16_t>(Console.grid[i].ch | (Console.grid[i].attr << 8)));
    }
    return cells;
}

// The cursor as ReadCursor gives it.
struct CursorState {
    std::uint8_t column;  // 1-based
    std::uint8_t row;     // 1-based
    std::uint8_t start;   // start scan line
    std::uint8_t end;     // end scan line
    bool operator==(const CursorState&) const = default;
};

inline CursorState CursorNow() {
    CursorState c{};
    ReadCursor(c.column, c.row, c.start, c.end);
    return c;
}

inline std::ostream& operator<<(std::ostream& out, const CursorState& c) {
    return out << "(" << int(c.column) << ", " << int(c.row) << ") lines " << int(c.start) << ".."
               << int(c.end);
}
