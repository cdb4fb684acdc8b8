// The main screen and its panels: background, outer frame and title bar, the destination panel,
// the information panel and the status panel.
#pragma once

#include <cstdint>
#include <string>

void DrawMainScreen();
void ShowInfoPanel(std::uint8_t kind, const std::string& line1, const std::string& line2,
                   const std::string& line3, const std::string& line4, const std::string& line5,
                   const std::string& line6, const std::string& line7, const std::string& line8,
                   const std::string& line9);
void DrawStatusPanel();
// Frames of the two looks over (x1, y1)-(x2, y2).
void DrawSunkenFrame(int x1, int y1, int x2, int y2);
void DrawRaisedFrame(int x1, int y1, int x2, int y2);
