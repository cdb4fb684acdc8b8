// The toolkit's start-up, above every other screen module: it calls each one's detection and
// defaults in order. No state of its own; what it records lives in video (the start-up mode and
// cursor shape) and the modules it sets.
#include "screen/toolkit.h"

#include "platform/console.h"
#include "screen/cursor.h"
#include "screen/editor.h"
#include "screen/keyboard.h"
#include "screen/toolkiterror.h"
#include "screen/video.h"

// Detects the adapter and the mouse, records the start-up mode and cursor shape, and gives
// every toolkit setting its start value.
void InitScreenToolkit() {
    DetectAdapter();
    MousePresent = DetectMouse();
    IdleHook = NoIdle;
    KeyHook = NoKeyHook;
    // The save slots and the window stack start empty, as the program starts.
    StartupVideoMode = ConsoleModeWord();
    ScreenRows = static_cast<std::uint8_t>(ConsoleLastRow() + 1);
    std::uint8_t column = 0;
    std::uint8_t row = 0;
    ReadCursor(column, row, StartupCursorStart, StartupCursorEnd);
    ToolkitError = 0;
    HaltOnError = false;
    KeyClickOn = false;
    SetEditDefaults();  // after DetectAdapter: the label colours depend on the adapter kind
}

// Gives back the start-up mode, with its extra rows, and the start-up cursor shape.
void RestoreStartupVideo() {
    SetTextMode(StartupVideoMode);
    SetCursorShape(StartupCursorStart, StartupCursorEnd);
}
