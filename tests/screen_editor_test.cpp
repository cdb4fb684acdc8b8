// The line editor: its key table, the first-key rule, the colours and cursor shapes while and
// after editing, label and box placement, its settings, and arguments far out of range.
#include "platform/headless.h"
#include "screen/editor.h"
#include "tests/screen_picture.h"

namespace {

struct Press {
    std::uint8_t ch;    // character code, 0 for an extended key
    std::uint8_t scan;  // scan code
};

// Keys by name; any other token is typed as its characters.
const std::map<std::string, Press> NamedKeys = {
    {"Enter", {13, 28}}, {"Esc", {27, 1}},   {"BS", {8, 14}},    {"Tab", {9, 15}},
    {"Home", {0, 71}},   {"End", {0, 79}},   {"Left", {0, 75}},  {"Right", {0, 77}},
    {"Down", {0, 80}},   {"Ins", {0, 82}},   {"Del", {0, 83}},   {"AltD", {0, 32}},
    {"F1", {0, 59}},     {"C128", {128, 0}}, {"C129", {129, 0}}, {"C130", {130, 0}},
    {"C131", {131, 0}},
};

// Queues the keys of a list separated by "|".
void Type(const std::string& keys) {
    // Each pass takes the token from start up to the next bar. The last token has no bar, so its
    // length is npos and substr takes the rest.
    std::size_t start = 0;
    for (;;) {
        std::size_t bar = keys.find('|', start);
        std::string key = keys.substr(start, bar == std::string::npos ? bar : bar - start);
        auto named = NamedKeys.find(key);
        if (named != NamedKeys.end()) {
            HeadlessPushKey(named->second.ch, named->second.scan);
        } else {
            // A token that is not in the table may be several characters long, and each becomes a
            // key of its own. The names in the table can therefore not be typed as text.
            HeadlessPushText(key);
        }
        if (bar == std::string::npos) return;
        start = bar + 1;
    }
}

// What the field looked like, and where the cursor was, as each key arrived.
std::vector<std::string> FieldTexts;
// These lists live outside the tests because the hook has no captures. WatchField does not empty
// them, so a test that edits in a loop clears the list it checks.
std::vector<std::string> FieldAttrs;
std::vector<CursorState> Cursors;
int WatchColumn = 0, WatchRow = 0, WatchWidth = 0;

// 0Fh is white on black, 02h green on black for the pad, and 07h the attribute of cells the editor
// has not touched.
const std::map<std::uint8_t, char> FieldLegend = {{0x0F, 'w'}, {0x02, 'g'}, {0x07, '.'}};

void WatchField(int column, int row, int width) {
    WatchColumn = column;
    WatchRow = row;
    WatchWidth = width;
    // The hook runs when a key arrives and before the editor acts on it. Entry 0 thus shows the
    // field as first drawn, and entry n the effect of the first n keys. The key itself is passed
    // on unchanged.
    KeyHook = [](std::uint8_t&) {
        int last = WatchColumn + WatchWidth - 1;
        FieldTexts.push_back(TextPicture(WatchColumn, WatchRow, last, WatchRow));
        FieldAttrs.push_back(AttrPicture(WatchColumn, WatchRow, last, WatchRow, FieldLegend));
        Cursors.push_back(CursorNow());
    };
}

const std::string Pad = "░";

// The pad sign takes more than one byte in the source text, so it is joined as a string;
// std::string(count, c) could only repeat a single byte.
std::string Pads(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += Pad;
    return out;
}

// The text between two blanks.
std::string Blanked(const std::string& text) {
    // The blank on each side makes a comparison fail when the editor writes just outside its
    // field.
    std::string out = " ";
    out.append(text);
    out.append(" ");
    return out;
}

}  // namespace

// The first-key rule: a character typed as the very first key replaces the whole text, except Y
// and N. Another key before it, even a refused one, ends the rule. So X turns GAMES into X, while
// a space and then X gives XAMES, because X now overwrites the G.
FRESH_TEST(EditLine, KeyTable) {
    StartToolkit();
    struct Case {
        const char* name;
        std::uint8_t width;
        std::string before;
        const char* keys;  // separated by "|"
        std::string after;
        KeyCode last;
    };
    // Positions count from 1. With ABC, the keys End, Left, X, Home, Y go to position 4, back to
    // 3, replace C, return to 1 and replace A, which gives YBX. With AB in width 3, End and Ins
    // lead to position 3, where X fills the field; the cursor cannot go further and Y is dropped
    // because there is no room.
    const Case cases[] = {
        {"a character typed first empties the text", 20, "GAMES", "X|Enter", "X", 13},
        {"End first, then a character appends", 20, "GAMES", "End|X|Enter", "GAMESX", 13},
        {"End in a full field, then a character replaces the last", 5, "GAMES", "End|X|Enter",
         "GAMEX", 13},
        {"Y never empties: it overwrites", 20, "GAMES", "Y|Enter", "YAMES", 13},
        {"N never empties either", 20, "GAMES", "N|Enter", "NAMES", 13},
        {"lower case arrives as capitals", 20, "", "dir\\x|Enter", "DIR\\X", 13},
        {"punctuation other than + - . \\ is refused", 20, "GAMES", " :_*,/|Enter", "GAMES", 13},
        {"a refused first key still ends the first-key rule", 20, "GAMES", " |X|Enter", "XAMES",
         13},
        {"+ - . \\ and digits are taken", 20, "", "+-.\\09|Enter", "+-.\\09", 13},
        {"function keys are refused", 20, "AB", "F1|Enter", "AB", 13},
        {"128 and 129 do nothing", 20, "ABC", "C128|C129|X|Enter", "XBC", 13},
        {"Backspace at position 1 does nothing", 20, "AB", "BS|Enter", "AB", 13},
        {"Backspace takes the character before", 20, "ABC", "End|BS|Enter", "AB", 13},
        {"Del just after the end does nothing", 20, "AB", "End|Del|Enter", "AB", 13},
        {"Del takes the character at the cursor", 20, "ABC", "Del|Enter", "BC", 13},
        {"Right stops one past the text", 10, "AB", "Right|Right|Right|Right|X|Enter", "ABX", 13},
        {"Right stops at the width", 3, "ABC", "Right|Right|Right|Right|X|Enter", "ABX", 13},
        {"Left and Home", 20, "ABC", "End|Left|X|Home|Y|Enter", "YBX", 13},
        {"Left stops at position 1", 20, "ABC", "Left|Left|X|Enter", "XBC", 13},
        {"codes 131 and 130 move right and left", 20, "ABC", "C131|C131|C130|X|Enter", "AXC", 13},
        {"Ins switches to inserting", 20, "ABC", "Ins|X|Enter", "XABC", 13},
        {"Ins twice is overwriting again", 20, "ABC", "Ins|Ins|X|Enter", "XBC", 13},
        {"inserting into a full field drops the character", 3, "ABC", "Ins|X|Enter", "ABC", 13},
        {"a field of width 0 takes no character", 0, "", "X|Ins|Y|Enter", "", 13},
        {"inserting at the last position stays there", 3, "AB", "End|Ins|X|Y|Enter", "ABX", 13},
        {"Alt-D empties the field", 20, "ABC", "AltD|Enter", "", 13},
        {"Alt-D, then typing starts afresh", 20, "ABC", "AltD|Y|Enter", "Y", 13},
        {"Down accepts like Enter", 20, "ABC", "End|X|Down", "ABCX", KeyDown},
        {"Esc keeps the entry text, upper-cased", 20, "abc", "X|Esc", "ABC", KeyEsc},
        {"Enter gives the text cut to the field", 4, "ABCDEFG", "Enter", "ABCD", 13},
        {"Esc gives the whole entry text", 4, "ABCDEFG", "Esc", "ABCDEFG", KeyEsc},
        {"text beyond 80 characters is cut even on Esc", 10, std::string(90, 'a'), "Esc",
         std::string(80, 'A'), KeyEsc},
    };
    for (const Case& c : cases) {
        SetTextMode(3);
        // EditLine changes its argument in place, so each case works on a copy.
        std::string text = c.before;
        // The whole list is queued before the edit starts, so it has to contain a key that ends
        // the edit.
        Type(c.keys);
        EditLine(10, 5, c.width, "", 0, text);
        EXPECT_EQ(text, c.after) << c.name;
        EXPECT_EQ(LastEditKey, c.last) << c.name;
        // A key still waiting means that the edit stopped before the end of its list; the text
        // alone could be right by chance.
        EXPECT_EQ(HeadlessPending(), 0u) << c.name << ": the edit ended early";
    }
}

FRESH_TEST(EditLine, RefusedKeysBeepWhenSwitchedOn) {
    StartToolkit();
    BeepOnError = true;
    // With Esc allowed, the edit would end at that key and never reach Enter. Switched off, Esc is
    // one more refused key.
    Edit.escAllowed = false;
    Type(" |C128|F1|Esc|Enter");
    std::string text = "AB";
    EditLine(10, 5, 10, "", 0, text);
    EXPECT_EQ(text, "AB");
    EXPECT_EQ(LastEditKey, 13);
    // One beep is recorded as two entries, the tone 500 and then 0 for silence, so three refused
    // keys make six entries.
    EXPECT_EQ(HeadlessTones(), (std::vector<unsigned>{500, 0, 500, 0, 500, 0}))
        << "space, F1 and the refused Esc; 128 is silent";
}

FRESH_TEST(EditLine, RightClickIsEscAndLeftClickIsRefused) {
    StartToolkit();
    BeepOnError = true;
    // 1 is the left button, 2 the right one and 0 none. The left click is refused like a wrong key
    // and the edit goes on; the right click ends it.
    HeadlessPushButtons(1);
    HeadlessPushButtons(0);
    HeadlessPushButtons(0);  // taken by the key-waiting test after the first click
    HeadlessPushButtons(2);
    HeadlessPushButtons(0);
    HeadlessPushKey('z');  // stays waiting after the edit
    std::string text = "games";
    EditLine(10, 5, 10, "", 0, text);
    EXPECT_EQ(LastEditKey, KeyEsc);
    EXPECT_EQ(text, "GAMES");
    EXPECT_EQ(HeadlessTones(), (std::vector<unsigned>{500, 0})) << "the left click";
    // The edit must take no more input than it needs: the key queued behind the right click is
    // still there for the next reader.
    EXPECT_EQ(GetKey(), 'z');
}

FRESH_TEST(EditLine, FieldColoursWhileAndAfterEditing) {
    StartToolkit();
    WatchField(10, 5, 8);
    Type("End|Enter");
    std::string text = "ab";
    EditLine(10, 5, 8, "", 0, text);
    // Two keys give two entries. The check is an ASSERT because the lines below index the list.
    ASSERT_EQ(FieldTexts.size(), 2u);
    // The entry text is already in capitals when the first key arrives, before anything has been
    // typed.
    EXPECT_EQ(FieldTexts[0], "AB" + Pads(6));
    EXPECT_EQ(FieldAttrs[0], "wwgggggg") << "the text white, the pad green on black";
    EXPECT_EQ(TextPicture(9, 5, 18, 5), Blanked("AB" + Pads(6)));
    EXPECT_EQ(AttrPicture(9, 5, 18, 5, FieldLegend), ".wwwwwwww.") << "all of it white at the end";
}

FRESH_TEST(EditLine, CursorShapesFollowTheModeAndTheCallersCursorComesBack) {
    StartToolkit();
    // The caller's cursor gets an unusual place and is hidden, so that both its position and its
    // shape must be put back at the end.
    PlaceCursor(3, 3);
    CursorOff();
    WatchField(10, 5, 8);
    // Ins arrives at the underline, X at the half block, the second Ins after X has moved the
    // cursor to column 11, and Enter at the underline again. As Ins is the first key, X does not
    // empty the text.
    Type("Ins|X|Ins|Enter");
    std::string text = "AB";
    EditLine(10, 5, 8, "", 0, text);
    ASSERT_EQ(Cursors.size(), 4u);
    EXPECT_EQ(Cursors[0], (CursorState{10, 5, 6, 7})) << "underline for overwriting";
    EXPECT_EQ(Cursors[1], (CursorState{10, 5, 4, 7})) << "half block for inserting";
    EXPECT_EQ(Cursors[2], (CursorState{11, 5, 4, 7}));
    EXPECT_EQ(Cursors[3], (CursorState{11, 5, 6, 7}));
    EXPECT_EQ(CursorNow(), (CursorState{3, 3, 14, 0}));
    EXPECT_EQ(text, "XAB");
}

FRESH_TEST(EditLine, FieldIsPulledLeftToFitTheScreen) {
    StartToolkit();
    struct Case {
        std::uint8_t column, row, width;
        int first, last;  // columns the field takes
    };
    // The span is the width plus one. 40 + 51 - 1 = 90 is beyond column 80, so the field moves to
    // 80 - 51 + 1 = 30 and ends at 79. In the second case 27 + 50 - 1 = 76 fits, and the column
    // stays as given.
    const Case cases[] = {
        {40, 10, 50, 30, 79},  // span 51 does not fit from 40: one column stays free at the right
        {27, 16, 49, 27, 75},  // the destination directory's field
    };
    for (const Case& c : cases) {
        SetTextMode(3);
        Type("Enter");
        std::string text;
        EditLine(c.column, c.row, c.width, "", 0, text);
        // The picture is one column wider on each side, so it proves where the field begins and
        // where it ends.
        EXPECT_EQ(TextPicture(c.first - 1, c.row, c.last + 1, c.row),
                  Blanked(Pads(c.last - c.first + 1)))
            << "EditLine(" << int(c.column) << ", " << int(c.row) << ", " << int(c.width) << ")";
    }
}

FRESH_TEST(EditLine, LabelsBesideAboveAndBelow) {
    StartToolkit();
    struct Case {
        const char* label;
        std::uint8_t style;
        const char* picture;  // columns 9..22, rows 4..6
    };
    // A label beside the field pushes it right by the label's length: Dir: at column 10 puts the
    // field at 14. A box takes column 10 for its frame and moves label and field one further
    // right. A label in the frame takes no room in the row, so the field is then at column 11. The
    // row given is the field's row, and the box adds one above and one below.
    const Case cases[] = {
        {"Dir:", 0,
         "              \n"
         " Dir:AB░░░░   \n"
         "              "},
        {"Dir:", 1,
         " ┌──────────┐ \n"
         " │Dir:AB░░░░│ \n"
         " └──────────┘ "},
        {"^Path", 1,
         " ┌Path──┐     \n"
         " │AB░░░░│     \n"
         " └──────┘     "},
        {"_Path", 1,
         " ┌──────┐     \n"
         " │AB░░░░│     \n"
         " └──Path┘     "},
        {"^Path", 0,  // without a box the mark is part of the label
         "              \n"
         " ^PathAB░░░░  \n"
         "              "},
        {"^", 1,  // a mark alone is a label beside the field
         " ┌───────┐    \n"
         " │^AB░░░░│    \n"
         " └───────┘    "},
    };
    for (const Case& c : cases) {
        SetTextMode(3);
        Type("Enter");
        std::string text = "AB";
        EditLine(10, 5, 6, c.label, c.style, text);
        EXPECT_EQ(TextPicture(9, 4, 22, 6), c.picture) << c.label << " style " << int(c.style);
    }
}

FRESH_TEST(EditLine, LabelAndBoxColours) {
    StartToolkit();
    Type("Enter");
    std::string text = "AB";
    EditLine(10, 5, 6, "Dir:", 1, text);
    // Only the label, columns 11..14 of the middle row, is white on blue. Frame, field and text
    // all have 0Fh, so the frame cannot be told from the field here.
    EXPECT_EQ(AttrPicture(10, 4, 21, 6, {{0x0F, 'w'}, {0x1F, 'L'}}),
              "wwwwwwwwwwww\n"
              "wLLLLwwwwwww\n"
              "wwwwwwwwwwww");
}

FRESH_TEST(EditLine, RowAndColumnOutsideTheScreenMoveToTwo) {
    StartToolkit();
    struct Case {
        std::uint8_t column, row, style;
        int fieldColumn, fieldRow;
    };
    // In a box the field starts one column right of the column given, so 5 becomes 6. The row test
    // looks at the top of what is drawn: the field's own row without a box, the row above it with
    // one.
    const Case cases[] = {
        {0, 0, 0, 2, 2},   // not boxed: row 0 and column 0 become 2
        {5, 26, 0, 5, 2},  // row beyond the screen
        {5, 1, 1, 6, 2},   // boxed: the box's top row 0 is off the screen
        {5, 26, 1, 6, 1},  // boxed: the top row 25 is on it; the field itself moves row 26 to 1
    };
    for (const Case& c : cases) {
        SetTextMode(3);
        // Only the cursor matters here, so a single cell is watched. The text is empty, so the
        // cursor at the first key is on the field's first cell.
        WatchField(1, 1, 1);
        // Without this the entries of earlier cases would pile up and the size check below would
        // fail from the second case on.
        Cursors.clear();
        Type("Enter");
        std::string text;
        EditLine(c.column, c.row, 4, "", c.style, text);
        ASSERT_EQ(Cursors.size(), 1u);
        EXPECT_EQ(Cursors[0].column, c.fieldColumn) << int(c.column) << "," << int(c.row);
        EXPECT_EQ(Cursors[0].row, c.fieldRow) << int(c.column) << "," << int(c.row);
    }
}

FRESH_TEST(EditLine, DefaultsOnEachAdapterKind) {
    HeadlessSetMonochrome(true);
    StartToolkit();
    // The cast makes the comparison work where char is signed and the value would read as -80.
    EXPECT_EQ(static_cast<std::uint8_t>(Edit.padChar), 176);
    EXPECT_TRUE(Edit.escAllowed);
    EXPECT_FALSE(Edit.insertDefault);
    EXPECT_TRUE(Edit.startAtFirst);
    EXPECT_TRUE(Edit.clearOnFirstKey);
    // All 256 entries are checked, so no other key ends an edit by default. Esc is not among them;
    // it has its own switch, escAllowed.
    for (int k = 0; k < 256; ++k)
        EXPECT_EQ(Edit.terminators[k], k == KeyEnter || k == KeyDown) << k;
    EXPECT_EQ(Edit.fieldFg, 15);
    EXPECT_EQ(Edit.fieldBg, 0);
    EXPECT_EQ(Edit.padFg, 2);
    EXPECT_EQ(Edit.padBg, 0);
    EXPECT_EQ(Edit.labelFg, 15);
    EXPECT_EQ(Edit.labelBg, 0) << "no blue on a monochrome screen";
    EXPECT_EQ(Edit.boxFg, 15);
    EXPECT_EQ(Edit.boxBg, 0);
    EXPECT_FALSE(BeepOnError);
    // The adapter kind is changed after the start, so SetEditDefaults has to run again before the
    // label's background follows it.
    Adapter = AdapterKind::Colour;
    SetEditDefaults();
    EXPECT_EQ(Edit.labelBg, 1);
}

void StartAfterTheText() {
    Edit.startAtFirst = false;
    // The first-key rule is switched off too; otherwise X as the first key would replace AB
    // instead of being added to it.
    Edit.clearOnFirstKey = false;
}

void InsertFromTheStart() {
    Edit.insertDefault = true;
    // Here as well the rule has to be off, or X would empty the text and there would be nothing to
    // insert in front of.
    Edit.clearOnFirstKey = false;
}

void TabEndsTheEdit() {
    Edit.terminators[KeyTab] = true;
}
void EnterDoesNotEndTheEdit() {
    // Enter is then an ordinary key that is not accepted: the text stays AB and the edit waits for
    // Down.
    Edit.terminators[KeyEnter] = false;
}

FRESH_TEST(EditLine, OtherSettings) {
    StartToolkit();
    struct Case {
        const char* name;
        void (*settings)();
        std::uint8_t width;
        const char* before;
        const char* keys;  // separated by "|"
        std::string after;
        KeyCode last;
        CursorState atFirstKey;  // with the field at (10, 5)
    };
    // Starting after the text AB means position 3, which is column 10 + 3 - 1 = 12. For ABC in
    // width 3 position 4 does not exist, so the start is held at 3, again column 12, and X
    // replaces the C.
    const Case cases[] = {
        {"starting after the text",
         StartAfterTheText,
         10,
         "AB",
         "X|Enter",
         "ABX",
         13,
         {12, 5, 6, 7}},
        {"starting on the last position of a full field",
         StartAfterTheText,
         3,
         "ABC",
         "X|Enter",
         "ABX",
         13,
         {12, 5, 6, 7}},
        {"inserting from the start",
         InsertFromTheStart,
         10,
         "AB",
         "X|Enter",
         "XAB",
         13,
         {10, 5, 4, 7}},
        {"Tab as a terminator",
         TabEndsTheEdit,
         10,
         "ab",
         "End|X|Tab",
         "ABX",
         KeyTab,
         {10, 5, 6, 7}},
        {"Enter no longer a terminator",
         EnterDoesNotEndTheEdit,
         10,
         "AB",
         "Enter|Down",
         "AB",
         KeyDown,
         {10, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        SetTextMode(3);
        // Edit keeps its values from one edit to the next, so the defaults come back first and the
        // case's own settings after them.
        SetEditDefaults();
        c.settings();
        WatchField(10, 5, c.width);
        Cursors.clear();
        std::string text = c.before;
        Type(c.keys);
        EditLine(10, 5, c.width, "", 0, text);
        EXPECT_EQ(text, c.after) << c.name;
        EXPECT_EQ(LastEditKey, c.last) << c.name;
        // Cursors[0] must not be read from an empty list, so a case without any key stops the test
        // here.
        ASSERT_FALSE(Cursors.empty()) << c.name;
        EXPECT_EQ(Cursors[0], c.atFirstKey) << c.name;
    }
}

FRESH_TEST(EditLine, PadCharacterIsASetting) {
    StartToolkit();
    Edit.padChar = '.';
    Type("Enter");
    std::string text = "AB";
    EditLine(10, 5, 5, "", 0, text);
    // The text fills two cells and the new sign the other three of the five.
    EXPECT_EQ(TextPicture(10, 5, 14, 5), "AB...");
}

FRESH_TEST(EditLine, ArgumentsFarOutOfRangeStayInsideTheGrid) {
    StartToolkit();
    // Each list mixes values below, on and beyond the limits. All combinations together make 4 * 4
    // * 4 * 3 * 3 = 576 edits.
    const std::uint8_t columns[] = {0, 1, 80, 255};
    const std::uint8_t rows[] = {0, 1, 26, 255};
    const std::uint8_t widths[] = {0, 1, 80, 255};
    const std::string labels[] = {"", "^T", std::string(100, 'L')};
    const std::uint8_t styles[] = {0, 1, 255};
    PlaceCursor(7, 7);
    for (std::uint8_t column : columns)
        for (std::uint8_t row : rows)
            for (std::uint8_t width : widths)
                for (const std::string& label : labels)
                    for (std::uint8_t style : styles) {
                        // 90 characters are more than the 80 an edit keeps, so each entry text
                        // also goes through the cut.
                        std::string text(90, 'q');
                        // X as the first key clears the text of 'q', and the keys after it move,
                        // delete, insert and overwrite at both ends of whatever field the
                        // arguments left.
                        Type("X|End|Right|BS|Ins|Y|Del|Home|Z|Enter");
                        EditLine(column, row, width, label, style, text);
                        std::string where = std::to_string(column) + "," + std::to_string(row) +
                                            " width " + std::to_string(width) + " label " +
                                            std::to_string(label.size()) + " style " +
                                            std::to_string(style);
                        // Every check in the loop is an ASSERT, so the first bad combination ends
                        // the test and is named by where, instead of hundreds repeating the same
                        // failure.
                        ASSERT_EQ(LastEditKey, 13) << where;
                        ASSERT_LE(text.size(), 80u) << where;
                        // An empty result passes as well, which a field of width 0 needs. Any 'q'
                        // would be a remainder of the entry text.
                        ASSERT_EQ(text.find_first_not_of("XYZ"), std::string::npos) << where;
                        // The cursor was placed at (7, 7) once before the loops, so each edit must
                        // put it back for the next one.
                        ASSERT_EQ(CursorNow().column, 7) << where;
                        ASSERT_EQ(Console.rows, 25) << where;
                    }
}
