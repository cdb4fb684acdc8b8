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

#include "installer/licence.h"
#include "installer/lifecycle.h"
#include "installer/product.h"
#include "installer/record.h"
#include "installer/runafter.h"
#include "installer/sealcheck.h"
#include "installer/sequence.h"
#include "installer/uninstall.h"
#include "payload/declaredmethods.h"
#include "payload/extract.h"
#include "payload/freespace.h"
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
constexpr const char* TargetRoot = "C:\\";  // the destination, DIR mapped as drive C:

volatile std::sig_atomic_t StopSignal = 0;  // SIGINT or SIGTERM once one has come

// The modes and their options, as parsed.
struct CommandLine {
    bool help = false;
    bool version = false;
    bool list = false;
    bool names = false;
    bool check = false;
    bool quiet = false;
    bool noSpaceCheck = false;
    bool target = false;
    std::string targetDir;
    LifeOptions life;          // --no-manifest, --no-run, --run
    bool licence = false;      // --license
    bool accepted = false;     // --accept-license
    bool uninstall = false;    // --uninstall DIR
    std::string uninstallDir;  // its DIR
    bool dryRun = false;       // --dry-run
};

enum OptionId {
    OptHelp = 'h',
    OptVersion = 256,
    OptList,
    OptNames,
    OptCheck,
    OptTarget,
    OptQuiet,
    OptNoSpaceCheck,
    OptLicence,
    OptAccept,
    OptRun,
    OptNoRun,
    OptNoManifest,
    OptUninstall,
    OptDryRun,
};

constexpr option LongOptions[] = {
    {"help", no_argument, nullptr, OptHelp},
    {"version", no_argument, nullptr, OptVersion},
    {"list", no_argument, nullptr, OptList},
    {"names", no_argument, nullptr, OptNames},
    {"check", no_argument, nullptr, OptCheck},
    {"target", required_argument, nullptr, OptTarget},
    {"quiet", no_argument, nullptr, OptQuiet},
    {"no-space-check", no_argument, nullptr, OptNoSpaceCheck},
    {"license", no_argument, nullptr, OptLicence},
    {"accept-license", no_argument, nullptr, OptAccept},
    {"run", no_argument, nullptr, OptRun},
    {"no-run", no_argument, nullptr, OptNoRun},
    {"no-manifest", no_argument, nullptr, OptNoManifest},
    {"uninstall", required_argument, nullptr, OptUninstall},
    {"dry-run", no_argument, nullptr, OptDryRun},
    {nullptr, 0, nullptr, 0},
};

// The usage, on standard output.
void PrintHelp(const std::string& program) {
    const std::string product = ProductNameAndVersion();
    std::printf(
        "Usage: %s [OPTION]\n"
        "Installs %s. Started with no option, it opens the full-screen installation in this\n"
        "terminal; the options below work without one, and never read standard input.\n"
        "\n"
        "  -h, --help        show this help and end\n"
        "      --version     show the product's version and the installer's, and end\n"
        "      --list        list the members: method, packed size, size, date and time,\n"
        "                    CRC-32, mode and the name each is installed under, then a total\n"
        "      --names       with --list: only the names, one a line\n"
        "      --check       check the seal, decode every member and compare its CRC-32;\n"
        "                    nothing is written\n"
        "      --target DIR  install into the directory DIR (made if missing), without the\n"
        "                    full-screen interface and without a terminal\n"
        "      --quiet       with --target: print only faults\n"
        "      --no-space-check  with --target: install even where the target's file system\n"
        "                    looks too small for the members (without it, nothing is written)\n"
        "      --license     print the licence the installer carries\n"
        "      --accept-license  with --target: accept it (needed when there is one)\n"
        "      --run         with --target: run the product's program after a sound\n"
        "                    installation, and end with its status\n"
        "      --no-run      the full-screen installation, without offering to run it\n"
        "      --no-manifest write no manifest of the installed files (nor upgrade)\n"
        "      --uninstall DIR  remove what this product's manifest in DIR lists and\n"
        "                    nobody changed since; --dry-run lists it instead\n"
        "\n"
        "Each fault is one line on standard error: the path, what happened, the reason.\n"
        "Exit status of these options: 0 all is sound; 1 a member was refused (by its name\n"
        "or by what stands in its place: a directory, a link on its way),\n"
        "skipped, damaged or failed its CRC check; 2 a usage error; 3 the archive is damaged,\n"
        "or the installation file is damaged or incomplete (its seal does not hold: nothing\n"
        "is written); 4 the system would not write a file or make a directory; 5 the licence\n"
        "was not accepted; 6 memory ran out; 130 or 143 ended by SIGINT or SIGTERM. --run\n"
        "ends with the program's status; --uninstall with 0, 1 files kept, 2 another\n"
        "product's, 3 no manifest. The full-screen installation ends with 0 however the\n"
        "installation ends (255 after Ctrl-C), as it always has.\n"
        "\n"
        "Example: %s --target /opt/tavo --quiet && echo ok\n",
        program.c_str(), product.c_str(), program.c_str());
}

// The product's name and version, then the installer's own.
void PrintVersion() {
    // The second line is the installer's own: the TAVO utility, whatever product it installs.
    std::string utility = Cp437ToUtf8(TavoProduct().Title);
    while (!utility.empty() && utility.back() == ' ') utility.pop_back();
    std::printf("%s\n%s\n", ProductNameAndVersion().c_str(), utility.c_str());
}

// A usage error: one line naming it, pointing at --help. The message quotes what was given,
// shown as a host name is.
int UsageError(const std::string& program, const std::string& message) {
    std::fprintf(stderr, "%s: %s (see %s --help)\n", program.c_str(),
                 ShownName(message, NameSet::Host).c_str(), program.c_str());
    return ExitInput;
}

// Whether the line asks for no mode, only the full-screen installation with a choice of its
// own (--no-run, --no-manifest).
bool NoModeButScreen(const CommandLine& line) {
    const bool mode = line.list || line.check || line.target || line.licence || line.uninstall;
    return !mode && !line.names && !line.quiet && (!line.life.runBox || !line.life.manifest);
}

// Whether the options of the product's life go with the mode chosen; a usage error otherwise.
bool LifeOptionsFit(const CommandLine& line, const std::string& program, int& code) {
    const int modes = (line.list ? 1 : 0) + (line.check ? 1 : 0) + (line.target ? 1 : 0) +
                      (line.licence ? 1 : 0) + (line.uninstall ? 1 : 0);
    const char* problem = nullptr;
    if ((line.licence || line.uninstall) && modes > 1) {
        problem = "choose one of --list, --check, --target, --uninstall and --license";
    } else if (line.uninstall && line.uninstallDir.empty()) {
        problem = "--uninstall needs a directory";
    } else if (line.dryRun && !line.uninstall) {
        problem = "--dry-run goes with --uninstall";
    } else if (line.life.runAfter && !line.target) {
        problem = "--run goes with --target";
    } else if (line.accepted && !line.target) {
        problem = "--accept-license goes with --target";
    } else if (!line.life.runBox && modes > 0) {
        problem = "--no-run goes with the full-screen installation alone";
    } else if (!line.life.manifest && modes > 0 && !line.target) {
        problem = "--no-manifest goes with --target, or alone";
    }
    if (problem == nullptr) return true;
    code = UsageError(program, problem);
    return false;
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
            case OptNoSpaceCheck:
                line.noSpaceCheck = true;
                break;
            case OptTarget:
                line.target = true;
                line.targetDir = optarg;
                break;
            case OptLicence:
                line.licence = true;
                break;
            case OptAccept:
                line.accepted = true;
                break;
            case OptRun:
                line.life.runAfter = true;
                break;
            case OptNoRun:
                line.life.runBox = false;
                break;
            case OptNoManifest:
                line.life.manifest = false;
                break;
            case OptUninstall:
                line.uninstall = true;
                line.uninstallDir = optarg;
                break;
            case OptDryRun:
                line.dryRun = true;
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
    if (!LifeOptionsFit(line, program, code)) return false;
    if (line.names && !line.list) {
        code = UsageError(program, "--names goes with --list");
        return false;
    }
    if (line.quiet && !line.target) {
        code = UsageError(program, "--quiet goes with --target");
        return false;
    }
    if (line.noSpaceCheck && !line.target) {
        code = UsageError(program, "--no-space-check goes with --target");
        return false;
    }
    if (line.licence || line.uninstall || NoModeButScreen(line)) return true;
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

// The request for a pass over the installer's own archive, with the line front end (or the
// one given, which passes its calls on to it).
bool StartPass(const std::string& program, bool checkOnly, MemberLines lines, bool quiet,
               bool progress, const std::string& destination = "",
               const EngineFrontEnd* front = nullptr) {
    Request = MakeRequest({.ArchivePath = ArgZero(),
                           .CheckOnly = checkOnly,
                           .FrontEnd = front != nullptr ? front : &LineFrontEnd(),
                           .DeclaredMethods = DeclaredMethodsOf(CurrentInstallerRecord())});
    StartLineFrontEnd(LineSettings{program, lines, quiet, progress, destination});
    if (BeginPass()) return true;
    std::fprintf(stderr, "%s: not enough memory for the I/O buffers\n", program.c_str());
    return false;
}

// The end of a pass that memory ran out in: said as such, whatever the engine was doing.
int ReportNoMemory(const std::string& program) {
    ClearFailure();
    std::fprintf(stderr, "%s: not enough memory\n", program.c_str());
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
    std::fprintf(stderr, "%s: cannot %s %s: %s\n", program.c_str(), reading ? "read" : "write",
                 path.c_str(), std::strerror(error != 0 ? error : EIO));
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

// The one line that says the target looks too small, and what to do about it.
void ReportShortSpace(const std::string& program, const std::string& dir,
                      const SpaceEstimate& estimate) {
    const std::string needs = estimate.bytesShort
                                  ? KilobyteText(estimate.bytesNeeded, true) + " needed, " +
                                        KilobyteText(estimate.bytesFree, false) + " free"
                                  : CountText(estimate.entriesNeeded) +
                                        " new files and directories needed, " +
                                        CountText(estimate.entriesFree) + " free";
    std::fprintf(stderr,
                 "%s: not enough free space in %s: %s; nothing was written (--no-space-check "
                 "installs anyway)\n",
                 program.c_str(), ShownName(dir, NameSet::Host).c_str(), needs.c_str());
}

// What the installation did beside the members: the earlier version's files removed or kept,
// and a manifest that could not be written, each a line on standard error.
void ReportInstallLife(const std::string& program, const InstallLifeEnd& ending) {
    const std::optional<Manifest>& earlier = EarlierInstallation();
    const std::string version = earlier ? ShownName(earlier->Version, NameSet::Cp437) : "";
    for (const std::string& path : ending.removed) {
        std::fprintf(stderr, "%s: removed %s (of version %s, not in this one)\n", program.c_str(),
                     path.c_str(), version.c_str());
    }
    for (const std::string& path : ending.kept) {
        std::fprintf(stderr, "%s: kept %s (of version %s): changed since it was installed\n",
                     program.c_str(), path.c_str(), version.c_str());
    }
    if (ending.manifestError != 0) {
        std::fprintf(stderr, "%s: cannot write the manifest %s: %s\n", program.c_str(),
                     ShownPath(ManifestPathIn(TargetRoot).substr(3)).c_str(),
                     std::strerror(ending.manifestError));
    }
}

// --target DIR: the installation into DIR, with drive C: mapped to it alone. Without the
// licence accepted (where there is one) nothing happens. Unless `checkSpace` is off, the
// members' room is estimated first, and a target that looks too small gets nothing written,
// not even the directory.
int TargetMode(const std::string& program, const std::string& dir, bool quiet, bool accepted,
               bool checkSpace) {
    if (!InstallerLicence().empty() && !accepted) {
        std::fprintf(stderr,
                     "%s: the licence must be accepted first: read it with %s --license, then "
                     "give --accept-license with --target\n",
                     program.c_str(), program.c_str());
        return ExitLicence;
    }
    MapOnlyDrive(TargetDrive, dir);
    CatchStopSignals();
    const LifeOptions& life = ChosenLifeOptions();
    const EngineFrontEnd& front =
        BeginInstallLife(TargetRoot, LineFrontEnd(), life.manifest && ManifestWanted());
    if (!StartPass(program, false, MemberLines::Names, quiet, isatty(STDERR_FILENO) != 0,
                   DriveRoot(TargetDrive), &front)) {
        return ExitNoMemory;
    }
    SpaceEstimate estimate;
    if (checkSpace) RunProgram([&] { estimate = EstimateSpace(); });
    if (StopSignal == 0 && !FailurePending() && !estimate.enough) {
        EndPass();
        ReportShortSpace(program, dir, estimate);
        return ExitWriteFailed;
    }
    if (StopSignal == 0 && !FailurePending()) {
        if (int error = MakeHostDirectories(dir); error != 0) {
            EndPass();
            std::fprintf(stderr, "%s: cannot make the directory %s: %s\n", program.c_str(),
                         ShownName(dir, NameSet::Host).c_str(), std::strerror(error));
            return ExitWriteFailed;
        }
    }
    // A stop ends the installation as in the dialogue; the front end has said why, and the
    // files written so far stay.
    bool stopped = false;
    EngineFault stopFault = EngineFault::ArchiveDamaged;
    if (StopSignal == 0 && !FailurePending()) {
        RunProgram([&] {
            try {
                ExtractPayload();
            } catch (const PassStop& stop) {
                stopped = true;
                stopFault = stop.message.fault;
            }
        });
    }
    // The file being written when a run-time failure or a signal ended the pass.
    const std::string writing = Sink.OutFile.fd >= 0 ? Sink.OutFile.name : "";
    EndPass();
    ClearProgressLine();
    const bool complete = !stopped && StopSignal == 0 && !FailurePending();
    const InstallLifeEnd ending = FinishInstallLife(complete);
    if (StopSignal != 0) {
        std::fprintf(stderr, "%s: stopped by a signal%s%s\n", program.c_str(),
                     writing.empty() ? "" : " while writing ",
                     writing.empty() ? "" : ShownOutputPath(writing).c_str());
        ClearFailure();
        return StopSignal == SIGINT ? ExitInterrupted : ExitTerminated;
    }
    if (FailurePending()) return ReportFailure(program, writing);
    if (stopped) {
        return stopFault == EngineFault::DirectoryCannotBeMade ? ExitWriteFailed : ExitDamaged;
    }
    ReportInstallLife(program, ending);
    const LineFaults& faults = LineFaultsSeen();
    if (faults.create > 0 || ending.manifestError != 0) return ExitWriteFailed;
    if (faults.member > 0 || faults.membersFailed > 0) return ExitFailed;
    if (life.runAfter && ProgramToRun().empty()) {
        std::fprintf(stderr, "%s: --run: this installer names no program to run\n",
                     program.c_str());
        return ExitInput;
    }
    if (life.runAfter && ending.sound) return RunFromCommandLine(program, TargetRoot);
    return ExitOk;
}

}  // namespace

int RunCommandLine(int argc, char** argv) {
    // The program's name as every line of the command line shows it, made safe once here for
    // each message that carries it, here and in the modules it is handed to.
    const std::string program = ShownName(InvokedName(), NameSet::Host);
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
    if (line.licence) {
        PrintLicence();
        return ExitOk;
    }
    ChosenLifeOptions() = line.life;
    if (NoModeButScreen(line)) return RunInstaller();
    StartProgramServices();
    InitDrives();  // the drive map as the environment and the directory give it at the start
    if (line.list) return ListMode(program, line.names);
    if (line.uninstall) return UninstallFrom(program, line.uninstallDir, line.dryRun);
    // A damaged or incomplete file is refused before anything is checked or written.
    if (int sealCode = CommandLineSealCheck(program, line.check); sealCode != ExitOk) {
        return sealCode;
    }
    if (line.check) return CheckMode(program);
    return TargetMode(program, line.targetDir, line.quiet, line.accepted, !line.noSpaceCheck);
}
