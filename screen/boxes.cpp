// Boxes and shadows. A box is given by its inclusive corners (x1, y1) top-left and (x2, y2)
// bottom-right, 1-based, as 16-bit signed values: loops and comparisons use the full values, the
// cells written their low 8 bits (through the 8-bit primitives of the direct writes). The style
// table below holds the six code page 437 pieces of each numbered frame. No state of its own.
#include "screen/boxes.h"

#include <string>

#include "platform/console.h"
#include "screen/direct.h"
#include "screen/video.h"

namespace {

// The six pieces of a frame, as code page 437 codes.
struct BoxPieces {
    std::uint8_t topLeft;      // corner at (x1, y1)
    std::uint8_t topRight;     // corner at (x2, y1)
    std::uint8_t bottomLeft;   // corner at (x1, y2)
    std::uint8_t bottomRight;  // corner at (x2, y2)
    std::uint8_t horizontal;   // top and bottom edges between the corners
    std::uint8_t vertical;     // left and right edges between the corners
};

// Styles 0..6; 5 and 6 are the frames of 1 and 2 with a shadow.
constexpr BoxPieces BoxStyles[] = {
    {32, 32, 32, 32, 32, 32},        // 0: blanks
    {218, 191, 192, 217, 196, 179},  // 1: single line
    {201, 187, 200, 188, 205, 186},  // 2: double line
    {214, 183, 211, 189, 196, 186},  // 3: single across, double down
    {213, 184, 212, 190, 205, 179},  // 4: double across, single down
    {218, 191, 192, 217, 196, 179},  // 5: single line, shadowed
    {201, 187, 200, 188, 205, 186},  // 6: double line, shadowed
};
constexpr int BoxStyleCount = sizeof(BoxStyles) / sizeof(BoxStyles[0]);
constexpr std::int16_t FirstShadowStyle = 5;
constexpr std::uint8_t ShadowFg = 8;  // dark grey on black: attribute 08h on both adapter kinds
constexpr std::uint8_t ShadowBg = 0;
constexpr int LastColumn = 80;

// The pieces of a style; any value outside the table uses its low 8 bits for every piece.
BoxPieces PiecesOf(std::int16_t style) {
    if (style >= 0 && style < BoxStyleCount) return BoxStyles[style];
    auto piece = static_cast<std::uint8_t>(style);
    return BoxPieces{piece, piece, piece, piece, piece, piece};
}

std::string Piece(std::uint8_t code) {
    return std::string(1, static_cast<char>(code));
}

// One character at a box coordinate, in the box's attribute.
void PutPiece(int column, int row, ColorAttr attr, std::uint8_t code) {
    PutText(static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(row), attr, Piece(code));
}

// One edge row: left corner, the horizontal run between, right corner. For a box of width 1
// the run's count x2 - x1 - 1 is -1, taken as 255, so the run is one character at x1 + 1, and
// the right corner lands on x1 over the left one.
void PutEdgeRow(int x1, int x2, int row, ColorAttr attr, std::uint8_t left, std::uint8_t run,
                std::uint8_t right) {
    PutPiece(x1, row, attr, left);
    PutText(static_cast<std::uint8_t>(x1 + 1), static_cast<std::uint8_t>(row), attr,
            RepeatChar(x2 - x1 - 1, static_cast<char>(run)));
    PutPiece(x2, row, attr, right);
}

}  // namespace

// Draws the frame, top row, sides, bottom row in that order, and for styles 5 and 6 the shadow
// one cell to the right and one below, which recolours what lies there but keeps its characters.
void DrawBox(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::int16_t fg,
             std::int16_t bg, std::int16_t style) {
    ColorAttr attr = MakeAttr(static_cast<std::uint8_t>(fg), static_cast<std::uint8_t>(bg));
    BoxPieces pieces = PiecesOf(style);
    PutEdgeRow(x1, x2, y1, attr, pieces.topLeft, pieces.horizontal, pieces.topRight);
    for (int row = y1 + 1; row <= y2 - 1; ++row) {
        PutPiece(x1, row, attr, pieces.vertical);
        PutPiece(x2, row, attr, pieces.vertical);
    }
    PutEdgeRow(x1, x2, y2, attr, pieces.bottomLeft, pieces.horizontal, pieces.bottomRight);

    if (style != FirstShadowStyle && style != FirstShadowStyle + 1) return;
    if (x2 < LastColumn) PaintAttr(x2 + 1, y1 + 1, x2 + 1, y2 + 1, ShadowFg, ShadowBg);
    // The bottom shadow is tested against the last row index on its own: with x2 = 80 it still
    // runs to "column 81", the first cell of the next row.
    if (y2 < ConsoleLastRow()) PaintAttr(x1 + 1, y2 + 1, x2 + 1, y2 + 1, ShadowFg, ShadowBg);
}

// The frame, then its interior blanked in the same colours.
void FillBox(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::int16_t fg,
             std::int16_t bg, std::int16_t style) {
    DrawBox(x1, y1, x2, y2, fg, bg, style);
    ClearInterior(static_cast<std::int16_t>(x1 + 1), static_cast<std::int16_t>(y1 + 1),
                  static_cast<std::int16_t>(x2 - 1), static_cast<std::int16_t>(y2 - 1), fg, bg);
}

// Blanks the rectangle, characters and attributes, never beyond column 80.
void ClearInterior(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
                   std::int16_t fg, std::int16_t bg) {
    if (x2 > LastColumn) x2 = LastColumn;
    ColorAttr attr = MakeAttr(static_cast<std::uint8_t>(fg), static_cast<std::uint8_t>(bg));
    std::string blanks = RepeatChar(x2 - x1 + 1, ' ');
    for (int row = y1; row <= y2; ++row) {
        PutText(static_cast<std::uint8_t>(x1), static_cast<std::uint8_t>(row), attr, blanks);
    }
}
