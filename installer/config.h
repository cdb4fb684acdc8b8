// The product configuration record and the run state of the main sequence: where the pass
// reads (ArchivePath), where it writes (DestDir) and which members it takes (FileMasks).
#pragma once

#include <cstdint>
#include <string>

struct InstallConfig {
    char DefaultDrive;          // upper-case drive letter of the destination
    std::string DefaultDir;     // directory below the drive's root, empty for the root (60)
    std::string IntroLines[9];  // the introductory panel (70 each)
    std::string PanelTitle;     // the product's full title (60)
    std::string PanelLines[5];  // the installation panel under the title (70 each)
    std::uint8_t PassCount;     // installation passes
};

constexpr int MaxMasks = 1;

extern InstallConfig Config;
extern std::uint16_t CurrentPass;            // the running pass, 1..PassCount
extern std::string ArchivePath;              // the installer's own file, as argument zero gives it
extern std::string DestDir;                  // destination directory, ending in "\"
extern std::string FileMasks[MaxMasks + 1];  // masks numbered from 1
extern std::uint16_t MaskCount;              // masks in use
