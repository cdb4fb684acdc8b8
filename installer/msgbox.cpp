// The message box and the yes/no prompt: one box over columns 3..78 and rows 18..24, opened as
// a toolkit window with a single-line frame over columns 4..77 (columns 3 and 78 stay a blank
// margin). The message box is sunken and holds five centred lines on rows 19..23; the prompt is
// raised and holds three lines on rows 19..21 and its two buttons on row 23.
#include "installer/msgbox.h"

#include "installer/mainscreen.h"
#include "screen/direct.h"
#include "screen/keyboard.h"
#include "screen/video.h"
#include "screen/windows.h"

namespace {

constexpr int BoxLeft = 3;
constexpr int BoxRight = 78;
constexpr int FrameLeft = 4;
constexpr int FrameRight = 77;
constexpr int BoxTop = 18;
constexpr int BoxBottom = 24;
constexpr std::uint8_t TextFg = ColourLightCyan;
constexpr std::uint8_t BoxBg = ColourDarkGrey;
constexpr std::uint8_t ButtonRow = 23;
constexpr char PointRight = 16;
constexpr char PointLeft = 17;

// One button of the prompt's row.
void DrawButton(std::uint8_t column, const std::string& word, bool selected) {
    DrawBoxButton(column, ButtonRow, word, selected);
}

}  // namespace

// Selected, the word in capitals in white between two yellow pointers; otherwise the word in
// light grey between blanks. Both cover the same cells.
void DrawBoxButton(std::uint8_t column, std::uint8_t row, const std::string& word, bool selected) {
    if (selected) {
        WriteAt(column, row, ColourYellow, BoxBg,
                PointRight + std::string(word.size(), ' ') + PointLeft);
        WriteAt(column + 1, row, ColourWhite, BoxBg, UpperText(word));
    } else {
        WriteAt(column, row, ColourLightGrey, BoxBg, " " + word + " ");
    }
}

// Opens the message box with its five lines and leaves it open.
void ShowMessage(const std::string& line1, const std::string& line2, const std::string& line3,
                 const std::string& line4, const std::string& line5) {
    OpenWindow(BoxLeft, BoxTop, BoxRight, BoxBottom, ColourLightGrey, BoxBg, 0);
    // Sunken: the top edge but its right corner and the left edge black, the rest light grey.
    DrawSunkenFrame(FrameLeft, BoxTop, FrameRight, BoxBottom);
    const std::string* lines[] = {&line1, &line2, &line3, &line4, &line5};
    for (int i = 0; i < 5; ++i) {
        WriteCentered(static_cast<std::uint8_t>(BoxTop + 1 + i), TextFg, BoxBg, *lines[i]);
    }
}

// The message box until any key is pressed.
void MessageWait(const std::string& line1, const std::string& line2, const std::string& line3,
                 const std::string& line4, const std::string& line5) {
    ShowMessage(line1, line2, line3, line4, line5);
    GetKey();
    CloseWindow();
}

// Asks a question with Yes and No buttons; true for Yes.
bool AskYesNo(bool yesFirst, const std::string& line1, const std::string& line2,
              const std::string& line3) {
    OpenWindow(BoxLeft, BoxTop, BoxRight, BoxBottom, ColourBlack, BoxBg, 0);
    // Raised: the same cells with black and light grey exchanged.
    DrawRaisedFrame(FrameLeft, BoxTop, FrameRight, BoxBottom);
    WriteCentered(BoxTop + 1, TextFg, BoxBg, line1);
    WriteCentered(BoxTop + 2, TextFg, BoxBg, line2);
    WriteCentered(BoxTop + 3, TextFg, BoxBg, line3);
    bool yesSelected = yesFirst;
    DrawYesButton(yesSelected);
    DrawNoButton(!yesSelected);
    bool answered = false;
    bool answer = false;
    while (!answered) {
        KeyCode key = UpperKey(GetKey());
        switch (key) {
            case KeyRight:
                yesSelected = false;
                break;
            case KeyLeft:
                yesSelected = true;
                break;
            case KeyTab:
                yesSelected = !yesSelected;
                break;
            case KeyEnter:
                answered = true;
                answer = yesSelected;
                break;
            case KeyEsc:
            case 'N':
                answered = true;
                answer = false;
                break;
            case 'Y':
                answered = true;
                answer = true;
                break;
            default:
                break;
        }
        DrawYesButton(yesSelected);
        DrawNoButton(!yesSelected);
    }
    CloseWindow();
    return answer;
}

void DrawYesButton(bool selected) {
    DrawButton(30, "Yes", selected);
}

void DrawNoButton(bool selected) {
    DrawButton(46, "No", selected);
}
