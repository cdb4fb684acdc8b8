// The product configuration record and the run state of the main sequence: one instance of
// each, filled by LoadInstallConfig and by the main sequence before every pass.
#include "installer/config.h"

#include "installer/mainscreen.h"
#include "installer/product.h"

InstallConfig Config = {};
std::uint16_t CurrentPass = 0;

std::uint8_t LoadInstallConfig() {
    const ProductData& product = CurrentProduct();
    Config = InstallConfig{};  // every text field empty
    Config.DefaultDir = product.DefaultDir;
    Config.DefaultDrive = product.DefaultDrive;
    for (int i = 0; i < IntroLineCount; ++i) Config.IntroLines[i] = product.IntroLines[i];
    Config.PanelTitle = product.PanelTitle;
    for (int i = 0; i < PanelLineCount; ++i) Config.PanelLines[i] = product.PanelLines[i];

    const std::string* intro = Config.IntroLines;
    ShowInfoPanel(1, intro[0], intro[1], intro[2], intro[3], intro[4], intro[5], intro[6], intro[7],
                  intro[8]);
    return 1;
}
