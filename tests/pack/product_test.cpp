// Product files and branded installers: every kind of bad product file with its line and its
// limit, the format's fine points, the writer read back, and sfxpack build --product, sfxpack
// product and sfxpack list on the real stub, whose plain installers stay TAVO's to the byte.
#include "installer/product.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "installer/config.h"
#include "installer/sequence.h"
#include "pack/hostfile.h"
#include "pack/productfile.h"
#include "payload/installerrecord.h"
#include "payload/productrecord.h"
#include "platform/headless.h"
#include "tests/drive_fixture.h"
#include "tests/pack/packdata.h"
#include "tests/screen_picture.h"
#include "tests/support/fresh.h"
#include "tests/support/hostfile.h"

namespace {

const std::string Sfxpack = TAVO_SFXPACK;
const std::string Stub = std::string(TAVO_BUILD_DIR) + "/tavo-stub";
const std::string TavoSetup = std::string(TAVO_BUILD_DIR) + "/tavo-setup";
const std::string TavoProductFile = TAVO_PRODUCT_FILE;
const std::string AcmeProduct = TestDataDir() + "/acme.product";  // the tests' branded product

CommandResult Pack(const std::string& arguments) {
    // TZ=UTC holds for this one command, so whatever file times sfxpack turns into local time come
    // out alike on machines in different time zones. RunCommand gets a single shell line, so
    // callers quote each path themselves.
    return RunCommand("TZ=UTC " + ShellQuote(Sfxpack) + " " + arguments);
}

// sfxpack build of an installer on `stub` with the product file `product`; `rest` is the
// remaining arguments, already quoted.
CommandResult BuildBranded(const std::string& setup, const std::string& stub,
                           const std::string& product, const std::string& rest) {
    // Nothing is put between the quoted product path and `rest`, so `rest` has to begin with a
    // blank, as " --no-seal" and the result of Joined both do. Without it the shell would glue the
    // first argument to the product's path.
    return Pack("build -o " + ShellQuote(setup) + " --stub " + ShellQuote(stub) + " --product " +
                ShellQuote(product) + rest);
}

// The error a product file's text gives, "" when it gives none.
std::string ProductFileError(const std::string& text) {
    // Only PackError is caught, so another exception type fails the test by itself. The exit code
    // is checked with EXPECT, which lets the message still reach the caller to be compared there.
    try {
        ParseProductFile(text, "acme.product");
    } catch (const PackError& error) {
        EXPECT_EQ(error.exitCode, ExitInput) << error.message;
        return error.message;
    }
    // Text that parses gives "", which can't match a case of the table below, since each expected
    // error starts with "acme.product:".
    return "";
}

// Where the record's room lies in a file, or npos.
std::size_t RoomAt(const std::string& bytes) {
    // The marker's size is passed explicitly, so the search does not depend on a terminating zero.
    std::size_t at = bytes.find(std::string(ProductRecordMarker, ProductRecordMarkerSize));
    // npos is handed on as it is: adding the marker's size would wrap round to a small offset that
    // looks like a real one.
    return at == std::string::npos ? at : at + ProductRecordMarkerSize;
}

// A small product to pack: two text files.
std::vector<std::string> ProductFiles(const TempDir& dir) {
    // The files lie in the caller's directory, which must outlive the commands that pack them.
    // Tests call this once and reuse the words, so that two builds in one test pack the same
    // files, unchanged between them.
    WriteHostFile(dir / "README.TXT", "Acme Writer 1.5\n");
    WriteHostFile(dir / "WRITER.CFG", "colour=blue\n");
    return {ShellQuote(dir / "README.TXT"), ShellQuote(dir / "WRITER.CFG")};
}

// Each word gets a blank in front, the first one too, so the result can be put straight after a
// command or after another option. No words give an empty string.
std::string Joined(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& word : words) line += " " + word;
    return line;
}

}  // namespace

// ---- The product file -------------------------------------------------------------------------

TEST(ProductFile, EveryBadLineGivesItsErrorWithTheFileTheLineAndTheLimit) {
    struct Case {
        std::string text;
        // An error that belongs to no single line starts with a blank here instead of a number,
        // giving "acme.product: no name given; ...".
        std::string error;  // after "acme.product:"
    };
    const std::string i = "intro = line\n";
    const std::string n = "notes = line\n";
    const std::vector<Case> cases = {
        {"name = Acme\nversion 1.5\n", "2: not a setting; write KEY = VALUE"},
        {"= Acme\n", "1: a setting without a key; write KEY = VALUE"},
        {"name = Acme\ncolour = red\n", "2: unknown key \"colour\""},
        {"Name = Acme\n", "1: unknown key \"Name\""},
        {"name = A\n# a comment\nname = B\n", "3: name is given twice (first on line 1)"},
        {"name =\n", "1: name is empty; a product needs a name"},
        {"name = " + std::string(36, 'n') + "\n", "1: name is 36 characters long; a name holds 35"},
        {"version = " + std::string(36, 'v') + "\n",
         "1: version is 36 characters long; a version holds 35"},
        {"title = " + std::string(36, 't') + "\n",
         "1: title is 36 characters long; the title bar holds 35 before the maker's notice "
         "(columns 5 to 39)"},
        {"notice = " + std::string(40, 'c') + "\n",
         "1: notice is 40 characters long; the maker's notice must end by column 78 (39 "
         "characters from column 40)"},
        {"drive = CD\n", "1: drive is 2 characters long; a drive is one letter"},
        {"drive = 3\n", "1: drive is not a drive letter (A to Z)"},
        {"drive =\n", "1: drive is not a drive letter (A to Z)"},
        {"directory = C:\\ACME\n", "1: directory names a drive; the drive is given on its own"},
        {"directory = \\ACME\n",
         "1: directory starts with a backslash; it is a directory below the drive's root"},
        {"directory = " + std::string(50, 'd') + "\n",
         "1: directory is 50 characters long; the directory field holds 49"},
        {"intro = " + std::string(71, 'i') + "\n",
         "1: intro is 71 characters long; a panel line holds 70"},
        {i + i + i + i + i + i + i + i + i + i,
         "10: intro: the panel has 9 lines; this is one more"},
        {"notes-title = " + std::string(61, 'p') + "\n",
         "1: notes-title is 61 characters long; the installation panel's title holds 60"},
        {"notes = " + std::string(71, 'l') + "\n",
         "1: notes is 71 characters long; a panel line holds 70"},
        {n + n + n + n + n + n, "6: notes: the panel has 5 lines; this is one more"},
        {"notice = 10 \xE2\x82\xAC\n",
         "1: notice holds \"\xE2\x82\xAC\", which code page 437 does not have"},
        {"notice = a\tb\n", "1: notice holds the control character U+0009"},
        {"notice = caf\xE9\n", "1: notice is not valid UTF-8"},
        {"title = \"Acme \n",
         "1: title: a value that starts with a double quote must end with one"},
        {"# Windows line ends count alike\r\n\r\nname = Acme\r\ncolour = red\r\n",
         "4: unknown key \"colour\""},
        // Every default is made from the name, so a file must give one.
        {"", " no name given; a product file names its product"},
        {"# a comment alone\nversion = 1.5\nnotice = (c) Acme\n",
         " no name given; a product file names its product"},
        {"name = Acme Writer Deluxe\n\nversion = 10.5\n",
         "3: the title made of the name and the version, \"Acme Writer Deluxe 10.5  Installation "
         "Utility \", is 46 characters long; the title bar holds 35 before the maker's notice "
         "(columns 5 to 39); give a title"},
    };
    // The name put in front is the one ProductFileError passes to the parser. The product text is
    // printed on failure, because the loop alone would not tell which case went wrong.
    for (const Case& c : cases) {
        EXPECT_EQ(ProductFileError(c.text), "acme.product:" + c.error) << c.text;
    }
}

TEST(ProductFile, ANameAndAVersionAloneMakeEveryOtherTextAndSaySo) {
    std::vector<std::string> defaulted;
    ProductData p = ParseProductFile("name = Acme\nversion = 1.5\n", "acme.product", &defaulted);
    // The writer puts out every line of both panels, blank ones included: nine for intro and five
    // for notes. The title is quoted because it ends in a blank, which reading would otherwise
    // trim away.
    EXPECT_EQ(ProductFileText(p),
              "# The product of an installer, for sfxpack build --product FILE.\n"
              "name = Acme\n"
              "version = 1.5\n"
              "title = \"Acme 1.5  Installation Utility \"\n"
              "notice =\n"
              "drive = C\n"
              "directory = ACME\n"
              "intro =\n"
              "intro = This program installs\n"
              "intro = Acme 1.5\n"
              "intro =\n"
              "intro = Choose the drive and the directory to install it to;\n"
              "intro = a directory that does not exist is made on request.\n"
              "intro =\nintro =\nintro =\n"
              "notes-title = Acme 1.5\n"
              "notes = The files are being installed into the directory chosen above.\n"
              "notes =\n"
              "notes = Thank you for installing Acme.\n"
              "notes =\nnotes =\n");
    // One message for each key left out, in the order the writer puts the keys, each starting with
    // the file name given to the parser. Short values are quoted in full, while the two panels are
    // only described.
    EXPECT_EQ(defaulted,
              (std::vector<std::string>{
                  "acme.product: title not given, defaulted to \"Acme 1.5  Installation Utility \"",
                  "acme.product: notice not given, defaulted to empty",
                  "acme.product: drive not given, defaulted to \"C\"",
                  "acme.product: directory not given, defaulted to \"ACME\"",
                  "acme.product: intro not given, defaulted to a panel that names Acme 1.5",
                  "acme.product: notes-title not given, defaulted to \"Acme 1.5\"",
                  "acme.product: notes not given, defaulted to a panel that names Acme 1.5",
              }));
    // Without a version the title has one blank less.
    EXPECT_EQ(ParseProductFile("name = Acme\nversion =\n", "f").Title,
              "Acme  Installation Utility ");
    // A file that gives every key defaults none.
    defaulted.clear();
    // The list is emptied first, so that what it holds afterwards can come from this call alone.
    // The text read back has "notice =" with nothing after it, and that counts as given: an empty
    // value is a choice, not a gap to fill.
    ParseProductFile(ProductFileText(p), "f", &defaulted);
    EXPECT_TRUE(defaulted.empty());
}

TEST(ProductFile, TheDirectoryOfferedIsMadeOfTheNamesLettersAndDigits) {
    // The letters and digits are raised to capitals and the result is cut at eight: "Acme Writer"
    // becomes ACMEWRITER and then ACMEWRIT, while "q-tools 2" loses its hyphen and blank and fits
    // as QTOOLS2.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Acme Writer", "ACMEWRIT"},  // blanks dropped, eight characters kept
        {"q-tools 2", "QTOOLS2"},
        {"caf\xC3\xA9", "CAF"},       // é is not a DOS name's letter
        {"\xE2\x98\xBA", "PRODUCT"},  // nothing left: a neutral word
    };
    for (const auto& [name, dir] : cases) {
        EXPECT_EQ(ParseProductFile("name = " + name + "\n", "f").DefaultDir, dir) << name;
    }
}

TEST(ProductFile, QuotesBlanksCommentsAndPanelsReadAsWritten) {
    // The line ends are mixed on purpose, CR LF first and then LF alone. Blanks around a key and
    // its value are dropped, but kept inside quotes. Only the first = of a line parts key from
    // value, and # opens a comment only at the start of a line, so the title keeps both
    // characters.
    ProductData p = ParseProductFile(
        "\xEF\xBB\xBF# a byte order mark and a comment first\r\n"
        "  name\t=   Acme   \r\n"
        "title = \"  Acme # 1 = best  \"\n"
        "notice = \"\"\n"
        "drive = d\n"
        "directory =\n"
        "   # an indented comment\n"
        "intro = caf\xC3\xA9 \xE2\x98\xBA\n"
        "intro = \"\"quoted\"\"\n"
        "notes = \"\"\"\n",
        "f");
    EXPECT_EQ(p.Name, "Acme");
    EXPECT_EQ(p.Title, "  Acme # 1 = best  ");
    EXPECT_EQ(p.Notice, "");
    // A small drive letter is accepted and stored as a capital.
    EXPECT_EQ(p.DefaultDrive, 'D');
    EXPECT_EQ(p.DefaultDir, "");  // the root
    // A panel given once is the panel: its lines not given are blank.
    EXPECT_EQ(p.IntroLines[0], "caf\x82 \x01");
    // Just the outer pair of quotes is taken off, so a doubled pair leaves one pair in the text.
    // In the same way three quotes leave a single one for the notes line below.
    EXPECT_EQ(p.IntroLines[1], "\"quoted\"");
    for (int k = 2; k < IntroLineCount; ++k) EXPECT_EQ(p.IntroLines[k], "") << k;
    EXPECT_EQ(p.PanelLines[0], "\"");  // a quote, quoted
    EXPECT_EQ(p.PanelLines[1], "");
    EXPECT_EQ(p.PanelTitle, "Acme");  // not given: the name, there being no version
}

TEST(ProductFile, TheWriterIsReadBackToTheSameProduct) {
    // A copy of TAVO's data, changed so that each value tests the writer: quotes at the start of a
    // name, blanks at both ends, code page 437 characters that need UTF-8 in the file, control
    // codes that have a picture there, and text in the last line of each panel (index 8 of nine,
    // index 4 of five).
    ProductData p = TavoProduct();
    p.Name = "\"Q\" Tools";
    p.Version = " 2 ";
    p.Title = "\xC9\xCD\xBB Q \xB0\xB1\xB2 \x7F";
    p.Notice = "";
    p.DefaultDrive = 'Q';
    p.DefaultDir = "Q\\TOOLS";
    p.IntroLines[8] = "last \x01\x02\x0F";
    p.PanelLines[4] = "\"";
    std::string text = ProductFileText(p);
    ProductData back = ParseProductFile(text, "written");
    EXPECT_EQ(ProductFileText(back), text);
    // Equal texts alone would not do: something the writer drops would be missing from both.
    // Comparing the encoded records shows that the data itself came back whole.
    EXPECT_EQ(EncodeProductRecord(back), EncodeProductRecord(p)) << text;
    // TAVO's own product file is what the installer holds as TAVO's data.
    EXPECT_EQ(ProductFileText(ReadProductFile(TavoProductFile)), ProductFileText(TavoProduct()));
}

TEST(ProductFile, AFileThatCannotBeReadIsAnError) {
    TempDir dir;
    try {
        ReadProductFile(dir / "missing.product");
        // Reached only when the call returns normally. Without this line a read that wrongly
        // succeeds would pass the test in silence.
        ADD_FAILURE() << "no error";
    } catch (const PackError& error) {
        // Only the start is compared, which leaves the message free to go on with a reason.
        EXPECT_TRUE(error.message.starts_with("cannot read " + (dir / "missing.product")))
            << error.message;
    }
    // 70,000 bytes is more than 64 KiB (65,536). The content is one long comment line, so it is
    // the size that must bring the expected message.
    WriteHostFile(dir / "huge.product", std::string(70000, '#'));
    try {
        ReadProductFile(dir / "huge.product");
        ADD_FAILURE() << "no error";
    } catch (const PackError& error) {
        EXPECT_EQ(error.message,
                  (dir / "huge.product") + " is larger than a product file can be (64 KiB)");
    }
}

// ---- Branded installers -----------------------------------------------------------------------

TEST(Branding, BuildWritesTheRecordIntoTheStubsCopyAndProductReadsItBack) {
    TempDir dir;
    std::string files = Joined(ProductFiles(dir));
    std::string setup = dir / "acme-setup";
    CommandResult built = BuildBranded(setup, Stub, AcmeProduct, " --no-seal" + files);
    ASSERT_EQ(built.exitCode, 0) << built.errors;

    // The stub's copy differs from the stub in the two records' rooms alone: the product's, and
    // the installer record's, which a product's installer fills with its manifest field.
    std::string stub = ReadHostFile(Stub);
    std::string bytes = ReadHostFile(setup);
    std::size_t room = RoomAt(stub);
    // The offset is used for cutting and replacing below, so the test has to stop here if the stub
    // has no room. The size check after it makes sure that the archive really follows the stub's
    // copy.
    ASSERT_NE(room, std::string::npos);
    ASSERT_GT(bytes.size(), stub.size());
    const std::size_t marker =
        stub.find(std::string(InstallerRecordMarker, InstallerRecordMarkerSize));
    ASSERT_NE(marker, std::string::npos);
    // Works on its own copy of the image: cuts off what follows the stub's length, then blanks
    // both rooms. Each replacement is as long as what it replaces, so the second offset stays
    // right after the first. Both offsets come from the stub, so a record written to another place
    // in the installer shows up as a difference.
    auto withoutRooms = [&](std::string image) {
        image.resize(stub.size());
        image.replace(room, ProductRecordRoom, ProductRecordRoom, '\0');
        image.replace(marker + InstallerRecordMarkerSize, InstallerRecordRoom, InstallerRecordRoom,
                      '\0');
        return image;
    };
    EXPECT_EQ(withoutRooms(bytes), withoutRooms(stub));
    // In the bare stub the product's room is all zeros, which means no product was recorded; such
    // a file shows TAVO's data.
    EXPECT_EQ(stub.substr(room, ProductRecordRoom), std::string(ProductRecordRoom, '\0'));
    ProductData recorded{};
    // The record is parsed straight from the installer's bytes, apart from sfxpack's own reading
    // of it further down. The state has to be Sound before the fields are worth looking at.
    ASSERT_EQ(ParseProductRecord(reinterpret_cast<const std::uint8_t*>(bytes.data() + room),
                                 ProductRecordRoom, recorded),
              ProductRecordState::Sound);
    EXPECT_EQ(recorded.Name, "Acme Writer");
    // The record holds code page 437, where é is the byte 82 hex. The same line is expected in
    // UTF-8 when sfxpack product prints it below.
    EXPECT_EQ(recorded.IntroLines[2], "Its caf\x82 menu needs no set-up.");

    // The installer names its product on its command line.
    CommandResult version = RunCommand(ShellQuote(setup) + " --version");
    EXPECT_EQ(version.exitCode, 0) << version.errors;
    // The product is named on the first line only; the second still names TAVO, the program that
    // does the installing.
    EXPECT_EQ(version.output, "Acme Writer 1.5\nTAVO v2.00  Installation Utility\n");
    CommandResult help = RunCommand(ShellQuote(setup) + " --help");
    EXPECT_NE(help.output.find("Installs Acme Writer 1.5."), std::string::npos) << help.output;

    CommandResult listed = Pack("list --long " + ShellQuote(setup));
    ASSERT_EQ(listed.exitCode, 0) << listed.errors;
    EXPECT_TRUE(listed.output.starts_with("Product: Acme Writer 1.5\n")) << listed.output;
    EXPECT_EQ(Pack("test " + ShellQuote(setup)).exitCode, 0);

    // sfxpack product prints a product file that builds the same installer again.
    CommandResult printed = Pack("product " + ShellQuote(setup));
    ASSERT_EQ(printed.exitCode, 0) << printed.errors;
    EXPECT_NE(printed.output.find("\nintro = Its café menu needs no set-up.\n"), std::string::npos)
        << printed.output;
    WriteHostFile(dir / "again.product", printed.output);
    std::string again = dir / "again-setup";
    ASSERT_EQ(BuildBranded(again, Stub, dir / "again.product", " --no-seal" + files).exitCode, 0);
    // The whole file is compared, archive included. This works because the stub, the packed files
    // and the options are the same, so a difference could only come from the product file that was
    // printed.
    EXPECT_EQ(ReadHostFile(again), bytes);
    EXPECT_EQ(Pack("product " + ShellQuote(again)).output, printed.output);

    // --archive takes a product as well.
    ASSERT_EQ(Pack("create " + ShellQuote(dir / "acme.qv") + files).exitCode, 0);
    std::string fromArchive = dir / "archive-setup";
    ASSERT_EQ(
        BuildBranded(fromArchive, Stub, AcmeProduct, " --archive " + ShellQuote(dir / "acme.qv"))
            .exitCode,
        0);
    // Only the products are compared here, not the bytes: this installer was built without
    // --no-seal, so its installer record is filled differently.
    EXPECT_EQ(Pack("product " + ShellQuote(fromArchive)).output, printed.output);
}

TEST(Branding, WithoutAProductTheInstallerIsTavosToTheByte) {
    TempDir dir;
    std::string files = Joined(ProductFiles(dir));
    std::string setup = dir / "plain-setup";
    // Unsealed, so that the stub's copy is the stub to the byte (a seal fills its installer
    // record).
    ASSERT_EQ(
        Pack("build --no-seal -o " + ShellQuote(setup) + " --stub " + ShellQuote(Stub) + files)
            .exitCode,
        0);
    std::string stub = ReadHostFile(Stub);
    // The copy comes first and the archive after it, so the stub must be an exact prefix, with
    // both records' rooms left as they were.
    EXPECT_TRUE(ReadHostFile(setup).starts_with(stub));
    // The stub, the installer the build makes and this one all show TAVO, as its file says.
    std::string tavo = ProductFileText(ReadProductFile(TavoProductFile));
    // A file whose room is empty still counts as having a product, TAVO's, and exits with 0. A
    // file without the marker is a different case and is refused, as a later test shows.
    for (const std::string& file : {Stub, TavoSetup, setup}) {
        CommandResult r = Pack("product " + ShellQuote(file));
        EXPECT_EQ(r.exitCode, 0) << file << ": " << r.errors;
        EXPECT_EQ(r.output, tavo) << file;
    }
    EXPECT_TRUE(
        Pack("list --long " + ShellQuote(TavoSetup)).output.starts_with("Product: TAVO 2.00\n"));
}

// TAVO's own texts, each of which a branded installer must never show.
std::vector<std::string> TavoTexts() {
    const ProductData& tavo = TavoProduct();
    std::vector<std::string> texts = {tavo.Title, tavo.Notice, tavo.PanelTitle};
    for (const std::string& line : tavo.IntroLines) texts.push_back(line);
    for (const std::string& line : tavo.PanelLines) texts.push_back(line);
    // Blank panel lines must go: an empty string is found in every screen row, so the search for
    // these texts would fail on all of them.
    std::erase(texts, "");
    return texts;
}

// An installer built from a product file that leaves keys out says which keys took their
// defaults, one line each, and shows none of TAVO's texts anywhere in a whole run: title bar,
// both panels, the destination offered, --help and --version's first line.
TEST(Branding, PartialProductFilesSayWhatTheyDefaultedAndShowNoTavoText) {
    struct Case {
        std::string file;                    // the product file
        std::vector<std::string> defaulted;  // the keys sfxpack build names, in order
        std::string dir;                     // the directory offered
    };
    // Each list names just the keys missing from its file, in the writer's order. The last file
    // gives "intro =" with no text, so intro is not named. The third shows the cut at eight
    // characters, ACMETOOLS to ACMETOOL, and the fourth that a directory given keeps its
    // backslash.
    const std::vector<Case> cases = {
        {"name = Acme\n",
         {"version", "title", "notice", "drive", "directory", "intro", "notes-title", "notes"},
         "ACME"},
        {"name = Acme\nversion = 3.1\nnotice = (c) Acme\n",
         {"title", "drive", "directory", "intro", "notes-title", "notes"},
         "ACME"},
        {"name = Acme Tools\nintro = Acme edits text.\n",
         {"version", "title", "notice", "drive", "directory", "notes-title", "notes"},
         "ACMETOOL"},
        {"name = Acme\ntitle = Acme Setup\ndrive = D\ndirectory = ACME\\APP\nnotes = Done.\n",
         {"version", "notice", "intro", "notes-title"},
         "ACME\\APP"},
        {"name = Acme\nversion = 2.00\nnotes-title = Acme 2\nintro =\n",
         {"title", "notice", "drive", "directory", "notes"},
         "ACME"},
    };
    TempDir dir;
    std::string files = Joined(ProductFiles(dir));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string product = dir / "partial.product";
        const std::string setup = dir / "partial-setup";
        WriteHostFile(product, c.file);
        // The cases share one path, so the last case's installer is removed before each build and
        // can't be taken for the new one. In the first round there is nothing to remove, and the
        // result is not looked at.
        std::remove(setup.c_str());
        CommandResult built = BuildBranded(setup, Stub, product, files);
        ASSERT_EQ(built.exitCode, 0) << built.errors;
        std::string expected;
        for (const std::string& key : c.defaulted) {
            // The messages are expected on the error output although the build succeeds. Line ends
            // are left out here, as they are in the text gathered below.
            expected += "sfxpack: " + product + ": " + key + " not given, defaulted to ";
        }
        std::string said;  // each line up to its description
        for (std::size_t at = 0; at < built.errors.size();) {
            std::size_t end = built.errors.find('\n', at);
            std::string line = built.errors.substr(at, end - at);
            // The 14 is the length of " defaulted to " with both blanks, so the value after it is
            // cut off. If a line lacks these words, npos plus 14 wraps to 13 and only its first 13
            // characters are kept, which makes the comparison below fail.
            said += line.substr(0, line.find(" defaulted to ") + 14);
            // A last line without a line end gives npos; the position then moves to the end of the
            // text, which ends the loop.
            at = end == std::string::npos ? built.errors.size() : end + 1;
        }
        EXPECT_EQ(said, expected) << built.errors;

        CommandResult version = RunCommand(ShellQuote(setup) + " --version");
        // The first TAVO must stand at the start of a line after the first. In "Acme Writer
        // 1.5\nTAVO v2.00" the line end is at 15 and TAVO at 16, so both sides are 16. If TAVO is
        // missing altogether, the sides are npos and 0, and the check fails too.
        EXPECT_EQ(version.output.find("TAVO"), version.output.find("\nTAVO") + 1);
        CommandResult help = RunCommand(ShellQuote(setup) + " --help");
        EXPECT_EQ(help.output.find("TAVO"), std::string::npos) << help.output;

        const std::string bytes = ReadHostFile(setup);
        // The room is cut out of the installer just built, so the run below shows the very record
        // sfxpack wrote, although the test program and not the installer runs the sequence.
        const std::string room = bytes.substr(RoomAt(bytes), ProductRecordRoom);
        RunFresh([&] {
            TempDir c1;
            TempDir d1;
            // Both drives are backed by temporary directories, as one of the cases offers D
            // instead of C.
            SetDriveVariables({{"C", c1.path}, {"D", d1.path}});
            ChooseProduct(reinterpret_cast<const std::uint8_t*>(room.data()), room.size());
            StartToolkit();
            // The drive and directory offered, create it, correct, proceed; then the test
            // program's own file, which holds no archive, stops the pass.
            for (int i = 0; i < 6; ++i) HeadlessPushKey(13);
            EXPECT_EQ(RunAsProgram(MainSequence), 0);
            EXPECT_EQ(Config.DefaultDir, c.dir);
            const auto& screens = HeadlessScreensAtKeys();
            // One screen is kept for each key read, so six keys must give six screens. Fewer would
            // mean that the run stopped early and some panels were never checked.
            ASSERT_EQ(screens.size(), 6u);
            for (std::size_t k = 0; k < screens.size(); ++k) {
                // These rows may not hold the word TAVO at all. The loop after this one covers
                // every row of the screen, but looks only for TAVO's complete texts.
                for (std::size_t row = 0; row < 17; ++row) {
                    EXPECT_EQ(screens[k][row].find("TAVO"), std::string::npos)
                        << "screen " << k << ": " << screens[k][row];
                }
                for (const std::string& row : screens[k]) {
                    for (const std::string& text : TavoTexts()) {
                        // The screen rows are UTF-8 while the product's texts are code page 437,
                        // so the text is converted first. Otherwise a line with box-drawing
                        // characters could never match, and the check would pass without testing
                        // anything.
                        EXPECT_EQ(row.find(Cp437ToUtf8(text)), std::string::npos) << row;
                    }
                }
            }
        });
    }
}

TEST(Branding, ADamagedRecordAndFilesWithoutOneAreReported) {
    TempDir dir;
    std::string files = Joined(ProductFiles(dir));
    std::string setup = dir / "acme-setup";
    ASSERT_EQ(BuildBranded(setup, Stub, AcmeProduct, files).exitCode, 0);
    std::string bytes = ReadHostFile(setup);
    // Turning over a single bit inside the record is enough for it to be reported as damaged; the
    // marker before the room stays whole, so the record is still found.
    bytes[RoomAt(bytes) + 8] ^= 1;
    WriteHostFile(dir / "damaged-setup", bytes);
    CommandResult damaged = Pack("product " + ShellQuote(dir / "damaged-setup"));
    // Exit code 1 tells a damaged record from a file that has none, which gives 2. Nothing is
    // printed on the normal output, so a redirected result can't be mistaken for a product file.
    EXPECT_EQ(damaged.exitCode, 1);
    EXPECT_EQ(damaged.output, "");
    EXPECT_EQ(damaged.errors, "sfxpack: " + (dir / "damaged-setup") +
                                  ": its product record is damaged; the installer shows TAVO "
                                  "2.00's own data\n");
    CommandResult listed = Pack("list --long " + ShellQuote(dir / "damaged-setup"));
    // Listing still succeeds, since the archive can be read without the record; the damage is only
    // noted beside the name.
    EXPECT_EQ(listed.exitCode, 0);
    EXPECT_TRUE(listed.output.starts_with("Product: TAVO 2.00 (its product record is damaged)\n"))
        << listed.output;

    WriteHostFile(dir / "plain", "no record in here");
    CommandResult plain = Pack("product " + ShellQuote(dir / "plain"));
    EXPECT_EQ(plain.exitCode, 2);
    EXPECT_EQ(plain.errors, "sfxpack: " + (dir / "plain") +
                                " holds no product record: it is not an installer or stub of "
                                "this sfxpack\n");
}

TEST(Branding, BuildRefusesABadProductFileAndAStubWithoutItsRecord) {
    TempDir dir;
    std::string files = Joined(ProductFiles(dir));
    WriteHostFile(dir / "bad.product", "name = Acme\ntitle = " + std::string(40, 't') + "\n");
    std::string setup = dir / "setup";
    CommandResult bad = BuildBranded(setup, Stub, dir / "bad.product", files);
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_EQ(bad.errors, "sfxpack: " + (dir / "bad.product") +
                              ":2: title is 40 characters long; the title bar holds 35 before "
                              "the maker's notice (columns 5 to 39)\n");
    // The refusal must leave no output behind, not even a partly written installer; the other
    // refusals below are held to the same rule.
    EXPECT_FALSE(HostExists(setup));

    // A product file, like every input, is a regular file: a device is never read.
    CommandResult device = BuildBranded(setup, Stub, "/dev/zero", files);
    EXPECT_EQ(device.exitCode, 2);
    EXPECT_EQ(device.errors, "sfxpack: /dev/zero is not a regular file\n");
    EXPECT_FALSE(HostExists(setup));

    // A stub of the build's shape but without the product record's room.
    std::string old = std::string(1000, '\x90') + "TAVO-PAYLOAD-OFFSET-v1:" + std::string(5, '\0');
    WriteHostFile(dir / "old-stub", old);
    // The stub is stamped first, so that the build gets as far as the product record and its
    // refusal is about the missing marker.
    ASSERT_EQ(Pack("stamp " + ShellQuote(dir / "old-stub")).exitCode, 0);
    CommandResult noRoom = BuildBranded(setup, dir / "old-stub", AcmeProduct, files);
    EXPECT_EQ(noRoom.exitCode, 2);
    EXPECT_EQ(noRoom.errors, "sfxpack: " + (dir / "old-stub") +
                                 " holds the product record's marker 0 times; a stub that takes "
                                 "--product holds it exactly once\n");
    EXPECT_FALSE(HostExists(setup));
    // A stub whose file ends inside the room would lose its archive's start to the record.
    WriteHostFile(dir / "cut-stub", old +
                                        std::string(ProductRecordMarker, ProductRecordMarkerSize) +
                                        std::string(ProductRecordRoom - 1, '\0'));
    // This stub has the marker once, so it passes the count, but its room is one byte short. A
    // record written at full length would run over the first byte of whatever is appended.
    ASSERT_EQ(Pack("stamp " + ShellQuote(dir / "cut-stub")).exitCode, 0);
    CommandResult cut = BuildBranded(setup, dir / "cut-stub", AcmeProduct, files);
    EXPECT_EQ(cut.exitCode, 2);
    EXPECT_EQ(cut.errors, "sfxpack: " + (dir / "cut-stub") + " ends inside its product record\n");
    EXPECT_FALSE(HostExists(setup));
    // Without --product such a stub serves as before.
    EXPECT_EQ(
        Pack("build -o " + ShellQuote(setup) + " --stub " + ShellQuote(dir / "old-stub") + files)
            .exitCode,
        0);
}
