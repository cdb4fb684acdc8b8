// The destination dialogue: the user chooses a drive and a directory below its root; a missing
// directory can be created level by level.
#pragma once

#include <string>

void SelectDestination();
void ShowDriveField(bool marked, char letter);
void ShowDirField(bool marked, const std::string& text);
