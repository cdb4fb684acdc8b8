// The uninstallation: drive C: mapped to DIR alone, as for --target, and the link boundary at
// its root, so every listed path is walked the way its member was written and no link below
// DIR is followed. State: none beyond a run's locals.
#include "installer/uninstall.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "installer/lifecycle.h"
#include "platform/codepage.h"
#include "platform/destentries.h"
#include "platform/drives.h"
#include "platform/exitcodes.h"

namespace {

constexpr int UninstallDrive = 'C' - 'A';
constexpr const char* Root = "C:\\";

// Says that `what` would go (a dry run) or removes it; true when it went (or would).
bool Remove(const std::string& program, const std::string& path, bool directory, bool dryRun) {
    if (dryRun) {
        std::printf("%s\n", ShownPath(path).c_str());
        return true;
    }
    int error = RemoveEntry(Root + path, directory);
    if (error == 0) return true;
    if (!directory) {
        std::fprintf(stderr, "%s: kept %s: %s\n", program.c_str(), ShownPath(path).c_str(),
                     std::strerror(error));
    }
    return false;
}

// Whether the directory `dir` holds nothing but entries in `going` (the keys of files removed,
// and of directories found empty before it, deepest first).
bool EmptyOnceGone(const std::string& dir, const std::unordered_set<std::string>& going) {
    std::vector<std::string> names;
    if (!ListEntryNames(Root + dir, names)) return false;
    for (const std::string& name : names) {
        std::string child;
        if (!Utf8ToCp437(name, child)) return false;
        if (!going.contains(FoldName(dir + "\\" + child))) return false;
    }
    return true;
}

}  // namespace

int UninstallFrom(const std::string& program, const std::string& dir, bool dryRun) {
    struct stat status;
    if (stat(dir.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        std::fprintf(stderr, "%s: %s is no directory\n", program.c_str(),
                     ShownName(dir, NameSet::Host).c_str());
        return ExitNoManifest;
    }
    MapOnlyDrive(UninstallDrive, dir);
    SetLinkBoundary(Root);
    Manifest manifest;
    const std::string name = ShownPath(ManifestPathIn(Root).substr(3));
    switch (ReadManifestIn(Root, manifest)) {
        case ManifestFound::None:
            std::fprintf(stderr, "%s: %s holds no manifest %s\n", program.c_str(),
                         ShownName(dir, NameSet::Host).c_str(), name.c_str());
            return ExitNoManifest;
        case ManifestFound::Damaged:
            std::fprintf(stderr, "%s: the manifest %s/%s is damaged; nothing was removed\n",
                         program.c_str(), ShownName(dir, NameSet::Host).c_str(), name.c_str());
            return ExitNoManifest;
        case ManifestFound::Other:
            std::fprintf(stderr, "%s: the manifest in %s is %s's; nothing was removed\n",
                         program.c_str(), ShownName(dir, NameSet::Host).c_str(),
                         ShownPath(manifest.Product).c_str());
            return ExitOtherProduct;
        case ManifestFound::Same:
            break;
    }

    int kept = 0;
    std::unordered_set<std::string> going;
    for (const ManifestFile& file : manifest.Files) {
        if (!StatEntry(Root + file.Path, status)) continue;  // gone already
        if (!FileUnchanged(Root, file)) {
            std::fprintf(stderr, "%s: kept %s: changed since it was installed\n", program.c_str(),
                         ShownPath(file.Path).c_str());
            ++kept;
        } else if (Remove(program, file.Path, false, dryRun)) {
            going.insert(FoldName(file.Path));
        } else {
            ++kept;
        }
    }
    std::vector<std::string> dirs = manifest.Dirs;
    SortDeepestFirst(dirs);
    for (const std::string& made : dirs) {
        if (!StatEntry(Root + made, status) || !S_ISDIR(status.st_mode)) continue;
        // A directory that is not empty stays, and is no fault: what is in it is not ours.
        if (dryRun && !EmptyOnceGone(made, going)) continue;
        if (Remove(program, made, true, dryRun)) going.insert(FoldName(made));
    }
    // A manifest that stays keeps the installation listed: that is a file kept too.
    if (!Remove(program, ManifestPathIn(Root).substr(3), false, dryRun)) ++kept;
    SetLinkBoundary("");
    StopKeepingDirectories();
    return kept > 0 ? ExitFailed : ExitOk;
}
