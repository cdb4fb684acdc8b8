// Running a real installer end to end in tmux for the bad-input matrix and the fault tests: an
// installer made from an archive of the test's making (through sfxpack, or by appending the
// bytes to the stub where sfxpack refuses them), a pane with drive C: on a directory of the
// test's own, the destination dialogue walked as a person would, and the checks that the
// terminal was given back.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/e2e/tmux_harness.h"
#include "tests/support/hostfile.h"

// Texts the installer shows.
constexpr const char* BeforeMarker = "marker-before-the-installer";
constexpr const char* DriveQuestion = "Enter the letter of the DRIVE to install to.";
constexpr const char* ProceedQuestion = "Proceed with installation?";
constexpr const char* CompleteText = "Installation complete.";
constexpr const char* RunTimeErrorText = "Installation ERROR!!";

// An installer on the TAVO stub with `archive` behind it, written to `path`. sfxpack builds it
// when it takes the archive (it wants a local header or the central directory's mark first);
// other bytes are appended to the stub as sfxpack would. True when sfxpack built it, which seals
// it.
bool MakeInstaller(const std::string& path, const std::string& archive);

// The pane's options: the marker printed first, drive C: on `driveC`, more NAME=value settings.
TmuxOptions InstallerOptions(const std::string& driveC, std::vector<std::string> moreEnv = {});

// A command line that runs `path`, quoted for the shell.
std::string Quoted(const std::string& path);

// Walks the dialogue up to "Proceed with installation?": the default drive C:, the directory
// typed (and created, when it does not exist yet), Yes to the question whether it is correct.
// False, with a failure added, when a step does not show.
bool WalkToProceed(TmuxPane& pane, const std::string& directory, bool missing);

// The same, and Yes to "Proceed with installation?".
bool StartInstallation(TmuxPane& pane, const std::string& directory, bool missing);

// After the end: the shell's earlier screen is back (the marker shows, the installer does not),
// the cursor is on, the mouse off, and the terminal's modes are as they were.
void ExpectTerminalGivenBack(TmuxPane& pane);

// A scratch directory that an unprivileged user can enter.
void OpenToAll(const std::string& path);

// A small file system (`kib` KiB, 256 by default) mounted for the test (root only); unmounted
// when the object goes.
struct SmallDisk {
    explicit SmallDisk(const std::string& where, int kib = 256);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    std::string path;      // the mount point
    bool mounted = false;  // the mount succeeded
};

// `size` bytes of a pattern that does not repeat soon.
std::string Pattern(std::size_t size);

// The state letter of a process as /proc gives it ('T' stopped, 'Z' ended), or 0 when it is
// gone.
char ProcessState(int pid);
// Stops the process (SIGSTOP) and waits until it is stopped for certain; false when it is not.
bool StopProcess(TmuxPane& pane, int pid);

// A file a process holds open: the path /proc names for it (an unnamed or removed one as
// "DIR/#INODE (deleted)" or "PATH (deleted)") and the descriptor's offset.
struct OpenFile {
    std::string path;
    long long position = 0;
};
std::vector<OpenFile> OpenFiles(int pid);

// Starts the installer `setup` with `args` and no terminal: standard input from /dev/null,
// standard output thrown away, standard error into `errors`, no descriptor open but those three
// and at most `fileLimit` of them (0: as the test runs). The child's id, -1 when fork fails;
// the caller signals it and waits for it.
pid_t StartInstaller(const std::string& setup, const std::vector<std::string>& args,
                     const std::string& errors = "/dev/null", int fileLimit = 0);
// A child's end as waitpid gives it, as the shell shows it: its exit status, or 128 and the
// number of the signal that ended it.
int ShellStatus(int waitStatus);

// The regular files below a directory, as paths relative to it, sorted.
std::vector<std::string> FilesBelow(const std::string& dir);
// Every entry below a directory (files, directories, links, hidden ones too), as paths relative
// to it, sorted: what a run must leave behind and nothing else.
std::vector<std::string> EntriesBelow(const std::string& dir);
