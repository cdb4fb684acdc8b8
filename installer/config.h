// The product configuration record and the run state of the main sequence. What each pass
// reads and writes is the engine's install request (payload/request.h).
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

extern InstallConfig Config;
extern std::uint16_t CurrentPass;  // the running pass, 1..PassCount

// Fills Config from the product in force, shows its introductory panel and returns the number of
// installation passes.
std::uint8_t LoadInstallConfig();
