// The full-screen installer's engine front end. It keeps no state of its own: the bars keep
// theirs in the progress display, and every message is one message box that waits for a key.
#include "installer/enginescreen.h"

#include "installer/msgbox.h"
#include "installer/progress.h"
#include "platform/console.h"

namespace {

// The message box of an engine message, its prompt on the last line.
void BoxWait(const EngineMessage& m) {
    MessageWait(m.lines[0], m.lines[1], m.lines[2], m.lines[3], m.prompt);
}

// The action line says the file cannot be opened, and a line of input answers it.
void ActionLineWait(const EngineMessage& m) {
    ShowAction(m.lines[0] + "   " + m.prompt);
    ReadConsoleLine();
}

// The screen says nothing at a member's end or the pass's.
void NoMemberEnd(const std::string&, bool) {}

void NoPassEnd() {}

constexpr EngineFrontEnd Screen = {ShowAction,     DrawFileBar, DrawOverallBar, BoxWait,
                                   ActionLineWait, BoxWait,     NoMemberEnd,    NoPassEnd};

}  // namespace

const EngineFrontEnd& ScreenFrontEnd() {
    return Screen;
}
