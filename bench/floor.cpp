// The floor of an installation of many files: a program that makes the installer's output tree
// with the system calls the installer must make for it and nothing else (no decoding, no
// screen, no checks), so that the installer's CPU time can be set beside the least the system
// asks for the same files.
//
//   floor pack SOURCE_DIR PACK        PACK.idx: a line "size mode mtime path" per regular file
//                                     below SOURCE_DIR, in path order; PACK.dat: their bytes
//                                     one after another (done once, never timed)
//   floor install [--over] PACK DEST  makes DEST and every file of PACK below it
//
// For each file, as the installer does it: an unnamed file (O_TMPFILE) in the file's directory,
// given its mode at the creation; its bytes, read from PACK.dat in 16384-byte blocks and written
// in writes of up to 128 KiB; its modification time; its name by one link of the open file
// (--over: linked under a hidden name and renamed over the file of its name, which is what
// replacing a whole file takes, since a link never replaces); then the close. A directory is
// opened once for the files in it (made first when missing), as the installer keeps its
// directories open.
//
// Data model: the index read whole into a list of entries; one read block and one write block
// of fixed size; the directory open now and its path.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr std::size_t ReadBlockBytes = 16384;
constexpr std::size_t WriteBlockBytes = 128 * 1024;  // the installer's GatherBytes

struct PackEntry {
    std::uint64_t size = 0;
    unsigned mode = 0644;
    std::int64_t mtime = 0;
    std::string path;  // relative, "/" separated
};

// The input blocks, the output block and the directory being filled.
struct FloorState {
    int data = -1;                       // PACK.dat
    std::vector<unsigned char> in;       // ReadBlockBytes
    std::size_t inPos = 0, inCount = 0;  // the unread bytes of `in`: [inPos, inCount)
    std::vector<unsigned char> out;      // WriteBlockBytes
    int dirFd = -1;                      // the directory of the files being made
    std::string dirPath;                 // its path below DEST
    unsigned hidden = 0;                 // hidden names handed out
};

FloorState Floor;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "floor: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

// Writes PACK.idx and PACK.dat for the regular files below `source`.
int Pack(const std::string& source, const std::string& pack) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(source)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    std::ofstream index(pack + ".idx");
    std::ofstream data(pack + ".dat", std::ios::binary);
    for (const auto& file : files) {
        struct stat st {};
        if (stat(file.c_str(), &st) != 0) Fail(file.string());
        std::ifstream in(file, std::ios::binary);
        data << in.rdbuf();
        index << st.st_size << ' ' << (st.st_mode & 07777) << ' ' << st.st_mtime << ' '
              << std::filesystem::relative(file, source).generic_string() << '\n';
    }
    return index && data ? 0 : 1;
}

// Reads the index whole.
std::vector<PackEntry> ReadIndex(const std::string& pack) {
    std::ifstream index(pack + ".idx");
    if (!index) Fail(pack + ".idx");
    std::vector<PackEntry> entries;
    PackEntry e;
    while (index >> e.size >> e.mode >> e.mtime) {
        index.get();  // the space before the path
        std::getline(index, e.path);
        entries.push_back(e);
    }
    return entries;
}

// Opens the directory `dir` below `dest`, making it (and what is missing above it) first.
int OpenDirectory(const std::string& dest, const std::string& dir) {
    const std::string path = dir.empty() ? dest : dest + "/" + dir;
    int fd = open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) return fd;
    if (errno != ENOENT) Fail(path);
    std::filesystem::create_directories(path);
    fd = open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) Fail(path);
    return fd;
}

// Fills `count` bytes of the output block from the data, block by block as the installer reads.
void TakeData(unsigned char* to, std::size_t count) {
    while (count > 0) {
        if (Floor.inPos == Floor.inCount) {
            const ssize_t got = read(Floor.data, Floor.in.data(), ReadBlockBytes);
            if (got <= 0) Fail("the data ends early");
            Floor.inPos = 0;
            Floor.inCount = static_cast<std::size_t>(got);
        }
        const std::size_t take = std::min(count, Floor.inCount - Floor.inPos);
        std::memcpy(to, Floor.in.data() + Floor.inPos, take);
        Floor.inPos += take;
        to += take;
        count -= take;
    }
}

// Writes all `count` bytes of the output block.
void WriteAll(int fd, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t put = write(fd, Floor.out.data() + done, count - done);
        if (put <= 0) Fail("write");
        done += static_cast<std::size_t>(put);
    }
}

// Links the open file into the directory under `name`, by its descriptor where the process
// may, else through its /proc entry (as the installer does).
int LinkOpen(int fd, const char* name) {
    static bool byDescriptor = true;
    if (byDescriptor) {
        if (linkat(fd, "", Floor.dirFd, name, AT_EMPTY_PATH) == 0) return 0;
        if (errno != ENOENT && errno != EPERM && errno != EINVAL) return -1;
        byDescriptor = false;
    }
    char self[40];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    return linkat(AT_FDCWD, self, Floor.dirFd, name, AT_SYMLINK_FOLLOW);
}

// Makes one file of the pack in its directory.
void MakeFile(const PackEntry& e, bool over) {
    const std::size_t cut = e.path.rfind('/');
    const std::string name = cut == std::string::npos ? e.path : e.path.substr(cut + 1);
    const int fd = openat(Floor.dirFd, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, e.mode & 0777);
    if (fd < 0) Fail("create " + e.path);
    for (std::uint64_t left = e.size; left > 0;) {
        const std::size_t part =
            static_cast<std::size_t>(std::min<std::uint64_t>(left, WriteBlockBytes));
        TakeData(Floor.out.data(), part);
        WriteAll(fd, part);
        left -= part;
    }
    struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(e.mtime), 0}};
    if (futimens(fd, times) != 0) Fail("stamp " + e.path);
    if (over) {
        char hidden[48];
        std::snprintf(hidden, sizeof hidden, ".floor-%ld-%u", static_cast<long>(getpid()),
                      ++Floor.hidden);
        if (LinkOpen(fd, hidden) != 0) Fail("link " + e.path);
        if (renameat(Floor.dirFd, hidden, Floor.dirFd, name.c_str()) != 0) Fail("rename " + e.path);
    } else if (LinkOpen(fd, name.c_str()) != 0) {
        Fail("link " + e.path);
    }
    if (close(fd) != 0) Fail("close " + e.path);
}

// Makes every file of the pack below `dest`.
int Install(const std::string& pack, const std::string& dest, bool over) {
    const std::vector<PackEntry> entries = ReadIndex(pack);
    Floor.data = open((pack + ".dat").c_str(), O_RDONLY | O_CLOEXEC);
    if (Floor.data < 0) Fail(pack + ".dat");
    Floor.in.resize(ReadBlockBytes);
    Floor.out.resize(WriteBlockBytes);
    for (const PackEntry& e : entries) {
        const std::size_t cut = e.path.rfind('/');
        const std::string dir = cut == std::string::npos ? "" : e.path.substr(0, cut);
        if (Floor.dirFd < 0 || dir != Floor.dirPath) {
            if (Floor.dirFd >= 0) close(Floor.dirFd);
            Floor.dirFd = OpenDirectory(dest, dir);
            Floor.dirPath = dir;
        }
        MakeFile(e, over);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "pack") return Pack(args[1], args[2]);
    if (args.size() == 3 && args[0] == "install") return Install(args[1], args[2], false);
    if (args.size() == 4 && args[0] == "install" && args[1] == "--over") {
        return Install(args[2], args[3], true);
    }
    std::fprintf(stderr, "usage: floor pack SOURCE_DIR PACK | floor install [--over] PACK DEST\n");
    return 2;
}
