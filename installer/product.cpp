// The TAVO product's configuration: default destination C:\RA, the introductory panel, the
// installation panel's title and closing notes, and one installation pass.
#include "installer/product.h"

#include <string>

#include "installer/config.h"
#include "installer/mainscreen.h"
#include "installer/sequence.h"

namespace {

constexpr std::size_t MaxDirLength = 60;
constexpr std::size_t MaxLineLength = 70;
constexpr std::size_t MaxTitleLength = 60;

std::string Cut(std::string_view text, std::size_t limit) {
    return std::string(text.substr(0, limit));
}

}  // namespace

std::uint8_t LoadInstallConfig() {
    Config = InstallConfig{};  // every text field empty
    Config.DefaultDir = Cut("RA", MaxDirLength);
    Config.DefaultDrive = 'C';

    Config.IntroLines[0] =
        Cut("TAVO v2.00 may be placed in any directory.  It will read the", MaxLineLength);
    Config.IntroLines[1] =
        Cut("path in the TAVO environment variable to find its language and menu", MaxLineLength);
    Config.IntroLines[2] = Cut("files.", MaxLineLength);
    Config.IntroLines[4] =
        Cut("If you also use the optional TAVO Editor, please note the drive and", MaxLineLength);
    Config.IntroLines[5] =
        Cut("path of the directory where the Editor is installed: TAVO asks for", MaxLineLength);
    Config.IntroLines[6] = Cut("it the first time you open a file from the Editor.", MaxLineLength);

    Config.PanelTitle = Cut("TAVO Version 2.00", MaxTitleLength);
    Config.PanelLines[0] =
        Cut("Read README.TXT in the new directory for a summary of this release.", MaxLineLength);
    Config.PanelLines[2] =
        Cut("Set the TAVO environment variable to the directory chosen above.", MaxLineLength);
    Config.PanelLines[4] = Cut("Thank you for installing TAVO.", MaxLineLength);

    const std::string* intro = Config.IntroLines;
    ShowInfoPanel(1, intro[0], intro[1], intro[2], intro[3], intro[4], intro[5], intro[6], intro[7],
                  intro[8]);
    return 1;
}
