// Running the installed program: found below the destination by the drive map, as its member
// was written, checked to be a regular file with an execute bit (never through a link), and
// started with posix_spawn from its host path in the destination's host directory, with the
// installer's own environment and terminal.
#include "installer/runafter.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "installer/lifecycle.h"
#include "installer/msgbox.h"
#include "installer/record.h"
#include "payload/productlife.h"
#include "platform/codepage.h"
#include "platform/destentries.h"
#include "platform/drives.h"
#include "platform/exitcodes.h"

extern char** environ;

namespace {

// The run the full-screen installer has on offer and what the person chose.
struct RunChoice {
    bool offered = false;  // a sound installation may run it at the end
    bool chosen = false;   // the person said Yes
    std::string destDir;   // where it was installed (DOS)
    std::string problem;   // why it cannot be run, once asked
};

RunChoice Run;

// The program's status as a shell gives it.
int StatusOf(int wait) {
    if (WIFEXITED(wait)) return WEXITSTATUS(wait);
    if (WIFSIGNALED(wait)) return 128 + WTERMSIG(wait);
    return ExitFailed;
}

}  // namespace

const std::vector<std::string>& ProgramToRun() {
    return CurrentProductLife().Run;
}

std::string RunProblem(const std::string& destDir, std::string& hostPath, std::string& hostDir) {
    const std::vector<std::string>& words = ProgramToRun();
    if (words.empty()) return "this installer names no program to run";
    const std::string shown = ShownPath(words[0]);
    std::string dest = ExpandPath(destDir);
    if (dest.back() != '\\') dest += '\\';
    SetLinkBoundary(dest);
    struct stat status;
    const bool found = StatEntry(dest + words[0], status);
    bool parentExists = false;
    std::uint16_t error = 0;
    const bool mapped = HostPathOf(dest + words[0], hostPath, parentExists, error) &&
                        HostPathOf(dest, hostDir, parentExists, error);
    SetLinkBoundary("");
    StopKeepingDirectories();
    if (!found || !mapped) return shown + " is not in the destination";
    if (!S_ISREG(status.st_mode)) return shown + " is not a regular file";
    if ((status.st_mode & 0111) == 0) return shown + " is not executable (it has no execute bit)";
    return "";
}

int RunProgramAt(const std::string& hostPath, const std::string& hostDir) {
    const std::vector<std::string>& words = ProgramToRun();
    std::vector<char*> argv;
    std::vector<std::string> args = words;
    args[0] = ShownPath(words[0]);
    for (std::string& word : args) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, hostDir.c_str());
    pid_t child = 0;
    const int error =
        posix_spawn(&child, hostPath.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        errno = error;
        return -1;
    }
    int wait = 0;
    while (waitpid(child, &wait, 0) < 0) {
        if (errno != EINTR) return ExitFailed;
    }
    return StatusOf(wait);
}

int RunFromCommandLine(const std::string& program, const std::string& destDir) {
    std::string hostPath, hostDir;
    if (std::string problem = RunProblem(destDir, hostPath, hostDir); !problem.empty()) {
        std::fprintf(stderr, "%s: cannot run the program: %s\n", program.c_str(), problem.c_str());
        return ExitFailed;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const int status = RunProgramAt(hostPath, hostDir);
    if (status < 0) {
        std::fprintf(stderr, "%s: cannot run %s: %s\n", program.c_str(),
                     ShownPath(ProgramToRun()[0]).c_str(), std::strerror(errno));
        return ExitFailed;
    }
    return status;
}

void OfferRunAfter(const std::string& destDir) {
    if (ProgramToRun().empty() || !ChosenLifeOptions().runBox) return;
    Run.offered = true;
    Run.destDir = destDir;
}

void AskRunAfter() {
    if (!Run.offered) return;
    Run.offered = false;
    std::string hostPath, hostDir;
    Run.problem = RunProblem(Run.destDir, hostPath, hostDir);
    if (!Run.problem.empty()) {
        MessageWait("", "The program to run after installing cannot be started:",
                    Utf8ToCp437Lossy(Run.problem), "", "Press any key to return to DOS");
        Run.chosen = true;  // the installer ends with an error
        return;
    }
    std::string name = ProgramToRun()[0];  // code page 437, as the screen shows it
    std::replace(name.begin(), name.end(), '\\', '/');
    Run.chosen = AskYesNo(true, "Run " + name + " now?", "",
                          "Selecting \"NO\" returns to DOS; the files stay installed.");
}

bool RunChosenProgram(int& status) {
    if (!Run.chosen) return false;
    std::string hostPath, hostDir;
    // Looked at again: the program may have changed while the question waited.
    if (Run.problem.empty()) Run.problem = RunProblem(Run.destDir, hostPath, hostDir);
    if (!Run.problem.empty()) {
        std::fprintf(stderr, "cannot run the program: %s\n", Run.problem.c_str());
        status = ExitFailed;
        return true;
    }
    status = RunProgramAt(hostPath, hostDir);
    if (status < 0) {
        std::fprintf(stderr, "cannot run %s: %s\n", ShownPath(ProgramToRun()[0]).c_str(),
                     std::strerror(errno));
        status = ExitFailed;
    }
    return true;
}
