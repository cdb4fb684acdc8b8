// The product record in installer files: found by its marker, read as ProductRecordRoom bytes
// behind it (fewer where the file ends, which the record's parser takes as damage), and written
// in place, so the stub keeps its size and its PayloadOffset.
#include "pack/branding.h"

#include <string_view>
#include <vector>

#include "pack/hostfile.h"
#include "pack/productfile.h"
#include "pack/stamp.h"
#include "platform/codepage.h"

namespace {

constexpr std::string_view RecordMarker(ProductRecordMarker, ProductRecordMarkerSize);

// Reads the record behind the file's first marker: its state, and the product the installer
// shows. False when the file holds no marker.
bool ReadFirstRecord(const std::string& path, ProductRecordState& state, ProductData& shown) {
    std::uint64_t size = 0;
    HostFile file = OpenRegularFile(path, "rb", "read", size);
    std::vector<std::uint64_t> found = MarkerOffsets(file.get(), path, RecordMarker, false, size);
    if (found.empty()) return false;
    std::vector<std::uint8_t> room(ProductRecordRoom);
    if (std::fseek(file.get(), static_cast<long>(found[0] + ProductRecordMarkerSize), SEEK_SET) !=
        0) {
        FailOnFile("read", path);
    }
    room.resize(std::fread(room.data(), 1, room.size(), file.get()));
    if (std::ferror(file.get())) FailOnFile("read", path);
    ProductData product{};
    state = ParseProductRecord(room.data(), room.size(), product);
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

std::uint64_t CheckedProductRoom(const std::string& stubPath) {
    std::uint64_t size = 0;
    HostFile file = OpenRegularFile(stubPath, "rb", "read", size);
    std::vector<std::uint64_t> found =
        MarkerOffsets(file.get(), stubPath, RecordMarker, true, size);
    if (found.size() != 1) {
        throw PackError{stubPath + " holds the product record's marker " +
                            std::to_string(found.size()) +
                            " times; a stub that takes --product holds it exactly once",
                        ExitInput};
    }
    const std::uint64_t roomAt = found[0] + ProductRecordMarkerSize;
    if (roomAt + ProductRecordRoom > size) {
        throw PackError{stubPath + " ends inside its product record", ExitInput};
    }
    return roomAt;
}

void WriteProductRecord(std::FILE* out, const std::string& outPath, std::uint64_t roomAt,
                        const ProductData& product) {
    std::vector<std::uint8_t> room = EncodeProductRecord(product);
    if (room.empty()) throw PackError{"the product for " + outPath + " is not sound", ExitInput};
    if (std::fseek(out, static_cast<long>(roomAt), SEEK_SET) != 0 ||
        std::fwrite(room.data(), 1, room.size(), out) != room.size() ||
        std::fseek(out, 0, SEEK_END) != 0) {
        FailOnFile("write", outPath);
    }
}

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
    return ExitOk;
}

std::string ProductLine(const std::string& path, bool bareArchive) {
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
