// A reserved area of the installer's program image: a marker the packer looks for, then the room
// it writes a record into. The stub as linked holds the marker and a room of zeros. An area is
// defined const volatile, so the room is read from the image at run time and never folded into
// the code as the zeros it holds when linked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

template <std::size_t MarkerSize, std::size_t RoomSize>
struct ReservedArea {
    char marker[MarkerSize];      // the text the packer looks for
    std::uint8_t room[RoomSize];  // the record, or zeros
};

// The area as the stub is linked: the marker, and an empty room of `RoomSize` bytes.
template <std::size_t RoomSize, std::size_t MarkerSize>
constexpr ReservedArea<MarkerSize, RoomSize> EmptyReservedArea(const char (&marker)[MarkerSize]) {
    ReservedArea<MarkerSize, RoomSize> area{};
    for (std::size_t i = 0; i < MarkerSize; ++i) area.marker[i] = marker[i];
    return area;
}

// The room's bytes as the running image holds them.
template <std::size_t MarkerSize, std::size_t RoomSize>
std::vector<std::uint8_t> RoomOf(const volatile ReservedArea<MarkerSize, RoomSize>& area) {
    std::vector<std::uint8_t> room(RoomSize);
    for (std::size_t i = 0; i < RoomSize; ++i) room[i] = area.room[i];
    return room;
}
