// The toolkit's error report: ToolkitError and HaltOnError, one of each for the whole toolkit.
#include "screen/toolkiterror.h"

#include "platform/program.h"

std::uint16_t ToolkitError = 0;
bool HaltOnError = false;

// Records the error; with HaltOnError on, ends the program.
void SetToolkitError(std::uint16_t code) {
    ToolkitError = code;
    if (HaltOnError) EndProgram(0);
}
