// Set-up for tests of the drive map and the file services, used inside a fresh child before its
// first drive call: the SFX_DRIVE_ variables the drive map starts from, an unprivileged user
// for permission failures, and the host side of DOS names.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

// Removes every SFX_DRIVE_ variable from the environment.
inline void ClearDriveVariables() {
    std::vector<std::string> names;
    for (char** env = environ; *env != nullptr; ++env) {
        std::string entry = *env;
        if (entry.rfind("SFX_DRIVE_", 0) == 0) names.push_back(entry.substr(0, entry.find('=')));
    }
    for (const std::string& name : names) unsetenv(name.c_str());
}

// Leaves exactly the given SFX_DRIVE_ variables: (name after the prefix, value).
inline void SetDriveVariables(const std::vector<std::pair<std::string, std::string>>& drives) {
    ClearDriveVariables();
    for (const auto& [letter, value] : drives) {
        setenv(("SFX_DRIVE_" + letter).c_str(), value.c_str(), 1);
    }
}

// Maps drive C: alone to a host directory.
inline void MapDriveC(const std::string& hostDir) {
    SetDriveVariables({{"C", hostDir}});
}

// Permission checks do not apply to root: a child running as root becomes "nobody". Call it
// before making the fixture, so the fixture belongs to the user that meets the checks.
inline void BecomeUnprivileged() {
    if (geteuid() != 0) return;
    ASSERT_EQ(setgid(65534), 0);
    ASSERT_EQ(setuid(65534), 0);
}

// Makes a host directory (and fails the test when it cannot).
inline void MakeHostDir(const std::string& path) {
    ASSERT_EQ(mkdir(path.c_str(), 0777), 0) << path;
}
