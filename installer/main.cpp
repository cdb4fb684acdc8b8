// The TAVO installer's entry point. With no arguments it is the full-screen installer, which
// reads no command line: everything it needs is compiled in or appended to its own file. With
// any argument it is the command line (--help, --list, --check, --target DIR).
//
// Memory that runs out inside a pass is the pass's own failure; where it runs out around one
// (setting up, giving the terminal back), the program still ends with its own word and code.
#include <cstdio>
#include <new>

#include "installer/commandline.h"
#include "installer/record.h"
#include "installer/sequence.h"
#include "platform/exitcodes.h"
#include "platform/program.h"

int main(int argc, char** argv) {
    try {
        // The installer record is read from the image once, before any mode asks for it.
        CurrentInstallerRecordState();
        if (argc <= 1) return RunInstaller();
        return RunCommandLine(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs("not enough memory\n", stderr);
        return argc <= 1 ? HeapOverflowFailure : ExitNoMemory;
    }
}
