// The TAVO product data: the two title-bar texts and the configuration that LoadInstallConfig
// fills in. Everything else in the installer is the generic engine.
#pragma once

#include <string_view>

constexpr std::string_view ProductTitleText = "TAVO v2.00  Installation Utility ";
// The product's name and version, as the command line's --help and --version give them.
constexpr std::string_view ProductNameText = "TAVO";
constexpr std::string_view ProductVersionText = "2.00";
constexpr std::string_view MakerNoticeText = "Copyright (c) 2026 TAVO developers";  // 34 characters
