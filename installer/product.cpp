// The installer's product: the reserved product record in its program image, the product chosen
// from it (once per run), and LoadInstallConfig, which fills InstallConfig from that product.
#include "installer/product.h"

#include <string>

#include "installer/config.h"
#include "installer/mainscreen.h"
#include "installer/sequence.h"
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
    return Cp437ToUtf8(CurrentProduct().Name);
}

std::string ProductVersion() {
    return Cp437ToUtf8(CurrentProduct().Version);
}

std::string ProductNameAndVersion() {
    const std::string version = ProductVersion();
    return version.empty() ? ProductName() : ProductName() + " " + version;
}

std::uint8_t LoadInstallConfig() {
    const ProductData& product = CurrentProduct();
    Config = InstallConfig{};  // every text field empty
    Config.DefaultDir = product.DefaultDir;
    Config.DefaultDrive = product.DefaultDrive;
    for (int i = 0; i < IntroLineCount; ++i) Config.IntroLines[i] = product.IntroLines[i];
    Config.PanelTitle = product.PanelTitle;
    for (int i = 0; i < PanelLineCount; ++i) Config.PanelLines[i] = product.PanelLines[i];

    const std::string* intro = Config.IntroLines;
    ShowInfoPanel(1, intro[0], intro[1], intro[2], intro[3], intro[4], intro[5], intro[6], intro[7],
                  intro[8]);
    return 1;
}
