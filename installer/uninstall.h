// Uninstalling: SETUP --uninstall DIR removes what this product's manifest in DIR lists and
// nothing else: each file that is still as installed, then each directory the installations
// made that is empty by then, then the manifest. A file changed since is kept and named.
#pragma once

#include <string>

// Exit status of an uninstallation beyond 0 (everything listed went) and 1 (files were kept).
constexpr int ExitNoManifest = 3;    // no manifest of this product in DIR, or a damaged one
constexpr int ExitOtherProduct = 2;  // DIR's manifest is another product's

// Uninstalls from the host directory `dir`; with `dryRun` only lists (on standard output) what
// would go. Messages start with `program`. Returns the exit status.
int UninstallFrom(const std::string& program, const std::string& dir, bool dryRun);
