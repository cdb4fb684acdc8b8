// The installer's one full screen, 80 columns by 25 rows, drawn once and never scrolled: the
// background and raised outer frame with the title bar (row 2), the information panel (rows
// 4-12), the destination panel (rows 14-17) and, once installation starts, the status panel
// over the dialog area (rows 18-24). Every panel's background is dark grey (8).
#include "installer/mainscreen.h"

#include "installer/product.h"
#include "screen/boxes.h"
#include "screen/direct.h"

namespace {

constexpr std::uint8_t Black = 0;
constexpr std::uint8_t Cyan = 3;
constexpr std::uint8_t LightGrey = 7;
constexpr std::uint8_t DarkGrey = 8;
constexpr std::uint8_t LightGreen = 10;
constexpr std::uint8_t Yellow = 14;
constexpr std::uint8_t White = 15;

}  // namespace

void DrawSunkenFrame(int x1, int y1, int x2, int y2) {
    DrawBox(static_cast<std::int16_t>(x1), static_cast<std::int16_t>(y1),
            static_cast<std::int16_t>(x2), static_cast<std::int16_t>(y2), LightGrey, DarkGrey, 1);
    PaintAttr(x1, y1, x2 - 1, y1, Black, DarkGrey);
    PaintAttr(x1, y1, x1, y2, Black, DarkGrey);
}

void DrawRaisedFrame(int x1, int y1, int x2, int y2) {
    DrawBox(static_cast<std::int16_t>(x1), static_cast<std::int16_t>(y1),
            static_cast<std::int16_t>(x2), static_cast<std::int16_t>(y2), Black, DarkGrey, 1);
    PaintAttr(x1, y1, x2 - 1, y1, LightGrey, DarkGrey);
    PaintAttr(x1, y1, x1, y2, LightGrey, DarkGrey);
}

void DrawMainScreen() {
    FillBox(1, 1, 80, 25, LightGrey, DarkGrey, 0);
    // The outer frame looks raised: right and bottom edges black.
    DrawBox(2, 1, 79, 25, LightGrey, DarkGrey, 1);
    PaintAttr(79, 1, 79, 25, Black, DarkGrey);
    PaintAttr(3, 25, 79, 25, Black, DarkGrey);
    PaintAttr(3, 2, 78, 2, Black, LightGrey);
    WriteAt(5, 2, Black, LightGrey, std::string(ProductTitleText));
    WriteAt(40, 2, DarkGrey, LightGrey, std::string(MakerNoticeText));
    FillBox(3, 14, 78, 17, Black, DarkGrey, 0);
    DrawSunkenFrame(4, 14, 77, 17);
    WriteAt(8, 15, Cyan, DarkGrey, "DESTINATION DRIVE: ");
    WriteAt(8, 16, Cyan, DarkGrey, "DESTINATION DIR:   ");
}

void ShowInfoPanel(std::uint8_t kind, const std::string& line1, const std::string& line2,
                   const std::string& line3, const std::string& line4, const std::string& line5,
                   const std::string& line6, const std::string& line7, const std::string& line8,
                   const std::string& line9) {
    FillArea(3, 4, 78, 12, Black, DarkGrey, ' ');
    // The installation panel (kind 2) heads with light green; any other kind looks introductory.
    std::uint8_t head = kind == 2 ? LightGreen : Yellow;
    const std::string* lines[9] = {&line1, &line2, &line3, &line4, &line5,
                                   &line6, &line7, &line8, &line9};
    for (int i = 1; i <= 9; ++i) {
        std::uint8_t fg = i <= 2 ? head : (i == 3 ? Yellow : White);
        WriteCentered(static_cast<std::uint8_t>(3 + i), fg, DarkGrey, *lines[i - 1]);
    }
}

void DrawStatusPanel() {
    FillBox(3, 18, 78, 20, Black, DarkGrey, 0);
    DrawSunkenFrame(4, 18, 77, 20);
    WriteAt(8, 19, Cyan, DarkGrey, "CURRENT ACTION: ");
    FillBox(3, 21, 78, 24, Black, DarkGrey, 0);
    DrawSunkenFrame(4, 21, 77, 24);
    WriteAt(8, 22, Cyan, DarkGrey, "FILE PROGRESS: ");
    WriteAt(8, 23, Cyan, DarkGrey, "OVERALL PROGRESS: ");
}
