// The product record and the installer's product: the record's layout read from rooms built
// byte by byte, every kind of damage (each of which leaves TAVO's data in force), and a branded
// installer's screen and run on the headless console.
#include "installer/product.h"

#include <string>
#include <vector>

#include "installer/config.h"
#include "installer/mainscreen.h"
#include "installer/sequence.h"
#include "payload/pass.h"
#include "payload/productrecord.h"
#include "tests/drive_fixture.h"
#include "tests/screen_picture.h"
#include "tests/support/archivebuild.h"
#include "tests/support/productroom.h"

namespace {

// The branded product of these tests: code page 437 texts, the é as 0x82 and a ☺ as 0x01.
ProductData Acme() {
    ProductData p{};
    p.Name = "Acme Writer";
    p.Version = "1.5";
    p.Title = "Acme Writer 1.5 Setup";
    p.Notice = "(c) 2027 Acme Software";
    p.DefaultDrive = 'D';
    p.DefaultDir = "ACME\\WRITER";
    p.IntroLines[0] = "Acme Writer edits plain text.";
    // The space after \x82 ends the escape; a hexadecimal digit in its place would be read as part
    // of it.
    p.IntroLines[1] = "Its caf\x82 menu";
    p.IntroLines[2] = "needs no set-up \x01";
    p.IntroLines[4] = "Keep the directory's name at hand:";
    p.IntroLines[5] = "the editor asks for it once.";
    p.PanelTitle = "Acme Writer 1.5";
    p.PanelLines[0] = "Start WRITER.EXE in the new directory.";
    p.PanelLines[2] = "Thank you.";
    return p;
}

// Acme's texts in the record's order.
std::vector<std::string> AcmeTexts() {
    ProductData p = Acme();
    // The damage cases pick texts by position in this list: 0 the name, 2 the title, 3 the notice,
    // 4 the drive, 5 the directory, 6 the first introductory line, 15 the panel title, 16 the
    // first closing note. A text added or moved here shifts those numbers.
    std::vector<std::string> texts = {p.Name, p.Version, p.Title, p.Notice, "D", p.DefaultDir};
    for (const std::string& line : p.IntroLines) texts.push_back(line);
    texts.push_back(p.PanelTitle);
    for (const std::string& line : p.PanelLines) texts.push_back(line);
    return texts;
}

// Compares field by field with EXPECT, so one run shows each field that differs, and for the line
// arrays the index as well.
void ExpectSameProduct(const ProductData& a, const ProductData& b) {
    EXPECT_EQ(a.Name, b.Name);
    EXPECT_EQ(a.Version, b.Version);
    EXPECT_EQ(a.Title, b.Title);
    EXPECT_EQ(a.Notice, b.Notice);
    EXPECT_EQ(a.DefaultDrive, b.DefaultDrive);
    EXPECT_EQ(a.DefaultDir, b.DefaultDir);
    for (int i = 0; i < IntroLineCount; ++i) EXPECT_EQ(a.IntroLines[i], b.IntroLines[i]) << i;
    EXPECT_EQ(a.PanelTitle, b.PanelTitle);
    for (int i = 0; i < PanelLineCount; ++i) EXPECT_EQ(a.PanelLines[i], b.PanelLines[i]) << i;
}

}  // namespace

// ---- The record -----------------------------------------------------------------------------

TEST(ProductRecord, ARoomBuiltByTheLayoutReadsAsItsProductAndTheWriterWritesIt) {
    // The room comes from the test helper, not from the writer, so reader and writer are each held
    // to the layout and cannot agree on a shared mistake. The last comparison covers the whole
    // room, including what follows the body.
    std::vector<std::uint8_t> room = ProductRoomOf(AcmeTexts());
    ProductData read{};
    ASSERT_EQ(ParseProductRecord(room.data(), room.size(), read), ProductRecordState::Sound);
    ExpectSameProduct(read, Acme());
    EXPECT_EQ(EncodeProductRecord(Acme()), room);
}

TEST(ProductRecord, TextsAtTheirLimitsAreSoundAndTheLongestProductFitsTheRoom) {
    std::vector<std::string> texts = {std::string(MaxProductNameLength, 'N'),
                                      std::string(MaxProductVersionLength, 'V'),
                                      std::string(MaxTitleLength, 'T'),
                                      std::string(MaxNoticeLength, 'M'),
                                      "Z",
                                      std::string(MaxDefaultDirLength, 'D')};
    for (int i = 0; i < IntroLineCount; ++i) texts.push_back(std::string(MaxPanelLineLength, 'I'));
    texts.push_back(std::string(MaxPanelTitleLength, 'P'));
    for (int i = 0; i < PanelLineCount; ++i) texts.push_back(std::string(MaxPanelLineLength, 'L'));
    std::vector<std::uint8_t> room = ProductRoomOf(texts);
    ProductData read{};
    ASSERT_EQ(ParseProductRecord(room.data(), room.size(), read), ProductRecordState::Sound);
    // The number is written out so that a change of MaxNoticeLength shows up here. A notice starts
    // in column 40, so 39 characters end in column 78.
    EXPECT_EQ(read.Notice, std::string(39, 'M'));
    EXPECT_EQ(read.DefaultDrive, 'Z');
    EXPECT_EQ(EncodeProductRecord(read), room);
}

TEST(ProductRecord, AnEmptyRoomIsNoRecord) {
    std::vector<std::uint8_t> room(ProductRecordRoom, 0);
    room[3] = 0x55;  // a length of 0 means no record whatever follows
    ProductData read{};
    // A mark in the target: the parser must leave it alone unless the record is sound.
    read.Name = "untouched";
    EXPECT_EQ(ParseProductRecord(room.data(), room.size(), read), ProductRecordState::Empty);
    EXPECT_EQ(read.Name, "untouched");
}

TEST(ProductRecord, EveryKindOfDamageIsDamage) {
    // Each case changes Acme's room; a record that is not sound is never half read.
    struct Case {
        const char* what;
        std::vector<std::uint8_t> room;
        // The size told to the parser, kept apart from the vector's own so that a room can be cut
        // short without changing its bytes.
        std::size_t size;
    };
    const std::vector<std::uint8_t> sound = ProductRoomOf(AcmeTexts());
    // The room starts with the body's length in two bytes, low byte first, then four bytes of
    // CRC-32; the body begins at byte 6.
    const std::size_t length = sound[0] | sound[1] << 8;
    // Patches one byte and leaves the stored CRC-32 as it was, so a changed body no longer matches
    // it.
    auto changed = [&](std::size_t at, std::uint8_t value) {
        std::vector<std::uint8_t> room = sound;
        room[at] = value;
        return room;
    };
    // Builds the room anew from the altered list instead of patching it, so that the text's
    // content is at fault and not the CRC-32.
    auto texts = [&](std::size_t index, const std::string& text) {
        std::vector<std::string> t = AcmeTexts();
        t[index] = text;
        return ProductRoomOf(t);
    };
    std::vector<std::string> fewer = AcmeTexts();
    fewer.pop_back();
    std::vector<std::string> more = AcmeTexts();
    // Even an empty text counts as one too many.
    more.push_back("");
    std::vector<std::uint8_t> pastTheBody = sound;
    // The last text fills the end of the body and its length byte stands just before it. With a
    // body of 200 bytes and a last text of 10, the text is at 196 to 205 and its length at 6 + 200
    // - 1 - 10 = 195.
    pastTheBody[6 + length - 1 - AcmeTexts().back().size()] = 200;  // the last text's length
    // The CRC-32 is worked out again over the changed body; otherwise the checksum would reject
    // the record and the overlong text would never be what is tested.
    std::uint32_t crc = ReferenceCrc32(
        std::string(pastTheBody.begin() + 6, pastTheBody.begin() + 6 + static_cast<long>(length)));
    for (int i = 0; i < 4; ++i) pastTheBody[2 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    std::vector<std::uint8_t> beyondTheRoom = sound;
    // Six header bytes leave ProductRecordRoom - 6 for the body, so this length is one too many.
    beyondTheRoom[0] = static_cast<std::uint8_t>(ProductRecordRoom - 5);
    beyondTheRoom[1] = static_cast<std::uint8_t>((ProductRecordRoom - 5) >> 8);

    // The lengths in the texts are one above what is allowed, such as a title of 36 or a panel
    // title of 61. The text with a NUL needs its explicit length of 3, since a plain literal would
    // end at "a".
    const std::vector<Case> cases = {
        {"a body byte changed", changed(6 + 3, 'x'), ProductRecordRoom},
        {"the CRC-32 changed", changed(2, static_cast<std::uint8_t>(sound[2] ^ 1)),
         ProductRecordRoom},
        {"a length beyond the room", beyondTheRoom, ProductRecordRoom},
        {"the room cut inside the body", sound, 6 + length - 1},
        {"the room cut inside the header", sound, 5},
        {"a text runs past the body", pastTheBody, ProductRecordRoom},
        {"a text too few", ProductRoomOf(fewer), ProductRecordRoom},
        {"a text too many", ProductRoomOf(more), ProductRecordRoom},
        {"an empty name", texts(0, ""), ProductRecordRoom},
        {"a title of 36", texts(2, std::string(36, 'T')), ProductRecordRoom},
        {"a notice past column 78", texts(3, std::string(40, 'M')), ProductRecordRoom},
        {"a drive that is no letter", texts(4, "1"), ProductRecordRoom},
        {"a drive of two letters", texts(4, "CD"), ProductRecordRoom},
        {"a directory with its drive", texts(5, "C:\\ACME"), ProductRecordRoom},
        {"a directory from the root", texts(5, "\\ACME"), ProductRecordRoom},
        {"a directory of 50", texts(5, std::string(50, 'D')), ProductRecordRoom},
        {"an introductory line of 71", texts(6, std::string(71, 'I')), ProductRecordRoom},
        {"a panel title of 61", texts(15, std::string(61, 'P')), ProductRecordRoom},
        {"a closing note with a NUL", texts(16, std::string("a\0b", 3)), ProductRecordRoom},
    };
    for (const Case& c : cases) {
        ProductData read{};
        read.Name = "untouched";
        EXPECT_EQ(ParseProductRecord(c.room.data(), c.size, read), ProductRecordState::Damaged)
            << c.what;
        EXPECT_EQ(read.Name, "untouched") << c.what;
    }
}

// Refusal is an empty result. Both products differ from Acme in one field, and the second shows
// that a drive letter must be a capital.
TEST(ProductRecord, TheWriterRefusesAProductThatIsNotSound) {
    ProductData p = Acme();
    p.Title = std::string(36, 'T');
    EXPECT_TRUE(EncodeProductRecord(p).empty());
    p = Acme();
    p.DefaultDrive = 'd';
    EXPECT_TRUE(EncodeProductRecord(p).empty());
}

// ---- The installer's product ------------------------------------------------------------------

FRESH_TEST(InstallerProduct, WithoutARecordTheInstallerIsTavo) {
    // The test program's own record room is empty, as a stub's is before sfxpack brands it.
    ExpectSameProduct(CurrentProduct(), TavoProduct());
    EXPECT_EQ(ProductName(), "TAVO");
    EXPECT_EQ(ProductVersion(), "2.00");
    EXPECT_EQ(TavoProduct().Title, "TAVO v2.00  Installation Utility ");
}

FRESH_TEST(InstallerProduct, ADamagedRecordFallsBackToTavoWithoutAWord) {
    std::vector<std::uint8_t> room = ProductRoomOf(AcmeTexts());
    // Byte 10 is the "e" of "Acme": the header takes 0 to 5, the name's length 6, and the name
    // starts at 7. Flipping 0x20 makes it "E", still a valid name, so the CRC-32 has to catch it.
    room[10] ^= 0x20;
    ChooseProduct(room.data(), room.size());
    ExpectSameProduct(CurrentProduct(), TavoProduct());
    StartToolkit();
    DrawMainScreen();
    // Columns 5 to 37 are 33 cells, the length of the title with its final space.
    EXPECT_EQ(TextPicture(5, 2, 37, 2), "TAVO v2.00  Installation Utility ");
}

FRESH_TEST(InstallerProduct, TheNameAndVersionComeInUtf8) {
    ProductData p = Acme();
    p.Name = "Caf\x82";
    std::vector<std::uint8_t> room = EncodeProductRecord(p);
    ChooseProduct(room.data(), room.size());
    // The record holds the é as the single byte 0x82; the name comes back with its two-byte UTF-8
    // form.
    EXPECT_EQ(ProductName(), "Café");
    EXPECT_EQ(ProductVersion(), "1.5");
}

FRESH_TEST(InstallerProduct, ABrandedInstallerDrawsItsTextsInTheirPlacesAndColours) {
    std::vector<std::uint8_t> room = EncodeProductRecord(Acme());
    ChooseProduct(room.data(), room.size());
    StartToolkit();
    // With blinking off, the top bit of an attribute selects a bright background, which the 0x80
    // values below rely on.
    BiosSetBlink(false);
    DrawMainScreen();
    EXPECT_EQ(LoadInstallConfig(), 1);
    EXPECT_EQ(TextPicture(3, 2, 78, 12),
              "  Acme Writer 1.5 Setup              (c) 2027 Acme Software                 \n"
              "                                                                            \n"
              "                       Acme Writer edits plain text.                        \n"
              "                               Its café menu                                \n"
              "                             needs no set-up ☺                              \n"
              "                                                                            \n"
              "                    Keep the directory's name at hand:                      \n"
              "                       the editor asks for it once.                         \n"
              "                                                                            \n"
              "                                                                            \n"
              "                                                                            ");
    // Each attribute becomes one letter, so the colours can be compared as a picture beside the
    // text. Lines are centred from column 40 - length / 2: the one of 34 characters starts in
    // column 23, with 20 cells before it and 22 after.
    const std::map<std::uint8_t, char> legend = {{0x70, 't'}, {0x78, 'n'}, {0x87, '-'},
                                                 {0x80, '.'}, {0x8E, 'Y'}, {0x8F, 'W'}};
    EXPECT_EQ(AttrPicture(3, 2, 78, 12, legend),
              "tttttttttttttttttttttttttttttttttttttnnnnnnnnnnnnnnnnnnnnnnttttttttttttttttt\n"
              "----------------------------------------------------------------------------\n"
              ".......................YYYYYYYYYYYYYYYYYYYYYYYYYYYYY........................\n"
              "...............................YYYYYYYYYYYYY................................\n"
              ".............................YYYYYYYYYYYYYYYYY..............................\n"
              "............................................................................\n"
              "....................WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW......................\n"
              ".......................WWWWWWWWWWWWWWWWWWWWWWWWWWWW.........................\n"
              "............................................................................\n"
              "............................................................................\n"
              "............................................................................");
    // The configuration offers the product's destination.
    EXPECT_EQ(Config.DefaultDrive, 'D');
    EXPECT_EQ(Config.DefaultDir, "ACME\\WRITER");
}

// C: and D: get separate host directories, so the run shows that the files' destination follows
// the product's drive and not C:.
FRESH_TEST(InstallerProduct, ABrandedRunOffersItsDestinationAndShowsItsNotes) {
    TempDir c;
    TempDir d;
    SetDriveVariables({{"C", c.path}, {"D", d.path}});
    std::vector<std::uint8_t> room = EncodeProductRecord(Acme());
    ChooseProduct(room.data(), room.size());
    StartToolkit();
    // Drive D: and ACME\WRITER as offered, create it, correct, proceed; then the test program's
    // missing archive stops the pass.
    for (int i = 0; i < 6; ++i) HeadlessPushKey(13);
    EXPECT_EQ(RunAsProgram(MainSequence), 0);
    EXPECT_EQ(Request.DestDir, "D:\\ACME\\WRITER\\");
    // Both levels were missing from the empty directory, so the run itself must have made them.
    EXPECT_TRUE(HostIsDir(d / "ACME/WRITER"));
    const auto& screens = HeadlessScreensAtKeys();
    // One screen is kept for each key read. This must hold before the indexes 0, 1 and 5 are used.
    ASSERT_EQ(screens.size(), 6u);
    EXPECT_EQ(screens[0][14].substr(26, 3), "D:\\");
    EXPECT_EQ(screens[1][15].substr(26, 11), "ACME\\WRITER");
    // The installation panel: its title, a blank row, then the closing notes.
    const auto& last = screens[5];
    // Takes a row counted from 1 and returns the cells where a centred text would stand. "Thank
    // you." has 10 characters, so it is looked for at offset 34, column 35.
    auto centredOn = [&](int row, const std::string& text) {
        return last[static_cast<std::size_t>(row - 1)].substr(39 - text.size() / 2, text.size());
    };
    EXPECT_EQ(centredOn(4, "Acme Writer 1.5"), "Acme Writer 1.5");
    EXPECT_EQ(last[4].substr(2, 76), std::string(76, ' '));
    EXPECT_EQ(centredOn(6, "Start WRITER.EXE in the new directory."),
              "Start WRITER.EXE in the new directory.");
    EXPECT_EQ(centredOn(8, "Thank you."), "Thank you.");
    // Row 7 belongs to the empty second closing note, which keeps its row, so the third one stands
    // in row 8.
    EXPECT_EQ(last[6].substr(2, 76), std::string(76, ' '));
}
