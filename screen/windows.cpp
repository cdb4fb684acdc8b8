// Screen save and restore. Two independent stores, both in memory from the program's pool:
// - the slot table: 20 entries (numbered 1..20), each empty or owning a SaveSlot record with the
//   whole screen (rows x 80 cells from (1, 1)) and the cursor as ReadCursor gave it;
// - the window stack: up to 30 SavedWindow records, each the rectangle an open window covers
//   (8-bit corners, already enlarged for a shadow), its cells row by row, and the cursor.
// Every allocation is preceded by a test against the pool's largest free block. A failure sets
// ToolkitError and leaves no partly made record behind.
#include "screen/windows.h"

#include <new>

#include "platform/console.h"
#include "platform/memory.h"
#include "screen/boxes.h"
#include "screen/cursor.h"
#include "screen/direct.h"
#include "screen/toolkiterror.h"
#include "screen/video.h"

namespace {

// A whole screen with its cursor.
struct SaveSlot {
    std::uint8_t cursorColumn;  // cursor column, 1-based, as ReadCursor gave it when saved
    std::uint8_t cursorRow;     // cursor row, 1-based
    std::uint8_t cursorStart;   // cursor start scan line
    std::uint8_t cursorEnd;     // cursor end scan line
    std::uint8_t rows;          // ScreenRows when the cells were saved
    Cell* cells;                // rows x 80 cells from column 1, row 1, row by row
};

// The area under an open window with the cursor from before it was drawn.
struct SavedWindow {
    Cell* cells;                // w x h cells, row by row (null when the rectangle is empty)
    std::uint8_t x1, y1;        // top-left corner of the saved rectangle
    std::uint8_t x2, y2;        // bottom-right corner
    std::uint8_t cursorColumn;  // cursor column, as ReadCursor gave it before the drawing
    std::uint8_t cursorRow;     // cursor row
    std::uint8_t cursorStart;   // cursor start scan line
    std::uint8_t cursorEnd;     // cursor end scan line
};

struct WindowsState {
    SaveSlot* slots[SaveSlotCount] = {};  // slot n at index n - 1; null when empty
    int occupied = 0;                     // slots in use
    SavedWindow* stack[MaxWindows] = {};  // stack[0] is the first window opened
    int depth = 0;                        // open windows
};

WindowsState Windows;

constexpr std::int16_t ShadowedStyleFirst = 5;
constexpr std::int16_t ShadowedStyleLast = 9;
constexpr std::int16_t ShadowedBelowColumn = 79;  // a window left of this column gets a shadow
constexpr std::uint8_t ShadowFg = 8;
constexpr std::uint8_t ShadowBg = 0;

// Pool memory after the largest-free-block test; null when the pool cannot give it.
void* TakeMemory(std::size_t bytes) {
    if (PoolMaxAvail() < bytes) return nullptr;
    return PoolAlloc(bytes);
}

std::size_t CellBytes(std::size_t cells) {
    return cells * sizeof(Cell);
}

bool ValidSlot(std::uint8_t slot) {
    return slot >= 1 && slot <= SaveSlotCount;
}

// The slot's record, or null when it is empty or its number is out of range.
SaveSlot* SlotRecord(std::uint8_t slot) {
    return ValidSlot(slot) ? Windows.slots[slot - 1] : nullptr;
}

// The width and height of a window's saved rectangle; 0 for an inverted one.
int RectWidth(const SavedWindow& window) {
    return window.x2 >= window.x1 ? window.x2 - window.x1 + 1 : 0;
}
int RectHeight(const SavedWindow& window) {
    return window.y2 >= window.y1 ? window.y2 - window.y1 + 1 : 0;
}

// Frees a slot's cells and record and empties it.
void FreeSlot(std::uint8_t slot) {
    SaveSlot* record = Windows.slots[slot - 1];
    PoolFree(record->cells, CellBytes(static_cast<std::size_t>(record->rows) * GridColumns));
    PoolFree(record, sizeof(SaveSlot));
    Windows.slots[slot - 1] = nullptr;
    --Windows.occupied;
}

// Makes an empty slot's record with a cell buffer for ScreenRows rows; false (and the slot still
// empty) when the pool refuses either part.
bool MakeSlot(std::uint8_t slot) {
    void* block = TakeMemory(sizeof(SaveSlot));
    if (block == nullptr) return false;
    std::size_t cellBytes = CellBytes(static_cast<std::size_t>(ScreenRows) * GridColumns);
    void* cells = TakeMemory(cellBytes);
    if (cells == nullptr) {
        PoolFree(block, sizeof(SaveSlot));
        return false;
    }
    auto* record = new (block) SaveSlot{};
    record->cells = static_cast<Cell*>(cells);
    record->rows = ScreenRows;
    Windows.slots[slot - 1] = record;
    ++Windows.occupied;
    return true;
}

// Pushes a record of the rectangle's cells and the cursor; sets the error and pushes nothing
// when the stack is full or the pool refuses.
void SaveWindowArea(int x1, int y1, int x2, int y2) {
    if (Windows.depth >= MaxWindows) {
        SetToolkitError(ErrTooManyWindows);
        return;
    }
    void* block = TakeMemory(sizeof(SavedWindow));
    if (block == nullptr) {
        SetToolkitError(ErrNoMemory);
        return;
    }
    ToolkitError = 0;
    SavedWindow area{};
    area.x1 = static_cast<std::uint8_t>(x1);
    area.y1 = static_cast<std::uint8_t>(y1);
    area.x2 = static_cast<std::uint8_t>(x2);
    area.y2 = static_cast<std::uint8_t>(y2);
    int width = RectWidth(area);
    int height = RectHeight(area);
    std::size_t cellBytes =
        CellBytes(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    if (cellBytes > 0) {
        area.cells = static_cast<Cell*>(TakeMemory(cellBytes));
        if (area.cells == nullptr) {
            PoolFree(block, sizeof(SavedWindow));
            SetToolkitError(ErrNoMemory);
            return;
        }
    }
    for (int i = 0; i < height; ++i) {
        ReadScreenCells(area.x1, static_cast<std::uint8_t>(area.y1 + i),
                        area.cells + static_cast<std::ptrdiff_t>(i) * width,
                        static_cast<std::uint16_t>(width));
    }
    ReadCursor(area.cursorColumn, area.cursorRow, area.cursorStart, area.cursorEnd);
    Windows.stack[Windows.depth++] = new (block) SavedWindow(area);
}

}  // namespace

// Copies the whole screen and the cursor into the slot, overwriting an occupied slot in place
// when its row count still fits.
void SaveScreen(std::uint8_t slot) {
    if (!ValidSlot(slot)) {
        SetToolkitError(ErrSlotNumber);
        return;
    }
    SaveSlot* record = SlotRecord(slot);
    if (record != nullptr && record->rows != ScreenRows) {
        DiscardScreen(slot);
        record = nullptr;
    }
    if (record == nullptr) {
        if (!MakeSlot(slot)) {
            SetToolkitError(ErrNoMemory);
            return;
        }
        record = SlotRecord(slot);
    }
    ReadCursor(record->cursorColumn, record->cursorRow, record->cursorStart, record->cursorEnd);
    record->rows = ScreenRows;
    ReadScreenCells(1, 1, record->cells, static_cast<std::uint16_t>(ScreenRows * GridColumns));
    ToolkitError = 0;
}

// Puts the slot's screen and cursor back, with the rows the slot holds; the slot stays.
void RestoreScreen(std::uint8_t slot) {
    SaveSlot* record = SlotRecord(slot);
    if (record == nullptr) {
        SetToolkitError(ErrRestoreEmpty);
        return;
    }
    ToolkitError = 0;
    WriteScreenCells(record->cells, 1, 1, static_cast<std::uint16_t>(record->rows * GridColumns));
    PlaceCursor(record->cursorColumn, record->cursorRow);
    SetCursorShape(record->cursorStart, record->cursorEnd);
}

// Frees the slot.
void DiscardScreen(std::uint8_t slot) {
    if (SlotRecord(slot) == nullptr) {
        SetToolkitError(ErrDiscardEmpty);
        return;
    }
    ToolkitError = 0;
    FreeSlot(slot);
}

// Saves the area the window will cover (one column and one row more for a shadow), then draws
// the filled box, and the shadow for styles 5..9 left of column 79. A failed save still draws.
void OpenWindow(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::int16_t fg,
                std::int16_t bg, std::int16_t style) {
    bool shadowed =
        style >= ShadowedStyleFirst && style <= ShadowedStyleLast && x1 < ShadowedBelowColumn;
    ToolkitError = 0;
    if (shadowed) {
        SaveWindowArea(x1, y1, x2 + 1, y2 + 1);
        FillBox(x1, y1, x2, y2, fg, bg, static_cast<std::int16_t>(style - ShadowedStyleFirst));
        // No edge test here, unlike DrawBox's own shadow.
        PaintAttr(x2 + 1, y1 + 1, x2 + 1, y2 + 1, ShadowFg, ShadowBg);
        PaintAttr(x1 + 1, y2 + 1, x2 + 1, y2 + 1, ShadowFg, ShadowBg);
    } else {
        SaveWindowArea(x1, y1, x2, y2);
        FillBox(x1, y1, x2, y2, fg, bg, style);
    }
}

// Puts back the area and cursor of the most recent window and forgets it; nothing when no
// window is open.
void CloseWindow() {
    ToolkitError = 0;
    if (Windows.depth == 0) return;
    SavedWindow* window = Windows.stack[--Windows.depth];
    Windows.stack[Windows.depth] = nullptr;
    int width = RectWidth(*window);
    int height = RectHeight(*window);
    for (int i = 0; i < height; ++i) {
        WriteScreenCells(window->cells + static_cast<std::ptrdiff_t>(i) * width, window->x1,
                         static_cast<std::uint8_t>(window->y1 + i),
                         static_cast<std::uint16_t>(width));
    }
    PlaceCursor(window->cursorColumn, window->cursorRow);
    SetCursorShape(window->cursorStart, window->cursorEnd);
    PoolFree(window->cells,
             CellBytes(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)));
    PoolFree(window, sizeof(SavedWindow));
}

int SavedSlotCount() {
    return Windows.occupied;
}
int WindowDepth() {
    return Windows.depth;
}
