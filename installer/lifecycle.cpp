// The manifest and the upgrade of one installation. Members are noted at their end through the
// front end the pass is given; the directories made through the path routines' hook. Every
// file reached here is reached as the members are written: by DOS path through the drive map,
// no link followed below the destination.
#include "installer/lifecycle.h"

#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <unordered_set>

#include "decode/crc32.h"
#include "installer/product.h"
#include "installer/record.h"
#include "payload/archive.h"
#include "payload/productlife.h"
#include "payload/request.h"
#include "platform/codepage.h"
#include "platform/destentries.h"
#include "platform/dostime.h"
#include "platform/drives.h"
#include "platform/paths.h"

namespace {

// The record of the installation under way.
struct LifeState {
    std::string destDir;                  // the destination's full DOS path, ending in "\"
    std::optional<Manifest> earlier;      // this product's manifest found there before
    std::vector<ManifestFile> installed;  // members ended sound, in archive order
    std::vector<std::string> madeDirs;    // directories made, below destDir ("\")
    bool unsound = false;                 // a member ended without being installed sound
    EngineFrontEnd base{};                // the front end every call goes on to
    EngineFrontEnd noting{};              // the front end the pass is given
    bool manifest = false;                // write a manifest (and upgrade) at the end
};

LifeState Life;

// The destination's full form, ending in "\".
std::string FullDestination(const std::string& destDir) {
    std::string full = ExpandPath(destDir.empty() ? std::string("\\") : destDir);
    if (full.back() != '\\') full += '\\';
    return full;
}

// The DOS path below the destination, when `path` lies below it; empty otherwise.
std::string BelowDestination(const std::string& path) {
    const std::string full = ExpandPath(path);
    if (full.size() <= Life.destDir.size() ||
        FoldName(full.substr(0, Life.destDir.size())) != FoldName(Life.destDir))
        return "";
    return full.substr(Life.destDir.size());
}

// Notes a directory the pass made.
void NoteMadeDirectory(const std::string& dosPath) {
    std::string below = BelowDestination(dosPath);
    if (!below.empty()) Life.madeDirs.push_back(below);
}

// A member's end: passed on, and noted when it was installed sound.
void NoteMemberEnd(const std::string& member, bool sound) {
    Life.base.MemberEnd(member, sound);
    if (!sound) {
        Life.unsound = true;
        return;
    }
    // Only the manifest and the upgrade read the list; without them it would grow with the
    // member count for nothing.
    if (!Life.manifest) return;
    Life.installed.push_back(
        ManifestFile{member, Header.UncompressedSize, Header.StoredCrc, 0,
                     DosStampText(DosStamp{Header.FileDate, Header.FileTime})});
}

// Removes the earlier version's files that the new one does not ship, unless changed since.
void UpgradeFromEarlier(InstallLifeEnd& end) {
    if (!Life.earlier) return;
    std::unordered_set<std::string> shipped;
    for (const ManifestFile& now : Life.installed) shipped.insert(FoldName(now.Path));
    for (const ManifestFile& file : Life.earlier->Files) {
        if (shipped.contains(FoldName(file.Path))) continue;
        struct stat status;
        if (!StatEntry(Life.destDir + file.Path, status)) continue;  // gone already
        if (FileUnchanged(Life.destDir, file) &&
            RemoveEntry(Life.destDir + file.Path, false) == 0) {
            end.removed.push_back(ShownPath(file.Path));
        } else {
            end.kept.push_back(ShownPath(file.Path));
        }
    }
}

// The keys of every directory that holds one of the new files, at any depth.
std::unordered_set<std::string> DirectoriesInUse() {
    std::unordered_set<std::string> inUse;
    for (const ManifestFile& file : Life.installed) {
        const std::string key = FoldName(file.Path);
        // Deepest first: a directory noted already has had its parents noted with it.
        for (std::size_t cut = key.rfind('\\'); cut != std::string::npos && cut > 0;
             cut = key.rfind('\\', cut - 1)) {
            if (!inUse.insert(key.substr(0, cut)).second) break;
        }
    }
    return inUse;
}

// The directories to list: the earlier ones and those made now, once each; an earlier one that
// holds none of the new files is removed when it is empty, and then no longer listed.
std::vector<std::string> DirectoriesToList() {
    std::vector<std::string> dirs = Life.madeDirs;
    if (Life.earlier) {
        std::vector<std::string> earlier = Life.earlier->Dirs;
        SortDeepestFirst(earlier);
        const std::unordered_set<std::string> inUse = DirectoriesInUse();
        for (const std::string& dir : earlier) {
            if (!inUse.contains(FoldName(dir)) && RemoveEntry(Life.destDir + dir, true) == 0)
                continue;
            dirs.push_back(dir);
        }
    }
    std::vector<std::string> once;
    std::unordered_set<std::string> seen;
    for (const std::string& dir : dirs) {
        if (seen.insert(FoldName(dir)).second) once.push_back(dir);
    }
    std::sort(once.begin(), once.end());
    return once;
}

// The manifest of this installation: each noted file as it stands now (its size and mode), the
// directories, the product and the time.
Manifest ThisManifest() {
    Manifest manifest;
    manifest.Product = CurrentProduct().Name;
    manifest.Version = CurrentProduct().Version;
    manifest.Installed = DosStampText(HostTimeToDosStamp(std::time(nullptr)));
    // A member listed twice in the archive: the later one is what stands, in the place of its
    // last listing. Walked from the end, the first of each path met is the one that stands.
    std::unordered_set<std::string> listed;
    for (auto noted = Life.installed.rbegin(); noted != Life.installed.rend(); ++noted) {
        ManifestFile file = *noted;
        struct stat status;
        if (!StatEntry(Life.destDir + file.Path, status) || !S_ISREG(status.st_mode)) continue;
        if (!listed.insert(FoldName(file.Path)).second) continue;
        file.Size = static_cast<std::uint64_t>(status.st_size);
        file.Mode = static_cast<std::uint16_t>(status.st_mode & 07777);
        manifest.Files.push_back(std::move(file));
    }
    std::reverse(manifest.Files.begin(), manifest.Files.end());
    manifest.Dirs = DirectoriesToList();
    return manifest;
}

}  // namespace

bool ManifestWanted() {
    return CurrentProductLife().Manifest;
}

std::string ManifestPathIn(const std::string& destDir) {
    return FullDestination(destDir) + ManifestFileName(CurrentProduct().Name);
}

ManifestFound ReadManifestIn(const std::string& destDir, Manifest& manifest) {
    const std::string path = ManifestPathIn(destDir);
    struct stat status;
    if (!StatEntry(path, status)) return ManifestFound::None;
    std::string text;
    if (!ReadEntryText(path, MaxManifestSize, text) || !ParseManifest(text, manifest))
        return ManifestFound::Damaged;
    return manifest.Product == CurrentProduct().Name ? ManifestFound::Same : ManifestFound::Other;
}

bool FileUnchanged(const std::string& destDir, const ManifestFile& file) {
    int fd = OpenEntryForRead(FullDestination(destDir) + file.Path);
    if (fd < 0) return false;
    struct stat status;
    bool same = fstat(fd, &status) == 0 && static_cast<std::uint64_t>(status.st_size) == file.Size;
    std::uint32_t crc = 0xFFFFFFFFu;
    std::uint64_t total = 0;
    std::uint8_t block[16384];
    while (same) {
        ssize_t got = read(fd, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) same = false;
        if (got <= 0) break;
        crc = CrcOverRun(crc, block, static_cast<std::size_t>(got));
        total += static_cast<std::uint64_t>(got);
    }
    close(fd);
    return same && total == file.Size && ~crc == file.Crc;
}

const EngineFrontEnd& BeginInstallLife(const std::string& destDir, const EngineFrontEnd& base,
                                       bool manifest) {
    Life = LifeState{};
    Life.destDir = FullDestination(destDir);
    Manifest earlier;
    if (manifest && ReadManifestIn(Life.destDir, earlier) == ManifestFound::Same)
        Life.earlier = earlier;
    Life.manifest = manifest;
    Life.base = base;
    Life.noting = base;
    Life.noting.MemberEnd = NoteMemberEnd;
    SetDirectoryMadeHook(NoteMadeDirectory);
    return Life.noting;
}

InstallLifeEnd FinishInstallLife(bool passComplete) {
    SetDirectoryMadeHook(nullptr);
    InstallLifeEnd end;
    end.sound = passComplete && !Life.unsound && !Request.Incomplete;
    if (!passComplete || !Life.manifest) return end;
    // Below the destination no link is followed, as while the members were written.
    SetLinkBoundary(Life.destDir);
    UpgradeFromEarlier(end);
    const std::string text = ManifestText(ThisManifest());
    end.manifestError = ReplaceEntryWith(ManifestPathIn(Life.destDir), text, 0644);
    SetLinkBoundary("");
    StopKeepingDirectories();
    return end;
}

void SortDeepestFirst(std::vector<std::string>& paths) {
    const auto depth = [](const std::string& path) {
        return std::count(path.begin(), path.end(), '\\');
    };
    std::stable_sort(paths.begin(), paths.end(), [&](const std::string& a, const std::string& b) {
        return depth(a) > depth(b);
    });
}

const std::optional<Manifest>& EarlierInstallation() {
    return Life.earlier;
}

std::string ShownPath(const std::string& path) {
    std::string shown = ShownName(path, NameSet::Cp437);
    std::replace(shown.begin(), shown.end(), '\\', '/');
    return shown;
}

LifeOptions& ChosenLifeOptions() {
    static LifeOptions options;
    return options;
}
