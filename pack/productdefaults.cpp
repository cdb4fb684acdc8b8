// The neutral defaults of a product file's keys. Nothing here is any product's own text: the
// title, the directory and both panels are made from the name and the version, the notice is
// empty, and the drive is C:, where DOS products were installed by default.
#include "pack/productdefaults.h"

#include "platform/codepage.h"

namespace {

constexpr const char* TitleTail = "  Installation Utility ";
constexpr char DefaultDrive = 'C';
constexpr std::size_t DirectoryNameLength = 8;  // a DOS name without an extension
constexpr const char* FallbackDirectory = "PRODUCT";

// The name and the version with a blank between, or the name alone where both do not fit in
// `limit` characters or there is no version.
std::string NameAndVersion(const ProductData& product, std::size_t limit) {
    std::string both = product.Name + " " + product.Version;
    return product.Version.empty() || both.size() > limit ? product.Name : both;
}

// The directory offered: the letters and digits of the name in upper case, eight at most, so
// that it is a plain DOS name the directory field takes as it stands.
std::string DirectoryFromName(const std::string& name) {
    std::string dir;
    for (char c : name) {
        if (dir.size() == DirectoryNameLength) break;
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) dir += c;
    }
    return dir.empty() ? FallbackDirectory : dir;
}

// Line `index` of the introductory panel: what the program installs, and what it asks for.
std::string IntroLine(int index, const ProductData& product) {
    switch (index) {
        case 1:
            return "This program installs";
        case 2:
            return NameAndVersion(product, MaxPanelLineLength);
        case 4:
            return "Choose the drive and the directory to install it to;";
        case 5:
            return "a directory that does not exist is made on request.";
        default:
            return "";
    }
}

// Line `index` of the installation panel, under its title.
std::string PanelLine(int index, const ProductData& product) {
    switch (index) {
        case 0:
            return "The files are being installed into the directory chosen above.";
        case 2:
            return "Thank you for installing " + product.Name + ".";
        default:
            return "";
    }
}

}  // namespace

std::string DefaultProductTitle(const std::string& name, const std::string& version) {
    return name + (version.empty() ? "" : " " + version) + TitleTail;
}

std::string DefaultProductText(ProductText kind, int index, const ProductData& product) {
    switch (kind) {
        case ProductText::Name:
        case ProductText::Version:
        case ProductText::Notice:
            return "";
        case ProductText::Title:
            return DefaultProductTitle(product.Name, product.Version);
        case ProductText::Drive:
            return std::string(1, DefaultDrive);
        case ProductText::Directory:
            return DirectoryFromName(product.Name);
        case ProductText::Intro:
            return IntroLine(index, product);
        case ProductText::PanelTitle:
            return NameAndVersion(product, MaxPanelTitleLength);
        case ProductText::Panel:
            return PanelLine(index, product);
    }
    return "";
}

std::string DefaultDescription(ProductText kind, const ProductData& product) {
    if (kind == ProductText::Intro || kind == ProductText::Panel) {
        return "a panel that names " + Cp437ToUtf8(NameAndVersion(product, MaxPanelLineLength));
    }
    std::string text = DefaultProductText(kind, 0, product);
    if (text.empty()) return "empty";
    std::string quoted(1, '"');
    quoted.append(Cp437ToUtf8(text)).push_back('"');
    return quoted;
}
