// Cursor control: place, read and shape the text cursor, with three presets whose scan lines
// depend on the adapter kind. A shape whose start line is above its end line hides the cursor.
#pragma once

#include <cstdint>

void MoveCursor(std::uint8_t column, std::uint8_t row);
void PlaceCursor(std::uint8_t column, std::uint8_t row);
void ReadCursor(std::uint8_t& column, std::uint8_t& row, std::uint8_t& start, std::uint8_t& end);
void SetCursorShape(std::uint8_t start, std::uint8_t end);
void CursorUnderline();
void CursorHalfBlock();
void CursorOff();
