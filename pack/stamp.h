// The installer stub's PayloadOffset record: the 24-byte marker (its text and a NUL) followed
// by the stub's own size as a little-endian 32-bit value. The installer reads its archive from
// that offset of its own file; the build stamps the value once the stub is linked and stripped,
// and the packer checks it before it appends an archive.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

constexpr char PayloadOffsetMarker[24] = "TAVO-PAYLOAD-OFFSET-v1:";
constexpr int PayloadOffsetRecordSize = 28;  // the marker and the value

// Writes the file's size into its one PayloadOffset record. Throws PackError when the file
// cannot be read or written or holds the marker other than exactly once.
void StampPayloadOffset(const std::string& path);

// The first PayloadOffset record of a file: where it lies and the value it holds. False when
// the file holds no marker. Throws PackError when the file cannot be read.
bool FindPayloadOffset(const std::string& path, std::uint64_t& recordAt, std::uint32_t& value);

// Offsets of a marker in the first `size` bytes of an open file, read from its current position
// (the start, for a file just opened): the first only, or (with `all`) every one. Throws
// PackError when it cannot be read.
std::vector<std::uint64_t> MarkerOffsets(std::FILE* file, const std::string& path,
                                         std::string_view marker, bool all, std::uint64_t size);

// Refuses a file whose record the packer could not fill as the installer reads it: one holding
// the record's marker other than exactly once (`markers`), or ending before `roomEnd`, the end
// of the room behind the first. `record` names it ("product record"), `rule` the stubs that
// hold it ("a stub that takes --product"). Throws PackError (exit 2).
void CheckOneRoom(const std::string& path, std::size_t markers, std::uint64_t roomEnd,
                  std::uint64_t fileSize, const std::string& record, const std::string& rule);

// The `roomSize` bytes behind the first marker of the file `path` (fewer where the file ends
// first); none when the file holds no marker. Throws PackError when it cannot be read.
std::optional<std::vector<std::uint8_t>> RoomBehindMarker(const std::string& path,
                                                          std::string_view marker,
                                                          std::size_t roomSize);
