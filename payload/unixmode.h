// Unix permissions carried by a member: the "ASi Unix" extra field (header ID 756Eh). Its data
// is the CRC-32 of the rest of the data, the 16-bit mode (file type and permission bits), a
// 32-bit size or device number, the 16-bit uid and gid, and an optional link name; all numbers
// little-endian. An extra field is a row of such sub-fields, each a 16-bit ID and a 16-bit
// length before its data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr std::uint16_t AsiUnixId = 0x756E;
constexpr std::size_t AsiUnixDataSize = 14;         // CRC, mode, size or device, uid, gid
constexpr std::uint16_t UnixRegularFile = 0x8000;   // the file type of a regular file (S_IFREG)
constexpr std::uint16_t UnixPermissionBits = 0777;  // rwxrwxrwx

// The whole sub-field (ID, length, data) that records `mode`, with uid and gid 0, no size and
// no link name.
std::string AsiUnixField(std::uint16_t mode);

// The mode of the first ASi Unix sub-field in `extra` when it is well formed: within the extra
// field, at least AsiUnixDataSize bytes of data, and its CRC matching. False for a missing,
// short or damaged field; nothing beyond the field's own length is read.
bool FindUnixMode(std::string_view extra, std::uint16_t& mode);

// The mode as `ls -l` shows it, "-rwxr-xr-x": the file type letter, then the permissions with
// setuid, setgid and sticky shown as s, S, t and T.
std::string ModeText(std::uint16_t mode);
