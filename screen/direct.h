// Direct screen writing: the cell primitives (runs of cells that continue on the next row and
// skip what falls outside the grid), the caller-facing writes built on them, and the text
// helpers for runs, fixed widths and upper case.
//
// Coordinates are 1-based and taken as 8-bit values: column 0 addresses the cell just before
// column 1 of the row, which is the last cell of the row above.
#pragma once

#include <cstdint>
#include <string>

#include "platform/console.h"
#include "screen/video.h"

// ---- Cell primitives -----------------------------------------------------------------------

void PutText(std::uint8_t column, std::uint8_t row, ColorAttr attr, const std::string& text);
void PutChars(std::uint8_t column, std::uint8_t row, const std::string& text);
void PutAttrs(std::uint8_t column, std::uint8_t row, ColorAttr attr, std::uint16_t count);
// Copies `count` cells from the screen, from (column, row) on; cells outside the grid read as
// a blank on attribute 07h.
void ReadScreenCells(std::uint8_t column, std::uint8_t row, Cell* dest, std::uint16_t count);
// Copies `count` cells onto the screen from (column, row) on.
void WriteScreenCells(const Cell* source, std::uint8_t column, std::uint8_t row,
                      std::uint16_t count);

// ---- Caller-facing writes ------------------------------------------------------------------

void WriteAt(std::uint8_t column, std::uint8_t row, std::uint8_t fg, std::uint8_t bg,
             const std::string& text);
void WriteCentered(std::uint8_t row, std::uint8_t fg, std::uint8_t bg, const std::string& text);
void PaintAttr(int x1, int y1, int x2, int y2, std::uint8_t fg, std::uint8_t bg);
void FillArea(int x1, int y1, int x2, int y2, std::uint8_t fg, std::uint8_t bg, char ch);

// ---- Text helpers --------------------------------------------------------------------------

std::string RepeatChar(int count, char ch);
std::string PadText(const std::string& text, int width, char fill);
std::string UpperText(const std::string& text);
