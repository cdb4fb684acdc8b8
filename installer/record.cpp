// The installer's own record: the reserved area in its program image that sfxpack writes into,
// and the record read from it once per run.
#include "installer/record.h"

#include <vector>

namespace {

// The reserved area: the marker the packer looks for, and the room it writes the record into.
// Volatile, so the room is read from the image at run time and never folded into the code as
// the zeros it holds here.
struct InstallerRecordArea {
    char marker[InstallerRecordMarkerSize];  // the text the packer looks for
    std::uint8_t room[InstallerRecordRoom];  // the record, or zeros
};

// The area as the stub is linked: the marker, and an empty room.
constexpr InstallerRecordArea EmptyInstallerRecordArea() {
    InstallerRecordArea area{};
    for (std::size_t i = 0; i < InstallerRecordMarkerSize; ++i)
        area.marker[i] = InstallerRecordMarker[i];
    return area;
}

// The record chosen, once.
struct RecordChoice {
    bool made = false;                                         // a record has been chosen
    InstallerRecordState state = InstallerRecordState::Empty;  // what its room held
    InstallerRecord record;                                    // its fields
};

RecordChoice Choice;

}  // namespace

extern "C"
    __attribute__((used)) constinit const volatile InstallerRecordArea TavoInstallerRecordArea =
        EmptyInstallerRecordArea();

namespace {

// Reads the image's own room, the first time the record is asked for.
void ChooseOnce() {
    if (Choice.made) return;
    std::vector<std::uint8_t> room(InstallerRecordRoom);
    for (std::size_t i = 0; i < InstallerRecordRoom; ++i) room[i] = TavoInstallerRecordArea.room[i];
    ChooseInstallerRecord(room.data(), room.size());
}

}  // namespace

void ChooseInstallerRecord(const std::uint8_t* room, std::size_t size) {
    InstallerRecord record;
    Choice.state = ParseInstallerRecord(room, size, record);
    Choice.record =
        Choice.state == InstallerRecordState::Sound ? std::move(record) : InstallerRecord{};
    Choice.made = true;
}

const InstallerRecord& CurrentInstallerRecord() {
    ChooseOnce();
    return Choice.record;
}

InstallerRecordState CurrentInstallerRecordState() {
    ChooseOnce();
    return Choice.state;
}
