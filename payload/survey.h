// Looking into an archive without installing it: the walk over its member headers (a listing)
// and the check that decodes every member and compares its CRC-32 without writing anything.
// Both run on a pass set up with BeginPass (a check with Request.CheckOnly), report through the
// request's front end, and stop at damage to the archive itself; the check goes on past a
// member whose data is damaged. The packer's list and test and the installer's --list and
// --check are these two functions.
#pragma once

#include <functional>
#include <string>

// How a walk over the archive ended.
enum class SurveyEnd {
    Complete,  // every member up to the central directory
    Damaged,   // the archive is damaged or could not be read; the front end was told why
};

// Calls `eachMember` with every member's header read (Header, MemberName), in archive order.
SurveyEnd ListArchive(const std::function<void()>& eachMember);
// Decodes every member as an installation would, writing nothing.
SurveyEnd CheckArchive();

// How a listing is printed on standard output.
struct ListingStyle {
    bool namesOnly;  // only the names, one a line (for scripts)
    bool table;      // a header line above the members and a total below them
};

// Lists every member on standard output: method, packed size, size, date and time, CRC-32 and
// name, one line each (or only names); what was read before damage is still listed.
SurveyEnd PrintListing(const ListingStyle& style);
