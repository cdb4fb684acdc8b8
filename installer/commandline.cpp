// The installer's command line. State: the signal that asked an unattended installation to
// stop (0 while none has), set by the handlers and read between blocks.
//
// Every mode runs the engine on the installer's own archive with the line-oriented front end:
// --list prints the engine's listing, --check runs its check, --target installs with drive C:
// mapped to the target directory alone, so every member lands below it under the same rules as
// in the full-screen dialogue. A run-time failure (a read or write the system refused) ends the
// pass through the program's exit chain, and is answered here with its path and reason.
#include "installer/commandline.h"

#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "installer/product.h"
#include "payload/extract.h"
#include "payload/linefront.h"
#include "payload/output.h"
#include "payload/pass.h"
#include "payload/survey.h"
#include "platform/codepage.h"
#include "platform/dosfile.h"
#include "platform/drives.h"
#include "platform/exitcodes.h"
#include "platform/program.h"

namespace {

constexpr int TargetDrive = 'C' - 'A';

volatile std::sig_atomic_t StopSignal = 0;  // SIGINT or SIGTERM once one has come

// The modes and their options, as parsed.
struct CommandLine {
    bool help = false;
    bool version = false;
    bool list = false;
    bool names = false;
    bool check = false;
    bool quiet = false;
    bool target = false;
    std::string targetDir;
};

enum OptionId { OptHelp = 'h', OptVersion = 256, OptList, OptNames, OptCheck, OptTarget, OptQuiet };

constexpr option LongOptions[] = {
    {"help", no_argument, nullptr, OptHelp},   {"version", no_argument, nullptr, OptVersion},
    {"list", no_argument, nullptr, OptList},   {"names", no_argument, nullptr, OptNames},
    {"check", no_argument, nullptr, OptCheck}, {"target", required_argument, nullptr, OptTarget},
    {"quiet", no_argument, nullptr, OptQuiet}, {nullptr, 0, nullptr, 0},
};

// The usage, on standard output.
void PrintHelp(const std::string& program) {
    const std::string product = ProductName();
    std::printf(
        "Usage: %s [OPTION]\n"
        "Installs %s %s. Started with no option, it opens the full-screen installation in this\n"
        "terminal; the options below work without one, and never read standard input.\n"
        "\n"
        "  -h, --help        show this help and end\n"
        "      --version     show the product's version and the installer's, and end\n"
        "      --list        list the members: method, packed size, size, date and time,\n"
        "                    CRC-32, mode and the name each is installed under, then a total\n"
        "      --names       with --list: only the names, one a line\n"
        "      --check       decode every member and compare its CRC-32; nothing is written\n"
        "      --target DIR  install into the directory DIR (made if missing), without the\n"
        "                    full-screen interface and without a terminal\n"
        "      --quiet       with --target: print only faults\n"
        "\n"
        "Exit status of these options: 0 all is sound; 1 a member was refused, skipped or\n"
        "failed its CRC check; 2 a usage error; 3 the archive is damaged; 4 a file or directory\n"
        "could not be written (the path and the reason are named); 5 memory ran out; 130 or\n"
        "143 ended by SIGINT or SIGTERM. The full-screen installation ends with 0 however the\n"
        "installation ends (255 after Ctrl-C), as it always has.\n"
        "\n"
        "Example: %s --target /opt/tavo --quiet && echo ok\n",
        program.c_str(), product.c_str(), ProductVersion().c_str(), program.c_str());
}

// The product's name and version, then the installer's own.
void PrintVersion() {
    // The second line is the installer's own: the TAVO utility, whatever product it installs.
    std::string utility = Cp437ToUtf8(TavoProduct().Title);
    while (!utility.empty() && utility.back() == ' ') utility.pop_back();
    std::printf("%s %s\n%s\n", ProductName().c_str(), ProductVersion().c_str(), utility.c_str());
}

// A usage error: one line naming it, pointing at --help. The message quotes what was given,
// shown as a host name is.
int UsageError(const std::string& program, const std::string& message) {
    const std::string shown = ShownName(program, NameSet::Host);
    std::fprintf(stderr, "%s: %s (see %s --help)\n", shown.c_str(),
                 ShownName(message, NameSet::Host).c_str(), shown.c_str());
    return ExitInput;
}

// Parses the arguments; an error is answered on stderr and gives false with its exit code.
bool Parse(int argc, char** argv, const std::string& program, CommandLine& line, int& code) {
    opterr = 0;  // the messages are ours
    optind = 1;
    for (;;) {
        int previous = optind;
        int c = getopt_long(argc, argv, "+:h", LongOptions, nullptr);
        if (c == -1) break;
        std::string arg = previous < argc ? argv[previous] : "";
        switch (c) {
            case OptHelp:
                line.help = true;
                break;
            case OptVersion:
                line.version = true;
                break;
            case OptList:
                line.list = true;
                break;
            case OptNames:
                line.names = true;
                break;
            case OptCheck:
                line.check = true;
                break;
            case OptQuiet:
                line.quiet = true;
                break;
            case OptTarget:
                line.target = true;
                line.targetDir = optarg;
                break;
            case ':':
                code = UsageError(program, "option '" + arg + "' needs a directory");
                return false;
            default:
                code = UsageError(program, "unknown option '" + arg + "'");
                return false;
        }
    }
    if (optind < argc) {
        code = UsageError(program, std::string("unexpected argument '") + argv[optind] + "'");
        return false;
    }
    if (line.help || line.version) return true;
    if (line.names && !line.list) {
        code = UsageError(program, "--names goes with --list");
        return false;
    }
    if (line.quiet && !line.target) {
        code = UsageError(program, "--quiet goes with --target");
        return false;
    }
    const int modes = (line.list ? 1 : 0) + (line.check ? 1 : 0) + (line.target ? 1 : 0);
    if (modes != 1) {
        code = UsageError(
            program, modes == 0 ? "no mode given" : "choose one of --list, --check and --target");
        return false;
    }
    if (line.target && line.targetDir.empty()) {
        code = UsageError(program, "--target needs a directory");
        return false;
    }
    return true;
}

// The handler: notes the signal; the work stops at the next block.
void NoteSignal(int signal) {
    StopSignal = signal;
}

// Between blocks: a signal that came ends the installation.
void StopOnSignal() {
    if (StopSignal != 0) EndProgram(StopSignal == SIGINT ? ExitInterrupted : ExitTerminated);
}

// SIGINT and SIGTERM stop an unattended installation between two blocks, or in a blocking call
// they interrupt (no SA_RESTART: the call returns, and the file services call the hook), so the
// file being written is closed and named.
void CatchStopSignals() {
    struct sigaction action {};
    action.sa_handler = NoteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    SetBusyHook(StopOnSignal);
    SetInterruptedHook(StopOnSignal);
}

// The request for a pass over the installer's own archive, with the line front end.
bool StartPass(const std::string& program, bool checkOnly, MemberLines lines, bool quiet,
               bool progress, const std::string& destination = "") {
    Request = MakeRequest(
        {.ArchivePath = ArgZero(), .CheckOnly = checkOnly, .FrontEnd = &LineFrontEnd()});
    StartLineFrontEnd(LineSettings{program, lines, quiet, progress, destination});
    if (BeginPass()) return true;
    std::fprintf(stderr, "%s: not enough memory for the I/O buffers\n",
                 ShownName(program, NameSet::Host).c_str());
    return false;
}

// The end of a pass that memory ran out in: said as such, whatever the engine was doing.
int ReportNoMemory(const std::string& program) {
    ClearFailure();
    std::fprintf(stderr, "%s: not enough memory\n", ShownName(program, NameSet::Host).c_str());
    return ExitNoMemory;
}

// Runs a pass's body through the exit chain, so a run-time failure ends it like any program
// end; then cleans the pass up. Returns the exit code the chain left (0 unless it ended).
int RunPassBody(const std::function<void()>& body) {
    int code = RunProgram(body);
    EndPass();
    return code;
}

// The host path of a file the pass was writing (named by its DOS path), as it is shown; the
// DOS path's glyphs where the host path cannot be found.
std::string ShownOutputPath(const std::string& outputName) {
    std::string path;
    bool parentExists = false;
    std::uint16_t dosError = 0;
    if (!HostPathOf(outputName, path, parentExists, dosError))
        return ShownName(outputName, NameSet::Cp437);
    return ShownName(path, NameSet::Host);
}

// A run-time failure that ended the pass, said with its path and the system's reason; the exit
// code that goes with it.
int ReportFailure(const std::string& program, const std::string& outputName) {
    if (FailureCode() == HeapOverflowFailure) return ReportNoMemory(program);
    const int error = FailureHostError();
    const bool reading = FailureCode() == DosDiskReadError || outputName.empty();
    ClearFailure();
    const std::string path =
        reading ? ShownName(Request.ArchivePath, NameSet::Host) : ShownOutputPath(outputName);
    std::fprintf(stderr, "%s: cannot %s %s: %s\n", ShownName(program, NameSet::Host).c_str(),
                 reading ? "read" : "write", path.c_str(), std::strerror(error != 0 ? error : EIO));
    return reading ? ExitDamaged : ExitWriteFailed;
}

// Makes the host directory `dir` and each missing one above it, as mkdir -p does: 0 when a
// directory stands there at the end, else the errno of the step that failed.
int MakeHostDirectories(const std::string& dir) {
    if (dir.empty()) return EINVAL;
    for (std::size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
        if (mkdir(dir.substr(0, slash).c_str(), 0777) != 0 && errno != EEXIST) return errno;
        if (slash == std::string::npos) break;
    }
    struct stat st;
    if (stat(dir.c_str(), &st) != 0) return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

// --list: the engine's listing of the installer's own archive.
int ListMode(const std::string& program, bool names) {
    if (!StartPass(program, false, MemberLines::None, false, false)) return ExitNoMemory;
    SurveyEnd end = SurveyEnd::Damaged;
    RunPassBody([&] { end = PrintListing(ListingStyle{names, !names}); });
    if (FailurePending()) return ReportFailure(program, "");
    return end == SurveyEnd::Complete ? ExitOk : ExitDamaged;
}

// --check: every member decoded and its CRC compared, nothing written.
int CheckMode(const std::string& program) {
    if (!StartPass(program, true, MemberLines::None, false, false)) return ExitNoMemory;
    SurveyEnd end = SurveyEnd::Damaged;
    RunPassBody([&] { end = CheckArchive(); });
    if (FailurePending()) return ReportFailure(program, "");
    if (end == SurveyEnd::Damaged) return ExitDamaged;
    const LineFaults& faults = LineFaultsSeen();
    return faults.member > 0 || faults.membersFailed > 0 ? ExitFailed : ExitOk;
}

// --target DIR: the installation into DIR, with drive C: mapped to it alone.
int TargetMode(const std::string& program, const std::string& dir, bool quiet) {
    if (int error = MakeHostDirectories(dir); error != 0) {
        std::fprintf(stderr, "%s: cannot make the directory %s: %s\n",
                     ShownName(program, NameSet::Host).c_str(),
                     ShownName(dir, NameSet::Host).c_str(), std::strerror(error));
        return ExitWriteFailed;
    }
    MapOnlyDrive(TargetDrive, dir);
    CatchStopSignals();
    if (!StartPass(program, false, MemberLines::Names, quiet, isatty(STDERR_FILENO) != 0,
                   DriveRoot(TargetDrive))) {
        return ExitNoMemory;
    }
    // A stop ends the installation as in the dialogue; the front end has said why, and the
    // files written so far stay.
    bool stopped = false;
    EngineFault stopFault = EngineFault::ArchiveDamaged;
    RunProgram([&] {
        try {
            ExtractPayload();
        } catch (const PassStop& stop) {
            stopped = true;
            stopFault = stop.message.fault;
        }
    });
    // The file being written when a run-time failure or a signal ended the pass.
    const std::string writing = Sink.OutFile.fd >= 0 ? Sink.OutFile.name : "";
    EndPass();
    ClearProgressLine();
    if (StopSignal != 0) {
        std::fprintf(stderr, "%s: stopped by a signal%s%s\n",
                     ShownName(program, NameSet::Host).c_str(),
                     writing.empty() ? "" : " while writing ",
                     writing.empty() ? "" : ShownOutputPath(writing).c_str());
        ClearFailure();
        return StopSignal == SIGINT ? ExitInterrupted : ExitTerminated;
    }
    if (FailurePending()) return ReportFailure(program, writing);
    if (stopped) {
        return stopFault == EngineFault::DirectoryCannotBeMade ? ExitWriteFailed : ExitDamaged;
    }
    const LineFaults& faults = LineFaultsSeen();
    if (faults.create > 0) return ExitWriteFailed;
    if (faults.member > 0 || faults.membersFailed > 0) return ExitFailed;
    return ExitOk;
}

}  // namespace

int RunCommandLine(int argc, char** argv) {
    const std::string program = InvokedName();
    CommandLine line;
    int code = ExitOk;
    if (!Parse(argc, argv, program, line, code)) return code;
    if (line.help) {
        PrintHelp(program);
        return ExitOk;
    }
    if (line.version) {
        PrintVersion();
        return ExitOk;
    }
    StartProgramServices();
    InitDrives();  // the drive map as the environment and the directory give it at the start
    if (line.list) return ListMode(program, line.names);
    if (line.check) return CheckMode(program);
    return TargetMode(program, line.targetDir, line.quiet);
}
