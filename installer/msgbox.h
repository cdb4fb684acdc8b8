// The message box and the yes/no prompt: one box of fixed size at the bottom of the screen,
// rows 18 to 24, opened as a toolkit window.
#pragma once

#include <cstdint>
#include <string>

void ShowMessage(const std::string& line1, const std::string& line2, const std::string& line3,
                 const std::string& line4, const std::string& line5);
void MessageWait(const std::string& line1, const std::string& line2, const std::string& line3,
                 const std::string& line4, const std::string& line5);
bool AskYesNo(bool yesFirst, const std::string& line1, const std::string& line2,
              const std::string& line3);
void DrawYesButton(bool selected);
// A button of the boxes' look at (column, row): the word between its pointers when selected.
void DrawBoxButton(std::uint8_t column, std::uint8_t row, const std::string& word, bool selected);
void DrawNoButton(bool selected);
