// The licence panel: a toolkit window over columns 3 to 78 and rows 4 to 24, in the look of
// the main screen's panels (dark grey, a sunken frame over rows 4 to 21, a raised one over
// rows 22 to 24 for the buttons). Row 5 holds the product's title in light green, row 6 how to
// read on in yellow, rows 7 to 20 fourteen lines of the text in white from column 6, and the
// frame's bottom edge which lines show. State: the lines and the first line shown, for one
// panel at a time.
#include "installer/licence.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "installer/mainscreen.h"
#include "installer/msgbox.h"
#include "installer/product.h"
#include "installer/record.h"
#include "payload/productlife.h"
#include "platform/codepage.h"
#include "platform/console.h"
#include "platform/keycodes.h"
#include "screen/boxes.h"
#include "screen/direct.h"
#include "screen/keyboard.h"
#include "screen/video.h"
#include "screen/windows.h"

namespace {

constexpr int PanelTop = 4;
constexpr int PanelBottom = 24;
constexpr int TextFrameBottom = 21;
constexpr int ButtonFrameTop = 22;
constexpr std::uint8_t TitleRow = 5;
constexpr std::uint8_t HintRow = 6;
constexpr std::uint8_t FirstTextRow = 7;
constexpr int TextRows = 14;  // rows 7 to 20
constexpr std::uint8_t TextColumn = 6;
constexpr std::uint8_t ButtonRow = 23;
constexpr std::uint8_t AcceptColumn = 27;
constexpr std::uint8_t DeclineColumn = 45;

// The panel's lines and where it stands.
struct LicencePanel {
    std::vector<std::string> lines;  // the wrapped text, one entry a row
    int top = 0;                     // the first line shown, from 0
    bool accept = false;             // the selected button: Accept, else Decline
};

// The greatest first line: the last page shows the last line at the bottom.
int LastTop(const LicencePanel& panel) {
    return std::max(0, static_cast<int>(panel.lines.size()) - TextRows);
}

// Draws the lines shown and the position on the frame's bottom edge.
void DrawText(const LicencePanel& panel) {
    FillArea(5, FirstTextRow, 76, FirstTextRow + TextRows - 1, ColourWhite, ColourDarkGrey, ' ');
    for (int row = 0; row < TextRows; ++row) {
        const std::size_t index = static_cast<std::size_t>(panel.top + row);
        if (index >= panel.lines.size()) break;
        WriteAt(TextColumn, static_cast<std::uint8_t>(FirstTextRow + row), ColourWhite,
                ColourDarkGrey, panel.lines[index]);
    }
    DrawSunkenFrame(4, PanelTop, 77, TextFrameBottom);
    const int total = static_cast<int>(panel.lines.size());
    const int last = std::min(total, panel.top + TextRows);
    char where[48];
    std::snprintf(where, sizeof where, " Lines %d-%d of %d ", total == 0 ? 0 : panel.top + 1, last,
                  total);
    const std::string text = where;
    WriteAt(static_cast<std::uint8_t>(76 - text.size()), TextFrameBottom, ColourCyan,
            ColourDarkGrey, text);
}

// Draws both buttons for the current selection.
void DrawButtons(const LicencePanel& panel) {
    DrawBoxButton(AcceptColumn, ButtonRow, "Accept", panel.accept);
    DrawBoxButton(DeclineColumn, ButtonRow, "Decline", !panel.accept);
}

// Moves the first line shown by `rows` (negative: up), within the text.
void Scroll(LicencePanel& panel, int rows) {
    panel.top = std::clamp(panel.top + rows, 0, LastTop(panel));
}

}  // namespace

const std::string& InstallerLicence() {
    return CurrentProductLife().Licence;
}

void PrintLicence() {
    for (const std::string& line : LicenceLines(InstallerLicence()))
        std::printf("%s\n", Cp437ToUtf8(line).c_str());
}

bool AskLicence() {
    LicencePanel panel;
    panel.lines = LicenceLines(InstallerLicence());
    OpenWindow(3, PanelTop, 78, PanelBottom, ColourLightGrey, ColourDarkGrey, 0);
    FillBox(3, PanelTop, 78, PanelBottom, ColourBlack, ColourDarkGrey, 0);
    DrawSunkenFrame(4, PanelTop, 77, TextFrameBottom);
    DrawRaisedFrame(4, ButtonFrameTop, 77, PanelBottom);
    const ProductData& product = CurrentProduct();
    WriteCentered(
        TitleRow, ColourLightGreen, ColourDarkGrey,
        "Licence of " + product.Name + (product.Version.empty() ? "" : " ") + product.Version);
    WriteCentered(HintRow, ColourYellow, ColourDarkGrey,
                  "Read the licence: arrow keys, PgUp, PgDn, Home and End scroll it.");
    SetWheelKeys(true);
    for (;;) {
        DrawText(panel);
        DrawButtons(panel);
        const KeyCode key = UpperKey(GetKey());
        switch (key) {
            case KeyUp:
            case KeyWheelUp:
                Scroll(panel, -1);
                break;
            case KeyDown:
            case KeyWheelDown:
                Scroll(panel, 1);
                break;
            case KeyPgUp:
                Scroll(panel, -TextRows);
                break;
            case KeyPgDn:
                Scroll(panel, TextRows);
                break;
            case KeyHome:
                panel.top = 0;
                break;
            case KeyEnd:
                panel.top = LastTop(panel);
                break;
            case KeyLeft:
                panel.accept = true;
                break;
            case KeyRight:
                panel.accept = false;
                break;
            case KeyTab:
                panel.accept = !panel.accept;
                break;
            case 'A':
            case 'D':
            case KeyEnter:
            case KeyEsc: {
                const bool accepted = key == 'A' || (key == KeyEnter && panel.accept);
                panel.accept = accepted;
                DrawButtons(panel);
                SetWheelKeys(false);
                CloseWindow();
                return accepted;
            }
            default:
                break;  // any other key changes nothing
        }
    }
}
