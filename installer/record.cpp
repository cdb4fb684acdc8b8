// The installer's own record: the reserved area in its program image that sfxpack writes into,
// and the record read from it once per run.
#include "installer/record.h"

#include <vector>

#include "installer/reservedarea.h"

namespace {

using InstallerRecordArea = ReservedArea<InstallerRecordMarkerSize, InstallerRecordRoom>;

// The record chosen, once.
struct RecordChoice {
    bool made = false;                                         // a record has been chosen
    InstallerRecordState state = InstallerRecordState::Empty;  // what its room held
    InstallerRecord record;                                    // its fields
    ProductLife life;                                          // the life its fields give
};

RecordChoice Choice;

}  // namespace

extern "C"
    __attribute__((used)) constinit const volatile InstallerRecordArea TavoInstallerRecordArea =
        EmptyReservedArea<InstallerRecordRoom>(InstallerRecordMarker);

namespace {

// Reads the image's own room, the first time the record is asked for.
void ChooseOnce() {
    if (Choice.made) return;
    const std::vector<std::uint8_t> room = RoomOf(TavoInstallerRecordArea);
    ChooseInstallerRecord(room.data(), room.size());
}

}  // namespace

void ChooseInstallerRecord(const std::uint8_t* room, std::size_t size) {
    InstallerRecord record;
    Choice.state = ParseInstallerRecord(room, size, record);
    Choice.record =
        Choice.state == InstallerRecordState::Sound ? std::move(record) : InstallerRecord{};
    Choice.life = ProductLifeOf(Choice.record);
    Choice.made = true;
}

const InstallerRecord& CurrentInstallerRecord() {
    ChooseOnce();
    return Choice.record;
}

const ProductLife& CurrentProductLife() {
    ChooseOnce();
    return Choice.life;
}

InstallerRecordState CurrentInstallerRecordState() {
    ChooseOnce();
    return Choice.state;
}
