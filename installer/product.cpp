// The installer's product: the reserved product record in its program image and the product
// chosen from it (once per run).
#include "installer/product.h"

#include <string>

#include "payload/productrecord.h"
#include "platform/codepage.h"

namespace {

// The reserved area: the marker the packer looks for, and the room it writes the record into.
// The stub as linked holds an empty room, so it shows TAVO's data. Volatile, so the room is
// read from the image at run time and never folded into the code as the zeros it holds here.
struct ProductRecordArea {
    char marker[ProductRecordMarkerSize];  // the text the packer looks for
    std::uint8_t room[ProductRecordRoom];  // the record, or zeros
};

// The area as the stub is linked: the marker, and an empty room.
constexpr ProductRecordArea EmptyProductRecordArea() {
    ProductRecordArea area{};
    for (std::size_t i = 0; i < ProductRecordMarkerSize; ++i)
        area.marker[i] = ProductRecordMarker[i];
    return area;
}

// The product chosen, once.
struct ProductChoice {
    bool made = false;    // ChooseProduct has run
    ProductData product;  // the product in force once it has
};

ProductChoice Choice;

}  // namespace

extern "C" __attribute__((used)) constinit const volatile ProductRecordArea TavoProductRecordArea =
    EmptyProductRecordArea();

void ChooseProduct(const std::uint8_t* room, std::size_t size) {
    ProductData product{};
    if (ParseProductRecord(room, size, product) != ProductRecordState::Sound)
        product = TavoProduct();
    Choice.product = std::move(product);
    Choice.made = true;
}

const ProductData& CurrentProduct() {
    if (!Choice.made) {
        std::uint8_t room[ProductRecordRoom];
        for (std::size_t i = 0; i < ProductRecordRoom; ++i) room[i] = TavoProductRecordArea.room[i];
        ChooseProduct(room, sizeof room);
    }
    return Choice.product;
}

std::string ProductName() {
    return ShownName(CurrentProduct().Name, NameSet::Cp437);
}

std::string ProductVersion() {
    return ShownName(CurrentProduct().Version, NameSet::Cp437);
}

std::string ProductNameAndVersion() {
    const std::string version = ProductVersion();
    return version.empty() ? ProductName() : ProductName() + " " + version;
}
