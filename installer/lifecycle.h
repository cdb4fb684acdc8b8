// The installation's record of itself: the manifest of the files a pass installed sound and the
// directories it made, written into the destination after the pass, and the upgrade of an
// earlier installation of the same product found there (its files that the new version does
// not ship, and that nobody has changed since, removed once the new files are in place).
//
// State, for one installation at a time: the destination (DOS path, ending in "\"), the
// earlier manifest found there, the files ended sound so far and the directories made, and the
// front end the pass was given, which the one handed back passes every call on to.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "payload/frontend.h"
#include "payload/manifest.h"

// Whether this installer writes a manifest: its record asks for one (only sfxpack build
// --product writes that field).
bool ManifestWanted();

// The manifest's DOS path in a destination (a DOS directory path ending in "\").
std::string ManifestPathIn(const std::string& destDir);

// What a destination's manifest holds for this product.
enum class ManifestFound {
    None,     // no manifest file
    Damaged,  // a file that cannot be read as a manifest
    Other,    // the manifest of another product
    Same,     // this product's
};
ManifestFound ReadManifestIn(const std::string& destDir, Manifest& manifest);

// Whether the file below `destDir` still is as the manifest lists it: a regular file (not a
// link) of the size and CRC-32 listed.
bool FileUnchanged(const std::string& destDir, const ManifestFile& file);

// Starts recording an installation into `destDir`: with `manifest`, reads the earlier manifest
// there; starts noting the directories made. The front end to give the pass: `base`, whose
// every call it passes on, noting each member's end.
const EngineFrontEnd& BeginInstallLife(const std::string& destDir, const EngineFrontEnd& base,
                                       bool manifest);

// How the installation ended for its record.
struct InstallLifeEnd {
    bool sound = false;                // every member was installed with its CRC
    std::vector<std::string> removed;  // files of the earlier version removed (UTF-8, "/")
    std::vector<std::string> kept;     // of those, the ones kept as changed since
    int manifestError = 0;             // errno of a manifest that could not be written
};

// Ends the record: with `passComplete` (the pass walked the whole archive) and a manifest
// asked for, upgrades from an earlier version and writes the manifest; always stops noting
// directories.
InstallLifeEnd FinishInstallLife(bool passComplete);

// What the person chose on the command line for the installation's life.
struct LifeOptions {
    bool manifest = true;   // false: --no-manifest
    bool runBox = true;     // false: --no-run (the full-screen installer asks no question)
    bool runAfter = false;  // --run (with --target)
};
LifeOptions& ChosenLifeOptions();

// Puts "\" paths in the order their directories can be removed in: the deepest first, paths of
// one depth in the order they had.
void SortDeepestFirst(std::vector<std::string>& paths);

// The earlier installation of the product found by BeginInstallLife, if any.
const std::optional<Manifest>& EarlierInstallation();

// A listed path (code page 437, "\") as the person reads it: UTF-8, "/" between components.
std::string ShownPath(const std::string& path);
