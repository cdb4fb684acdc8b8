// Path and directory routines over the platform's path, directory and drive services.
#pragma once

#include <cstdint>
#include <string>

std::string PathPart(std::uint8_t mode, const std::string& path);
bool DirExists(std::string& path);
bool DriveIsValid(char letter);
bool CreateDirPath(const std::string& path);
std::string SlashToBackslash(const std::string& text);

// Tells `hook` of each directory CreateDirPath makes from now on (its DOS path, no final "\");
// null for none. The manifest learns this way which directories an installation made.
using DirectoryMadeHook = void (*)(const std::string& dosPath);
void SetDirectoryMadeHook(DirectoryMadeHook hook);
