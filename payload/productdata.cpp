// The limits of the product's texts: each kind of text with the room its place on the screen
// (or its field) gives it, and the few rules beyond length (a name is never empty, a drive is
// one letter, the directory starts below the drive's root).
#include "payload/productdata.h"

namespace {

// The longest text of a kind, and where that limit comes from.
struct TextRoom {
    std::size_t limit;  // characters
    std::string where;  // the place that holds them, for the reason
};

// The room of a kind of text.
TextRoom RoomFor(ProductText kind) {
    auto holds = [](std::size_t limit, const std::string& before, const std::string& after) {
        return TextRoom{limit, before + std::to_string(limit) + after};
    };
    switch (kind) {
        case ProductText::Name:
            return holds(MaxProductNameLength, "a name holds ", "");
        case ProductText::Version:
            return holds(MaxProductVersionLength, "a version holds ", "");
        case ProductText::Title:
            return holds(MaxTitleLength, "the title bar holds ",
                         " before the maker's notice (columns " + std::to_string(TitleColumn) +
                             " to " + std::to_string(NoticeColumn - 1) + ")");
        case ProductText::Notice:
            return holds(MaxNoticeLength,
                         "the maker's notice must end by column " +
                             std::to_string(TitleBarLastColumn) + " (",
                         " characters from column " + std::to_string(NoticeColumn) + ")");
        case ProductText::Drive:
            return {1, "a drive is one letter"};
        case ProductText::Directory:
            return holds(MaxDefaultDirLength, "the directory field holds ", "");
        case ProductText::Intro:
        case ProductText::Panel:
            return holds(MaxPanelLineLength, "a panel line holds ", "");
        case ProductText::PanelTitle:
            return holds(MaxPanelTitleLength, "the installation panel's title holds ", "");
    }
    return {0, "nothing fits here"};
}

}  // namespace

std::string ProductTextProblem(ProductText kind, const std::string& text) {
    TextRoom room = RoomFor(kind);
    if (text.size() > room.limit) {
        return "is " + std::to_string(text.size()) + " characters long; " + room.where;
    }
    if (text.find('\0') != std::string::npos) return "holds a NUL character";
    switch (kind) {
        case ProductText::Name:
            if (text.empty()) return "is empty; a product needs a name";
            break;
        case ProductText::Drive:
            if (text.size() != 1 || text[0] < 'A' || text[0] > 'Z') {
                return "is not a drive letter (A to Z)";
            }
            break;
        case ProductText::Directory:
            if (text.size() >= 2 && text[1] == ':') {
                return "names a drive; the drive is given on its own";
            }
            if (!text.empty() && (text[0] == '\\' || text[0] == '/')) {
                return "starts with a backslash; it is a directory below the drive's root";
            }
            break;
        default:
            break;
    }
    return "";
}

bool ProductIsSound(const ProductData& product) {
    auto sound = [](ProductText kind, const std::string& text) {
        return ProductTextProblem(kind, text).empty();
    };
    bool ok =
        sound(ProductText::Name, product.Name) && sound(ProductText::Version, product.Version) &&
        sound(ProductText::Title, product.Title) && sound(ProductText::Notice, product.Notice) &&
        sound(ProductText::Drive, std::string(1, product.DefaultDrive)) &&
        sound(ProductText::Directory, product.DefaultDir) &&
        sound(ProductText::PanelTitle, product.PanelTitle);
    for (const std::string& line : product.IntroLines) ok = ok && sound(ProductText::Intro, line);
    for (const std::string& line : product.PanelLines) ok = ok && sound(ProductText::Panel, line);
    return ok;
}
