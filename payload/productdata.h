// The product data: everything about an installer that names its product, as opposed to the
// engine that installs it. The texts are in code page 437, as the screen shows them; each has a
// limit that keeps it inside the place it is drawn (columns and rows of the installer's screen),
// and ProductTextProblem is the one judge of those limits for the packer and the installer.
//
// TAVO's own data (TavoProduct) comes from installer/product/tavo.product, turned into code by
// the build; it is what an installer shows when it carries no product record of its own.
#pragma once

#include <cstddef>
#include <string>

constexpr int IntroLineCount = 9;  // lines of the introductory panel (rows 4 to 12)
constexpr int PanelLineCount = 5;  // lines of the installation panel under its title

constexpr std::size_t MaxProductNameLength = 35;     // as long as a title
constexpr std::size_t MaxProductVersionLength = 35;  // as long as a title
constexpr int TitleColumn = 5;                       // the title on row 2
constexpr int NoticeColumn = 40;                     // the maker's notice on row 2
constexpr int TitleBarLastColumn = 78;               // the title bar runs over columns 3 to 78
constexpr std::size_t MaxTitleLength = NoticeColumn - TitleColumn;              // 35
constexpr std::size_t MaxNoticeLength = TitleBarLastColumn - NoticeColumn + 1;  // 39
constexpr std::size_t MaxDefaultDirLength = 49;  // what the directory field's editor holds
constexpr std::size_t MaxPanelLineLength = 70;   // a centred line of either panel
constexpr std::size_t MaxPanelTitleLength = 60;  // the installation panel's title

struct ProductData {
    std::string Name;                        // the product's name, for --version and the title
    std::string Version;                     // its version as it calls it, e.g. "v2.00"
    std::string Title;                       // the title bar's text at column 5 of row 2
    std::string Notice;                      // the maker's notice at column 40 of row 2
    char DefaultDrive;                       // the destination drive offered, 'A' to 'Z'
    std::string DefaultDir;                  // the directory offered: no drive, no leading "\"
    std::string IntroLines[IntroLineCount];  // the introductory panel, one text per row
    std::string PanelTitle;                  // the installation panel's first line
    std::string PanelLines[PanelLineCount];  // its closing notes, under the title and a blank
};

// The texts of a product, one kind per place on the screen; the lines of a panel share one.
enum class ProductText { Name, Version, Title, Notice, Drive, Directory, Intro, PanelTitle, Panel };

// Why `text` (code page 437) cannot be the product's text of this kind, or "" when it can. The
// reason names the limit, for example "is 40 characters long; the title bar holds 35 (columns
// 5 to 39)".
std::string ProductTextProblem(ProductText kind, const std::string& text);

// Whether every text of the product passes ProductTextProblem.
bool ProductIsSound(const ProductData& product);

// TAVO's own product data.
const ProductData& TavoProduct();
