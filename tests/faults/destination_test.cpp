// The destination under pressure, with the real installer: a second process renaming the
// destination in the middle of a pass and putting a link to a directory outside in its place,
// round after round (nothing may land outside, every member lands in the directory the pass
// began with), and a descriptor limit so low that only the descriptors the installer cannot do
// without fit, in --target and in full-screen mode (every member installed).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/faults/session.h"
#include "tests/support/archivebuild.h"
#include "tests/support/hostfile.h"

namespace {

// The member name of file `f` in directory `d`: "Dd\Ff.TXT".
std::string MemberName(int d, int f) {
    char name[32];
    std::snprintf(name, sizeof name, "D%d\\F%d.TXT", d, f);
    return name;
}

// An installer of `dirs` directories D1..Dn of `files` small files each, in that order.
std::string ManyFileInstaller(const TempDir& work, int dirs, int files) {
    std::vector<TestMember> members;
    for (int d = 1; d <= dirs; ++d) {
        for (int f = 1; f <= files; ++f) {
            members.push_back(StoredMember(MemberName(d, f), MemberName(d, f) + "\n"));
        }
    }
    std::string setup = work / "setup";
    MakeInstaller(setup, BuildArchive(members));
    return setup;
}

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

}  // namespace

// Each round the destination is renamed as soon as the pass has made its first directory, and a
// link to a directory outside takes its name. The pass goes on in the directory it began with:
// every member is there, whole, and nothing is outside (the walk from the destination's path
// used to send thousands of files through the link in every round).
TEST(DestinationRaces, RenamedMidPassSendsNothingThroughALink) {
    TempDir work;
    constexpr int Dirs = 10;
    constexpr int Files = 100;
    const std::string setup = ManyFileInstaller(work, Dirs, Files);
    constexpr int Rounds = 20;
    int roundsOutside = 0;
    for (int round = 0; round < Rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TempDir drive;
        ASSERT_EQ(mkdir((drive / "outside").c_str(), 0777), 0);
        const std::string dest = drive / "DEST";
        const std::string moved = drive / "MOVED";
        pid_t pid = StartInstaller(setup, {"--target", dest});
        ASSERT_GT(pid, 0);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!Exists(dest + "/D1") && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        ASSERT_EQ(rename(dest.c_str(), moved.c_str()), 0);
        ASSERT_EQ(symlink((drive / "outside").c_str(), dest.c_str()), 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        const std::vector<std::string> outside = EntriesBelow(drive / "outside");
        if (!outside.empty()) ++roundsOutside;
        EXPECT_TRUE(outside.empty())
            << outside.size() << " entries outside, the first " << outside.front();
        EXPECT_EQ(FilesBelow(moved).size(), static_cast<std::size_t>(Dirs * Files));
        EXPECT_EQ(ReadHostFile(moved + "/D10/F7.TXT"), MemberName(Dirs, 7) + "\n");
    }
    EXPECT_EQ(roundsOutside, 0);
}

// With six descriptors (the three standard ones, the installer's own file, and two) every
// member of 6,000 in 20 directories installs from the command line: the kept directories, the
// destination's last, give way to the member's directory and its file (the old code installed
// none).
TEST(FewDescriptors, TargetInstallsEveryMember) {
    TempDir work;
    const std::string setup = ManyFileInstaller(work, 20, 300);
    const std::string target = work / "target";
    pid_t pid = StartInstaller(setup, {"--target", target}, work / "errors", 6);
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << status << " " << ReadHostFile(work / "errors").substr(0, 400);
    EXPECT_EQ(FilesBelow(target).size(), 6000u);
    EXPECT_EQ(EntriesBelow(target).size(), 6020u);  // no temporary left either
}

// The same in full-screen mode, where the program holds eight descriptors before the pass (the
// terminal's among them): ten leave the member's directory and its file. The old code lost all
// but one file up to twelve.
TEST(FewDescriptors, FullScreenInstallsEveryMember) {
    TempDir work;
    TempDir drive;
    const std::string setup = ManyFileInstaller(work, 20, 300);
    // The descriptors the test runner left open are closed first: they would take the room.
    TmuxPane pane(
        "bash -c 'for ((fd = 3; fd < 64; fd++)); do eval \"exec $fd>&-\"; done; "
        "ulimit -n 10; exec \"$0\"' " +
            Quoted(setup),
        InstallerOptions(drive.path));
    ASSERT_TRUE(StartInstallation(pane, "RA", true));
    ASSERT_TRUE(pane.WaitForText(CompleteText, 60000)) << pane.Dump();
    pane.SendKeys({"Enter"});
    EXPECT_EQ(pane.WaitForExit(), 0);
    EXPECT_EQ(FilesBelow(drive / "RA").size(), 6000u);
    EXPECT_EQ(EntriesBelow(drive / "RA").size(), 6020u);
}
