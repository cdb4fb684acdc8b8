// The installer's one full screen, 80 columns by 25 rows, drawn once and never scrolled: the
// background and raised outer frame with the title bar (row 2), the information panel (rows
// 4-12), the destination panel (rows 14-17) and, once installation starts, the status panel
// over the dialog area (rows 18-24). Every panel's background is dark grey (8).
#include "installer/mainscreen.h"

#include "installer/product.h"
#include "screen/boxes.h"
#include "screen/direct.h"
#include "screen/video.h"

void DrawSunkenFrame(int x1, int y1, int x2, int y2) {
    DrawBox(static_cast<std::int16_t>(x1), static_cast<std::int16_t>(y1),
            static_cast<std::int16_t>(x2), static_cast<std::int16_t>(y2), ColourLightGrey,
            ColourDarkGrey, 1);
    PaintAttr(x1, y1, x2 - 1, y1, ColourBlack, ColourDarkGrey);
    PaintAttr(x1, y1, x1, y2, ColourBlack, ColourDarkGrey);
}

void DrawRaisedFrame(int x1, int y1, int x2, int y2) {
    DrawBox(static_cast<std::int16_t>(x1), static_cast<std::int16_t>(y1),
            static_cast<std::int16_t>(x2), static_cast<std::int16_t>(y2), ColourBlack,
            ColourDarkGrey, 1);
    PaintAttr(x1, y1, x2 - 1, y1, ColourLightGrey, ColourDarkGrey);
    PaintAttr(x1, y1, x1, y2, ColourLightGrey, ColourDarkGrey);
}

void DrawMainScreen() {
    FillBox(1, 1, 80, 25, ColourLightGrey, ColourDarkGrey, 0);
    // The outer frame looks raised: right and bottom edges black.
    DrawBox(2, 1, 79, 25, ColourLightGrey, ColourDarkGrey, 1);
    PaintAttr(79, 1, 79, 25, ColourBlack, ColourDarkGrey);
    PaintAttr(3, 25, 79, 25, ColourBlack, ColourDarkGrey);
    PaintAttr(3, 2, 78, 2, ColourBlack, ColourLightGrey);
    WriteAt(TitleColumn, 2, ColourBlack, ColourLightGrey, CurrentProduct().Title);
    WriteAt(NoticeColumn, 2, ColourDarkGrey, ColourLightGrey, CurrentProduct().Notice);
    FillBox(3, 14, 78, 17, ColourBlack, ColourDarkGrey, 0);
    DrawSunkenFrame(4, 14, 77, 17);
    WriteAt(8, 15, ColourCyan, ColourDarkGrey, "DESTINATION DRIVE: ");
    WriteAt(8, 16, ColourCyan, ColourDarkGrey, "DESTINATION DIR:   ");
}

void ShowInfoPanel(std::uint8_t kind, const std::string& line1, const std::string& line2,
                   const std::string& line3, const std::string& line4, const std::string& line5,
                   const std::string& line6, const std::string& line7, const std::string& line8,
                   const std::string& line9) {
    FillArea(3, 4, 78, 12, ColourBlack, ColourDarkGrey, ' ');
    // The installation panel (kind 2) heads with light green; any other kind looks introductory.
    ColourNumber head = kind == 2 ? ColourLightGreen : ColourYellow;
    const std::string* lines[9] = {&line1, &line2, &line3, &line4, &line5,
                                   &line6, &line7, &line8, &line9};
    for (int i = 1; i <= 9; ++i) {
        ColourNumber fg = i <= 2 ? head : (i == 3 ? ColourYellow : ColourWhite);
        WriteCentered(static_cast<std::uint8_t>(3 + i), fg, ColourDarkGrey, *lines[i - 1]);
    }
}

void DrawStatusPanel() {
    FillBox(3, 18, 78, 20, ColourBlack, ColourDarkGrey, 0);
    DrawSunkenFrame(4, 18, 77, 20);
    WriteAt(8, 19, ColourCyan, ColourDarkGrey, "CURRENT ACTION: ");
    FillBox(3, 21, 78, 24, ColourBlack, ColourDarkGrey, 0);
    DrawSunkenFrame(4, 21, 77, 24);
    WriteAt(8, 22, ColourCyan, ColourDarkGrey, "FILE PROGRESS: ");
    WriteAt(8, 23, ColourCyan, ColourDarkGrey, "OVERALL PROGRESS: ");
}
