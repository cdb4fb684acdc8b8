// Looking into an installer or a bare QV archive: listing its members, decoding each with the
// installer's own decoder (test), and checking an installation against it (verify). Each
// returns the exit code: 0 when all is sound, 1 when a member failed, and throws PackError for
// a file that is neither an installer nor an archive.
#pragma once

#include <string>
#include <vector>

// Lists the members; `namesOnly` prints only their names, `table` the header and the total.
// Reads ordinary .zip archives too.
int ListPayload(const std::string& path, bool namesOnly, bool table);
int TestPayload(const std::string& path);
int VerifyPayload(const std::string& path, const std::string& dir);
// The names of the members of an installer or archive, in archive order (code page 437, "\"
// between components). Throws PackError for a damaged archive.
std::vector<std::string> ArchiveMemberNames(const std::string& path);
