// The toolkit's start-up and the way back: InitScreenToolkit sets every screen module to its start
// value and records how the console was found; RestoreStartupVideo gives that back.
#pragma once

// Runs once, after the console's start-up and before the installer's: detects the adapter and
// the mouse, records the start-up mode and cursor shape, and sets every toolkit default.
void InitScreenToolkit();
// Sets the start-up mode word again, then the start-up cursor shape.
void RestoreStartupVideo();
