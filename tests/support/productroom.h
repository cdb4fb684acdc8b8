// Product record rooms made byte by byte as the record's layout describes them, with the
// reference CRC-32, for the tests and the fuzz seeds: nothing of the engine's writer is used.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The room holding `texts` (in the record's order) as its body, behind the body's length and
// CRC-32, zeros to the room's end.
std::vector<std::uint8_t> ProductRoomOf(const std::vector<std::string>& texts);
