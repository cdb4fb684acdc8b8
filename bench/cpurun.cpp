// cpu-run: runs a command as a child and reports what it cost: user and system CPU time in
// microseconds, peak resident memory in KiB and the exit status, from the child's own resource
// usage (wait4), so the figures belong to that one process and not to whatever started it.
//
//   cpu-run [--pid PIDFILE] REPORT COMMAND [ARG...]
//
// REPORT gets one line "user_us system_us maxrss_kib status wall_us"; PIDFILE, when given, gets the
// child's process id as soon as it runs. The exit status is the command's (128 + the signal
// for a command a signal ended).
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

long long Microseconds(const timeval& t) {
    return static_cast<long long>(t.tv_sec) * 1000000 + t.tv_usec;
}

bool WriteLine(const char* path, const char* text) {
    std::FILE* f = std::fopen(path, "w");
    if (f == nullptr) return false;
    bool ok = std::fputs(text, f) >= 0;
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    int arg = 1;
    const char* pidFile = nullptr;
    if (arg + 1 < argc && std::strcmp(argv[arg], "--pid") == 0) {
        pidFile = argv[arg + 1];
        arg += 2;
    }
    if (argc - arg < 2) {
        std::fprintf(stderr, "usage: cpu-run [--pid PIDFILE] REPORT COMMAND [ARG...]\n");
        return 2;
    }
    const char* report = argv[arg];
    char** command = argv + arg + 1;

    const auto started = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child < 0) {
        std::perror("cpu-run: fork");
        return 2;
    }
    if (child == 0) {
        execvp(command[0], command);
        std::fprintf(stderr, "cpu-run: %s: %s\n", command[0], std::strerror(errno));
        _exit(127);
    }
    if (pidFile != nullptr) {
        char text[32];
        std::snprintf(text, sizeof text, "%d\n", static_cast<int>(child));
        WriteLine(pidFile, text);
    }

    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            std::perror("cpu-run: wait4");
            return 2;
        }
    }
    const auto wall = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - started);
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    char line[128];
    std::snprintf(line, sizeof line, "%lld %lld %ld %d %lld\n", Microseconds(usage.ru_utime),
                  Microseconds(usage.ru_stime), usage.ru_maxrss, code,
                  static_cast<long long>(wall.count()));
    if (!WriteLine(report, line)) {
        std::perror(report);
        return 2;
    }
    return code;
}
