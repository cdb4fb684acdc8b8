// Boxes and shadows: frames of code page 437 line characters in one attribute, chosen by a box
// style number, with an optional drop shadow; and filled boxes.
//
// Coordinates, colours and the style are 16-bit signed values: comparisons and loops use the
// full values, the cells written their low 8 bits.
#pragma once

#include <cstdint>

void DrawBox(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::int16_t fg,
             std::int16_t bg, std::int16_t style);
void FillBox(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::int16_t fg,
             std::int16_t bg, std::int16_t style);
void ClearInterior(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
                   std::int16_t fg, std::int16_t bg);
