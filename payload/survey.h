// Looking into an archive without installing it: the walk over its member headers (a listing)
// and the check that decodes every member and compares its CRC-32 without writing anything.
// Both run on a pass set up with BeginPass (a check with Request.CheckOnly), report through the
// request's front end, and stop at damage to the archive itself; the check goes on past a
// member whose data is damaged. The packer's list and test and the installer's --list and
// --check are these two functions.
#pragma once

#include <functional>

// How a walk over the archive ended.
enum class SurveyEnd {
    Complete,  // every member up to the central directory
    Damaged,   // the archive is damaged or could not be read; the front end was told why
};

// Calls `eachMember` with every member's header read (Header, MemberName), in archive order.
SurveyEnd ListArchive(const std::function<void()>& eachMember);
// Decodes every member as an installation would, writing nothing.
SurveyEnd CheckArchive();
