// Room on the destination's file system, for the estimate made before an installation writes
// anything: what the file system has free below a DOS directory (bytes and entries, as
// statvfs gives them to this user), and how much an entry already there takes.
#pragma once

#include <cstdint>
#include <string>

// The free room of the file system that holds a directory.
struct DiskRoom {
    std::uint64_t blockSize = 0;    // the unit the file system allocates in, in bytes
    std::uint64_t freeBytes = 0;    // bytes this user may still take
    std::uint64_t freeEntries = 0;  // files and directories this user may still make
    bool entriesCounted = false;    // the file system counts its entries (some never run out)
    int missingLevels = 0;          // directories of the path not made yet, the last included
};

// The room where the DOS directory `dosDir` lies, asked of its nearest directory that exists
// (the directories missing on the way are counted); false when nothing on the path answers.
bool DiskRoomOf(const std::string& dosDir, DiskRoom& room);

// What a DOS path names now, with no link followed below the link boundary.
struct EntryRoom {
    bool exists = false;          // some entry has the name
    bool directory = false;       // it is a directory
    bool regular = false;         // it is a regular file
    std::uint64_t usedBytes = 0;  // what a regular file takes on the disk (its blocks)
};
EntryRoom LookUpEntry(const std::string& dosPath);
