// The line input editor: edits one line of text in a field on the screen, in overwrite or insert
// mode, with an optional label and box; the key that ended the edit stays in LastEditKey.
#pragma once

#include <cstdint>
#include <string>

#include "screen/keyboard.h"

struct EditSettings {
    char padChar;           // shown in the empty positions of the field
    bool escAllowed;        // Esc ends the edit without accepting
    bool insertDefault;     // insert mode at the start of each edit
    bool startAtFirst;      // the cursor starts on position 1
    bool clearOnFirstKey;   // a character typed first empties the text
    bool terminators[256];  // keys that end the edit and accept the text
    std::uint8_t fieldFg, fieldBg;
    std::uint8_t padFg, padBg;
    std::uint8_t labelFg, labelBg;
    std::uint8_t boxFg, boxBg;
};

extern EditSettings Edit;    // set to the defaults by InitScreenToolkit
extern KeyCode LastEditKey;  // the key that ended the last edit

// Sets every editor setting to its default (InitScreenToolkit calls this).
void SetEditDefaults();
void EditLine(std::uint8_t column, std::uint8_t row, std::uint8_t width, const std::string& label,
              std::uint8_t style, std::string& text);
