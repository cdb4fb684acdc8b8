// The progress display: the current action and the file and overall bars of the status panel.
#pragma once

#include <cstdint>
#include <string>

std::uint8_t PercentOf(std::int32_t part, std::int32_t total);
void ShowAction(const std::string& text);
void DrawFileBar(std::int32_t part, std::int32_t total);
void DrawOverallBar(std::int32_t part, std::int32_t total);
// For tests: with `off` every bar that changes is written whole, all 50 cells, instead of only
// the cells between its old and its new percentage.
void SetBarCellRedrawsOff(bool off);
