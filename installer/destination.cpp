// The destination dialogue in the destination panel (rows 14-17): the drive field at column 27
// of row 15 and the directory field at column 27 of row 16, 50 columns each. It starts from
// DefaultDrive and DefaultDir and stores the user's choice back into them; its instructions
// stand in a message box in the dialog area while each step runs.
#include "installer/destination.h"

#include "installer/config.h"
#include "installer/exithandler.h"
#include "installer/mainscreen.h"
#include "installer/msgbox.h"
#include "platform/paths.h"
#include "screen/cursor.h"
#include "screen/direct.h"
#include "screen/editor.h"
#include "screen/keyboard.h"
#include "screen/video.h"
#include "screen/windows.h"

namespace {

constexpr std::uint8_t FieldColumn = 27;
constexpr std::uint8_t DriveRow = 15;
constexpr std::uint8_t DirRow = 16;
constexpr int FieldWidth = 50;
constexpr std::uint8_t DirEditWidth = 49;
constexpr std::uint8_t MarkedColour = ColourYellow;
constexpr std::uint8_t PlainColour = ColourWhite;

// The drive step: returns a valid drive letter, or abandons the installation on Esc.
char AskForDrive() {
    for (;;) {
        std::uint8_t column, row, start, end;
        ReadCursor(column, row, start, end);
        CursorUnderline();
        MoveCursor(FieldColumn, DriveRow);
        PaintAttr(FieldColumn, DriveRow, FieldColumn, DriveRow, ColourWhite, ColourBlack);
        KeyCode key;
        do {
            key = UpperKey(GetKey());
        } while (key != KeyEnter && key != KeyEsc && !(key >= 'A' && key <= 'Z'));
        MoveCursor(column, row);
        SetCursorShape(start, end);
        char letter = key == KeyEnter ? Config.DefaultDrive : static_cast<char>(key);
        if (key == KeyEsc) {
            CloseWindow();
            AbandonInstall();
        }
        if (DriveIsValid(letter)) return letter;
        ShowDriveField(true, letter);
        MessageWait("", "Invalid drive specified..", "", "Press any key to re-enter..", "");
    }
}

// The directory step: edits DefaultDir until it names an existing (or newly created)
// directory, or abandons the installation on Esc.
void AskForDirectory() {
    std::string& dir = Config.DefaultDir;
    for (;;) {
        EditLine(FieldColumn, DirRow, DirEditWidth, "", 0, dir);
        if (dir.find(':') == 1) dir.erase(0, 2);  // a drive letter and its colon
        if (!dir.empty() && dir[0] == '\\') dir.erase(0, 1);
        if (LastEditKey == KeyEsc) {
            CloseWindow();
            AbandonInstall();
        }
        std::string full = std::string(1, Config.DefaultDrive) + ":\\" + dir;
        if (DirExists(full)) return;
        ShowDirField(true, dir);
        if (!AskYesNo(true, "Directory does not exist.  Do you wish to create it?", "",
                      "Answering \"NO\" will allow you to re-enter the directory.")) {
            continue;
        }
        if (CreateDirPath(full)) return;
        MessageWait("Error Creating Directory:", "", full, "", "...Press Any Key to re-enter...");
    }
}

}  // namespace

void ShowDriveField(bool marked, char letter) {
    WriteAt(FieldColumn, DriveRow, marked ? MarkedColour : PlainColour, ColourDarkGrey,
            PadText(std::string(1, letter) + ":\\", FieldWidth, ' '));
}

void ShowDirField(bool marked, const std::string& text) {
    WriteAt(FieldColumn, DirRow, marked ? MarkedColour : PlainColour, ColourDarkGrey,
            PadText(text, FieldWidth, ' '));
}

void SelectDestination() {
    DrawRaisedFrame(4, 14, 77, 17);  // the panel is active

    ShowMessage("", "Enter the letter of the DRIVE to install to. ", "",
                "Press ESC to abort installation...", "");
    ShowDriveField(false, Config.DefaultDrive);
    char letter = AskForDrive();
    Config.DefaultDrive = letter;
    ShowDriveField(false, letter);
    CloseWindow();

    ShowMessage("", "Enter the directory to install to.", "", "Press ESC to abort installation...",
                "");
    ShowDirField(false, Config.DefaultDir);
    AskForDirectory();
    ShowDirField(false, Config.DefaultDir.empty() ? " (Root Directory) " : Config.DefaultDir);
    CloseWindow();

    DrawSunkenFrame(4, 14, 77, 17);  // back at rest
}
