// The TAVO installer's entry point. With no arguments it is the full-screen installer, which
// reads no command line: everything it needs is compiled in or appended to its own file. With
// any argument it is the command line (--help, --list, --check, --target DIR).
#include "installer/commandline.h"
#include "installer/record.h"
#include "installer/sequence.h"

int main(int argc, char** argv) {
    // The installer record is read from the image once, before any mode asks for it.
    CurrentInstallerRecordState();
    if (argc <= 1) return RunInstaller();
    return RunCommandLine(argc, argv);
}
