// Screen save and restore: twenty numbered save slots that hold whole screens with their
// cursor, and a stack of up to 30 windows that each hold the area an open box covers. Memory
// comes from the program's memory pool after a test against its largest free block. Failures
// are reported through ToolkitError.
#pragma once

#include <cstdint>

#include "screen/toolkiterror.h"

constexpr int SaveSlotCount = 20;
constexpr int MaxWindows = 30;

void SaveScreen(std::uint8_t slot);
void RestoreScreen(std::uint8_t slot);
void DiscardScreen(std::uint8_t slot);
void OpenWindow(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::int16_t fg,
                std::int16_t bg, std::int16_t style);
void CloseWindow();

// Occupied slots and open windows, for callers that check the toolkit's bookkeeping.
int SavedSlotCount();
int WindowDepth();
