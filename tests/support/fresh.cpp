// Fresh-process test bodies, temporary directories and file helpers.
#include "tests/support/fresh.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/console.h"
#include "platform/program.h"

void RunFresh(void (*body)()) {
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t child = fork();
    ASSERT_NE(child, -1) << "fork failed";
    if (child == 0) {
        int code = 0;
        try {
            body();
        } catch (const ProgramEnd& end) {
            ADD_FAILURE() << "the program ended unexpectedly with exit code " << end.code;
        }
        if (::testing::Test::HasFailure()) code = 1;
        std::fflush(stdout);
        std::fflush(stderr);
        std::exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (WIFSIGNALED(status)) {
        FAIL() << "the test body died of signal " << WTERMSIG(status);
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the test body failed (see above)";
}

void StartHeadless() {
    std::string reason;
    ASSERT_TRUE(StartConsole(reason)) << reason;
}

int RunAsProgram(void (*body)()) { return RunProgram(body); }

TempDir::TempDir() {
    char pattern[] = "/tmp/tavo-test-XXXXXX";
    char* made = mkdtemp(pattern);
    if (made == nullptr) {
        ADD_FAILURE() << "mkdtemp failed";
        return;
    }
    path = made;
}

TempDir::~TempDir() {
    if (path.empty()) return;
    std::error_code ignored;
    // Directories made read-only by a test must become writable again to be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(path, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        if (it->is_directory(ignored)) chmod(it->path().c_str(), 0700);
    }
    chmod(path.c_str(), 0700);
    std::filesystem::remove_all(path, ignored);
}

std::string ReadHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteHostFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) ADD_FAILURE() << "cannot write " << path;
}

bool HostExists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

bool HostIsDir(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string TestDataDir() { return TAVO_TEST_DATA_DIR; }
