// Gathering files: std::filesystem walks the directories; a symbolic link to a file is packed
// as the file it names, and links to directories are not followed.
#include "pack/gather.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "platform/codepage.h"
#include "platform/dostime.h"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void CannotRead(const std::string& path, const std::string& why) {
    throw PackError{"cannot read " + path + ": " + why, ExitInput};
}

// The entry for one regular file under its UTF-8 member name.
PackEntry EntryFor(const std::string& hostPath, const std::string& utf8Name) {
    struct stat st;
    if (stat(hostPath.c_str(), &st) != 0) FailOnFile("read", hostPath);
    PackEntry entry;
    entry.hostPath = hostPath;
    if (!Utf8ToCp437(utf8Name, entry.name)) {
        throw PackError{hostPath + ": the name " + utf8Name + " cannot be written in code page 437",
                        ExitInput};
    }
    entry.stamp = HostTimeToDosStamp(st.st_mtime);
    return entry;
}

// True when both paths name the same file.
bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return !b.empty() && fs::equivalent(a, b, ec);
}

// Refuses an output that would take the place of one of the files to pack: the file would be
// lost, or packed into itself.
void CheckNotTheOutput(const std::string& path, const std::string& outputPath) {
    if (SameFile(path, outputPath)) {
        throw PackError{"the output " + outputPath + " is one of the files to pack (" + path +
                            "); write it elsewhere",
                        ExitInput};
    }
}

}  // namespace

std::vector<PackEntry> GatherEntries(const std::vector<std::string>& paths,
                                     const std::string& outputPath) {
    std::vector<PackEntry> entries;
    for (const std::string& path : paths) {
        std::error_code ec;
        fs::file_status status = fs::status(path, ec);
        if (ec) CannotRead(path, ec.message());
        if (fs::is_regular_file(status)) {
            CheckNotTheOutput(path, outputPath);
            entries.push_back(EntryFor(path, fs::path(path).filename().string()));
        } else if (fs::is_directory(status)) {
            std::vector<std::string> names;  // relative, "/" between components
            fs::recursive_directory_iterator it(path, ec), end;
            if (ec) CannotRead(path, ec.message());
            while (it != end) {
                std::error_code fileError;
                if (it->is_regular_file(fileError)) {
                    CheckNotTheOutput(it->path().string(), outputPath);
                    names.push_back(it->path().lexically_relative(path).generic_string());
                }
                it.increment(ec);
                if (ec) CannotRead(path, ec.message());
            }
            std::sort(names.begin(), names.end());
            for (const std::string& name : names) {
                entries.push_back(EntryFor((fs::path(path) / name).string(), name));
            }
        } else {
            CannotRead(path, "not a file or a directory");
        }
    }
    return entries;
}
