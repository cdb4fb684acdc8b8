// The product record in installer files: found by its marker and read as ProductRecordRoom bytes
// behind it (fewer where the file ends, which the record's parser takes as damage).
#include "pack/branding.h"

#include <optional>
#include <string_view>
#include <vector>

#include "pack/hostfile.h"
#include "pack/lifebuild.h"
#include "pack/productfile.h"
#include "pack/recordfile.h"
#include "pack/stamp.h"
#include "platform/codepage.h"

namespace {

// The length is passed explicitly, so the view spans the whole marker even if it holds a zero
// byte.
constexpr std::string_view RecordMarker(ProductRecordMarker, ProductRecordMarkerSize);

// Reads the record behind the file's first marker: its state, and the product the installer
// shows. False when the file holds no marker.
bool ReadFirstRecord(const std::string& path, ProductRecordState& state, ProductData& shown) {
    std::optional<std::vector<std::uint8_t>> room =
        RoomBehindMarker(path, RecordMarker, ProductRecordRoom);
    if (!room) return false;
    ProductData product{};
    state = ParseProductRecord(room->data(), room->size(), product);
    shown = state == ProductRecordState::Sound ? product : TavoProduct();
    return true;
}

// The product's name and version as a listing shows them.
std::string NameAndVersion(const ProductData& product) {
    std::string text = ShownName(product.Name, NameSet::Cp437);
    if (!product.Version.empty()) {
        text += ' ';
        text += ShownName(product.Version, NameSet::Cp437);
    }
    return text;
}

}  // namespace

ProductRecordState ReadInstallerProduct(const std::string& path, ProductData& shown) {
    ProductRecordState state;
    if (!ReadFirstRecord(path, state, shown)) {
        throw PackError{path +
                            " holds no product record: it is not an installer or stub of "
                            "this sfxpack",
                        ExitInput};
    }
    return state;
}

int PrintInstallerProduct(const std::string& path) {
    ProductData shown{};
    if (ReadInstallerProduct(path, shown) == ProductRecordState::Damaged) {
        throw PackError{path + ": its product record is damaged; the installer shows " +
                            NameAndVersion(TavoProduct()) + "'s own data",
                        ExitFailed};
    }
    std::fputs(ProductFileText(shown).c_str(), stdout);
    // The life's keys, for an installer whose record holds any of them.
    InstallerRecord record;
    if (ReadInstallerRecordOf(path, record) == InstallerRecordState::Sound &&
        HoldsProductLife(record)) {
        std::fputs(ProductLifeText(ProductLifeOf(record)).c_str(), stdout);
    }
    return ExitOk;
}

std::string ProductLine(const std::string& path, bool bareArchive) {
    // Decided before the file is opened, since a bare archive could carry the marker inside a
    // stored member, such as a packed installer.
    if (bareArchive) return "Product: none (a bare archive)";
    ProductData shown{};
    ProductRecordState state;
    if (!ReadFirstRecord(path, state, shown)) {
        return "Product: unknown (the installer holds no product record)";
    }
    std::string line = "Product: " + NameAndVersion(shown);
    if (state == ProductRecordState::Damaged) line += " (its product record is damaged)";
    return line;
}
