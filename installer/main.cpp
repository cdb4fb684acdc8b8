// The TAVO installer's entry point. It reads no command-line arguments: everything it needs is
// compiled in or appended to its own file.
#include "installer/sequence.h"

int main() {
    return RunInstaller();
}
