// The installer's product: the reserved product record in its program image and the product
// chosen from it (once per run).
#include "installer/product.h"

#include <string>
#include <vector>

#include "installer/reservedarea.h"
#include "payload/productrecord.h"
#include "platform/codepage.h"

namespace {

// The stub as linked holds an empty room, so it shows TAVO's data.
using ProductRecordArea = ReservedArea<ProductRecordMarkerSize, ProductRecordRoom>;

// The product chosen, once.
struct ProductChoice {
    bool made = false;    // ChooseProduct has run
    ProductData product;  // the product in force once it has
};

ProductChoice Choice;

}  // namespace

extern "C" __attribute__((used)) constinit const volatile ProductRecordArea TavoProductRecordArea =
    EmptyReservedArea<ProductRecordRoom>(ProductRecordMarker);

void ChooseProduct(const std::uint8_t* room, std::size_t size) {
    ProductData product{};
    if (ParseProductRecord(room, size, product) != ProductRecordState::Sound)
        product = TavoProduct();
    Choice.product = std::move(product);
    Choice.made = true;
}

const ProductData& CurrentProduct() {
    if (!Choice.made) {
        const std::vector<std::uint8_t> room = RoomOf(TavoProductRecordArea);
        ChooseProduct(room.data(), room.size());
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
