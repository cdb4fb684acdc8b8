// sfxpack list, test and verify on installers and bare archives, sound and damaged: what each
// says about every member, and the exit code that answers "is it intact?".
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <filesystem>
#include <sstream>

#include "payload/unixmode.h"
#include "tests/pack/packdata.h"
#include "tests/support/fresh.h"

namespace {

const std::string Sfxpack = TAVO_SFXPACK;
// The odd second is deliberate for these checks: a DOS time counts in steps of two seconds, so
// 18:57:57 is recorded as 18:57:56, and that is what list and verify must print.
constexpr std::time_t Modified = 1505242677;  // 2017-09-12 18:57:57 UTC

// DOS stamps carry no time zone, so the clock times the tests expect hold only with the zone fixed
// to UTC. The arguments go to a shell as they are, so callers must quote each path themselves.
CommandResult Pack(const std::string& arguments) {
    return RunCommand("TZ=UTC " + ShellQuote(Sfxpack) + " " + arguments);
}

// Sets the access time along with the modification time. A failed assertion returns from this
// helper only; the test is marked as failed, but its caller goes on.
void SetModified(const std::string& path, std::time_t when) {
    struct timeval times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(utimes(path.c_str(), times), 0);
}

// A product tree packed as a bare archive and as an installer behind a stamped stub: a text
// that shrinks, noise that is stored, a nested text, an empty file.
struct Product {
    // Must stay the first member: the paths below are initialised from it, and members are
    // initialised in the order of their declaration.
    TempDir dir;
    std::string tree = dir / "product";
    std::string archive = dir / "product.qv";
    std::string setup = dir / "SETUP";
    // Where the archive begins inside the installer. Damaged needs it to turn offsets within the
    // archive into offsets within the file.
    std::size_t stubSize = 0;
    // The order matters: times are set before packing because create records them, and build needs
    // both the finished archive and the stamped stub. The checks are EXPECT because gtest's fatal
    // assertions cannot be used in a constructor, so a failed step does not stop the test that
    // made the Product.
    Product() {
        std::filesystem::create_directories(tree + "/docs");
        WriteHostFile(tree + "/readme.txt", ToString(WordText(30'000, 300, 31)));
        WriteHostFile(tree + "/noise.bin", ToString(NoiseBytes(4'000, 32)));
        WriteHostFile(tree + "/docs/guide.txt", ToString(WordText(200'000, 5000, 33)));
        WriteHostFile(tree + "/empty.dat", "");
        for (const char* f : {"/readme.txt", "/noise.bin", "/docs/guide.txt", "/empty.dat"}) {
            SetModified(tree + f, Modified);
        }
        // The members come out sorted by name and without the tree's own directory: 0 is
        // docs/guide.txt, 1 empty.dat, 2 noise.bin, 3 readme.txt. The tests below pick their
        // members by these indexes.
        EXPECT_EQ(
            Pack("create --method shrink-or-store " + ShellQuote(archive) + " " + ShellQuote(tree))
                .exitCode,
            0);
        std::string stub = std::string(2000, '\x90') +
                           "TAVO-PAYLOAD-OFFSET-v1:" + std::string(5, '\0') +
                           std::string(50, '\xC3');
        // 2000 bytes, the 23 characters of the marker, 5 zero bytes and 50 more make 2078. The
        // size is taken before stamping, so its use as the archive's start relies on stamp leaving
        // the length alone.
        stubSize = stub.size();
        WriteHostFile(dir / "stub", stub);
        EXPECT_EQ(Pack("stamp " + ShellQuote(dir / "stub")).exitCode, 0);
        EXPECT_EQ(Pack("build -o " + ShellQuote(setup) + " --stub " + ShellQuote(dir / "stub") +
                       " --archive " + ShellQuote(archive))
                      .exitCode,
                  0);
    }
    // A copy of the archive (or installer) with `change` applied to its bytes.
    std::string Damaged(const std::string& from, const std::string& name,
                        void (*change)(std::string& bytes, const std::vector<ReadBackMember>& m,
                                       std::size_t archiveAt)) {
        // The source file is only read, so damages never add up from one call to the next, even
        // when the same name is written again.
        std::string bytes = ReadHostFile(from);
        // Only the installer's own path gets an offset; a file at another path is taken to be a
        // bare archive that starts at 0.
        std::size_t at = from == setup ? stubSize : 0;
        // The headers are read before the change is made and count from the archive's start, so a
        // change must add archiveAt to each offset. In the installer a header at 50 lies at byte
        // 2078 + 50 = 2128. The change is a plain function pointer, so the lambdas passed here
        // cannot capture anything.
        change(bytes, ReadLocalHeaders(bytes.substr(at)), at);
        WriteHostFile(dir / name, bytes);
        return dir / name;
    }
};

// Blank lines are kept and an empty text gives no lines. A missing newline at the very end goes
// unnoticed, so tests that care about it compare the whole output instead.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Splits at runs of white space, so column widths do not matter. An empty column would vanish and
// shift the later words, which is why callers check the word count first.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// Eight digits and the closing null fill the nine characters exactly; 0x1A2B gives "00001A2B".
std::string Hex(std::uint32_t v) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

}  // namespace

// The long listing: a header, one line a member with every field, a total. Not on a terminal
// it has the header and the total only with --long.
TEST(Inspect, ListShowsEveryMemberOfInstallersAndArchives) {
    Product p;
    // The expected sizes, methods and CRCs come from the archive's local headers, read by the
    // test's own reader and not by sfxpack. They serve for the installer too, since it was built
    // from this same archive.
    std::vector<ReadBackMember> members = ReadLocalHeaders(ReadHostFile(p.archive));
    ASSERT_EQ(members.size(), 4u);
    for (const std::string& file : {p.archive, p.setup}) {
        SCOPED_TRACE(file);
        CommandResult r = Pack("list --long " + ShellQuote(file));
        ASSERT_EQ(r.exitCode, 0) << r.errors;
        std::vector<std::string> lines = Lines(r.output);
        // An installer's second line tells its seal; this stub of the test's own has no
        // installer record to carry one.
        if (file == p.setup) {
            ASSERT_GE(lines.size(), 2u) << r.output;
            EXPECT_EQ(lines[1], "Seal: not sealed");
            // With the seal line gone, the indexes below fit both kinds of file.
            lines.erase(lines.begin() + 1);
        }
        ASSERT_EQ(lines.size(), 7u) << r.output;
        // The first line names the product; this stub of the test's own has no record.
        EXPECT_EQ(lines[0], file == p.setup
                                ? "Product: unknown (the installer holds no product record)"
                                : "Product: none (a bare archive)");
        EXPECT_TRUE(lines[1].starts_with("Method ")) << lines[1];
        std::uint64_t packed = 0;
        std::uint64_t size = 0;
        for (std::size_t i = 0; i < members.size(); ++i) {
            const ReadBackMember& m = members[i];
            std::vector<std::string> w = Words(lines[i + 2]);
            // Method, packed size, size, date, time, CRC, mode and name. This holds because no
            // name in the tree contains a space.
            ASSERT_EQ(w.size(), 8u) << lines[i + 2];
            EXPECT_EQ(w[0], m.method == 1 ? "Shrunk" : "Stored");
            EXPECT_EQ(w[1], std::to_string(m.packedSize));
            EXPECT_EQ(w[2], std::to_string(m.size));
            EXPECT_EQ(w[3], "2017-09-12");
            EXPECT_EQ(w[4], "18:57:56");
            EXPECT_EQ(w[5], Hex(m.crc));
            // Each file's permissions, as `ls -l` shows them.
            std::string host = p.tree + "/" + m.name;
            struct stat st;
            ASSERT_EQ(stat(host.c_str(), &st), 0) << host;
            // The mode is read from the file on disk and not written out here, since the umask of
            // whoever runs the test decides it.
            EXPECT_EQ(w[6], ModeText(static_cast<std::uint16_t>(S_IFREG | (st.st_mode & 0777))));
            packed += m.packedSize;
            size += m.size;
        }
        // Names as they are stored and as an installation writes them, "/" between components,
        // behind the mode the packer recorded.
        EXPECT_EQ(Words(lines[2])[7], "docs/guide.txt");
        EXPECT_EQ(Words(lines[3])[7], "empty.dat");
        EXPECT_EQ(Words(lines[2])[0], "Shrunk");
        EXPECT_EQ(Words(lines[4])[0], "Stored");  // noise
        EXPECT_EQ(Words(lines[6]),
                  (std::vector<std::string>{"Total", std::to_string(packed), std::to_string(size),
                                            "4", "members"}));

        // Into a pipe: the member lines alone.
        CommandResult plain = Pack("list " + ShellQuote(file));
        ASSERT_EQ(plain.exitCode, 0) << plain.errors;
        // The range stops before index 6, the total. Comparing whole lines also shows that --long
        // adds lines around the members but leaves the member lines themselves unchanged.
        EXPECT_EQ(Lines(plain.output),
                  std::vector<std::string>(lines.begin() + 2, lines.begin() + 6));
    }
}

TEST(Inspect, ListNamesAndZipArchives) {
    Product p;
    const std::string names = "docs/guide.txt\nempty.dat\nnoise.bin\nreadme.txt\n";
    CommandResult r = Pack("list --names " + ShellQuote(p.setup));
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    // Even for an installer, --names prints no product or seal line, so the output can be compared
    // whole.
    EXPECT_EQ(r.output, names);
    // sfxpack's own .zip output lists like its QV archive.
    std::string zip = p.dir / "product.zip";
    ASSERT_EQ(
        Pack("create --zip --method shrink-or-store " + ShellQuote(zip) + " " + ShellQuote(p.tree))
            .exitCode,
        0);
    CommandResult z = Pack("list --names " + ShellQuote(zip));
    EXPECT_EQ(z.exitCode, 0) << z.errors;
    EXPECT_EQ(z.output, names);
    CommandResult qv = Pack("list " + ShellQuote(p.archive));
    CommandResult zl = Pack("list " + ShellQuote(zip));
    // Equal text means equal methods, sizes, times, CRCs and modes, so the zip must be made with
    // the same --method as the product's archive.
    EXPECT_EQ(zl.output, qv.output);
    // A damaged listing shows what was read, then the engine's message, and fails.
    std::string cut = p.Damaged(
        p.archive, "cut", [](std::string& b, const std::vector<ReadBackMember>& m, std::size_t at) {
            // Breaks the header of noise.bin, so only the two members before it can be listed.
            b[at + m[2].headerAt] = 'X';
        });
    CommandResult d = Pack("list --names " + ShellQuote(cut));
    // For list, damage is an error with code 2; test reports the same broken header as a finding,
    // with code 1.
    EXPECT_EQ(d.exitCode, 2);
    EXPECT_EQ(d.output, "docs/guide.txt\nempty.dat\n");
    EXPECT_EQ(d.errors, "sfxpack: " + cut + ": damaged: missing or invalid local file header\n");
}

TEST(Inspect, TestPassesASoundInstallerAndArchive) {
    Product p;
    for (const std::string& file : {p.archive, p.setup}) {
        SCOPED_TRACE(file);
        CommandResult r = Pack("test " + ShellQuote(file));
        EXPECT_EQ(r.exitCode, 0) << r.output << r.errors;
        // An installer's seal is told after the count (this test stub carries none).
        EXPECT_EQ(r.output,
                  "OK      docs/guide.txt\nOK      empty.dat\nOK      noise.bin\n"
                  "OK      readme.txt\n4 members tested, 0 faults\n" +
                      std::string(file == p.setup ? "Seal: not sealed\n" : ""));
    }
}

// Standard output keeps one verdict a member and the count; each fault is one line in plain
// words on standard error, naming the member (or the file, for a fault of the archive).
TEST(Inspect, TestNamesEachDamagedMemberAndGoesOn) {
    Product p;
    struct Case {
        const char* what;
        void (*change)(std::string&, const std::vector<ReadBackMember>&, std::size_t);
        // These are pieces of text to be found, not whole lines. Where one ends in a newline,
        // nothing may follow the name on that line, so the reason for a failure cannot slip into
        // standard output.
        std::vector<std::string> lines;   // the lines that must appear on stdout, in order
        std::vector<std::string> errors;  // the lines that must appear on stderr, in order
    };
    const Case cases[] = {
        {"a stored byte changed",
         [](std::string& b, const std::vector<ReadBackMember>& m, std::size_t at) {
             // Stored data passes through no decoder, so a flipped bit among the 4000 bytes can
             // show only in the CRC.
             b[at + m[2].dataAt + 100] ^= 1;
         },
         {"OK      docs/guide.txt", "FAILED  noise.bin\n", "OK      readme.txt",
          "4 members tested, 1 fault"},
         {"sfxpack: noise.bin: damaged: CRC "}},
        {"a stored CRC changed",
         [](std::string& b, const std::vector<ReadBackMember>& m, std::size_t at) {
             // Here the data stays sound and only the CRC recorded in the local header, 14 bytes
             // into it, no longer agrees.
             b[at + m[3].headerAt + 14] ^= 1;
         },
         {"OK      noise.bin", "FAILED  readme.txt\n", "4 members tested, 1 fault"},
         {"sfxpack: readme.txt: damaged: CRC "}},
        {"shrunk codes garbled: the decoder stops, the next member is still tested",
         [](std::string& b, const std::vector<ReadBackMember>& m, std::size_t at) {
             // The 40 bytes must lie within the packed text of docs/guide.txt, which therefore has
             // to be longer than 20,040 bytes; otherwise the damage would spread to the next
             // members.
             for (std::size_t i = 20000; i < 20040; ++i) b[at + m[0].dataAt + i] = '\xFF';
         },
         {"FAILED  docs/guide.txt\n", "OK      empty.dat", "OK      noise.bin",
          "OK      readme.txt", "4 members tested, 1 fault"},
         {"sfxpack: docs/guide.txt: damaged: invalid code encountered\n"}},
        {"a local header's signature broken",
         [](std::string& b, const std::vector<ReadBackMember>& m, std::size_t at) {
             // Without this header the rest of the archive cannot be walked: the two members
             // before it are counted, the broken one and readme.txt are not.
             b[at + m[2].headerAt] = 'X';
         },
         {"OK      empty.dat", "2 members tested, 1 fault"},
         {"damaged: missing or invalid local file header\n"}},
        {"cut inside the central directory's first mark",
         [](std::string& b, const std::vector<ReadBackMember>& m, std::size_t at) {
             // Leaves two bytes after the last member's data. All four members are whole and
             // counted, so the one fault belongs to the archive.
             b.resize(at + m[3].dataAt + m[3].packedSize + 2);
         },
         {"OK      readme.txt", "4 members tested, 1 fault"},
         {"damaged: missing or invalid local file header\n"}},
        {"cut inside the last member's data",
         [](std::string& b, const std::vector<ReadBackMember>& m, std::size_t at) {
             // Keeps 100 bytes of readme.txt's data. A member cut short is a fault but is not
             // counted as tested, hence three.
             b.resize(at + m[3].dataAt + 100);
         },
         {"OK      noise.bin\n", "3 members tested, 1 fault"},
         {"damaged: the archive ends inside readme.txt\n"}},
    };
    // Each search starts where the last match ended, and other text may lie between. "OK
    // docs/guide.txt" found at 0 is 22 characters long, so the next search starts at 22. A missing
    // line leaves the position as it was, so the lines after it are still looked for.
    auto expectInOrder = [](const std::string& text, const std::vector<std::string>& lines) {
        std::size_t at = 0;
        for (const std::string& line : lines) {
            std::size_t found = text.find(line, at);
            EXPECT_NE(found, std::string::npos) << "wanted \"" << line << "\" in\n" << text;
            if (found != std::string::npos) at = found + line.size();
        }
    };
    // The second round repeats every damage behind the stub, where the archive no longer starts at
    // byte 0.
    for (const std::string* from : {&p.archive, &p.setup}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " in " + *from);
            std::string damaged = p.Damaged(*from, "damaged", c.change);
            CommandResult r = Pack("test " + ShellQuote(damaged));
            EXPECT_EQ(r.exitCode, 1) << r.output << r.errors;
            expectInOrder(r.output, c.lines);
            expectInOrder(r.errors, c.errors);
            EXPECT_EQ(r.output.find("sfxpack:"), std::string::npos) << r.output;
        }
    }
}

TEST(Inspect, VerifyFindsEveryDifferenceOfAnInstallation) {
    Product p;
    std::string installed = p.dir / "installed";
    std::filesystem::copy(p.tree, installed, std::filesystem::copy_options::recursive);
    // verify compares times too, and the copies do not keep those of the originals, so they are
    // set again.
    for (const char* f : {"/readme.txt", "/noise.bin", "/docs/guide.txt", "/empty.dat"}) {
        SetModified(installed + f, Modified);
    }
    for (const std::string& file : {p.archive, p.setup}) {
        CommandResult r = Pack("verify " + ShellQuote(file) + " " + ShellQuote(installed));
        EXPECT_EQ(r.exitCode, 0) << r.output << r.errors;
        EXPECT_EQ(r.output, "");
    }
    // Names are found as the installer finds them, whatever the case of the letters.
    std::filesystem::rename(installed + "/docs", installed + "/DOCS");
    EXPECT_EQ(Pack("verify " + ShellQuote(p.setup) + " " + ShellQuote(installed)).exitCode, 0);

    std::string readme = ReadHostFile(installed + "/readme.txt");
    // Flipping a bit keeps the size, so only the CRC can differ. The write changes the file's
    // time, which is why the time must be set again afterwards.
    readme[10] ^= 1;
    WriteHostFile(installed + "/readme.txt", readme);
    SetModified(installed + "/readme.txt", Modified);
    // Two seconds are one full step of a DOS time: 18:57:59 is taken as 18:57:58, against 18:57:56
    // in the archive.
    SetModified(installed + "/noise.bin", Modified + 2);
    std::filesystem::remove(installed + "/empty.dat");
    WriteHostFile(installed + "/DOCS/guide.txt", "short");
    SetModified(installed + "/DOCS/guide.txt", Modified);
    CommandResult r = Pack("verify " + ShellQuote(p.setup) + " " + ShellQuote(installed));
    EXPECT_EQ(r.exitCode, 1);
    std::vector<std::string> lines = Lines(r.output);
    // Exactly one line for each member: a file with several differences has them joined on its
    // line, and a time left unset above would add to these texts.
    ASSERT_EQ(lines.size(), 4u) << r.output;
    // The member is named as the archive spells it, with "\" between components, although its
    // directory on disk is now DOCS. The CRC values are not fixed here, so only the text before
    // them is compared.
    EXPECT_TRUE(lines[0].starts_with("docs\\guide.txt: size 5, the archive says 200000; CRC-32 "))
        << lines[0];
    EXPECT_EQ(lines[1], "empty.dat: missing");
    EXPECT_EQ(lines[2],
              "noise.bin: date and time 2017-09-12 18:57:58, the archive says 2017-09-12 18:57:56");
    EXPECT_TRUE(lines[3].starts_with("readme.txt: CRC-32 ")) << lines[3];
}

TEST(Inspect, FilesThatAreNoPayloadAreInputErrors) {
    Product p;
    WriteHostFile(p.dir / "plain.txt", "just some text");
    ASSERT_EQ(Pack("create --zip " + ShellQuote(p.dir / "product.zip") + " " + ShellQuote(p.tree))
                  .exitCode,
              0);
    std::string unstamped = ReadHostFile(p.dir / "stub");
    std::string wrong =
        p.Damaged(p.setup, "wrong-offset",
                  [](std::string& b, const std::vector<ReadBackMember>&, std::size_t) {
                      // The search takes in a zero byte after the marker's 23 characters, so index
                      // 24 is the byte just after that zero, inside the five-byte field.
                      std::size_t at = b.find(std::string("TAVO-PAYLOAD-OFFSET-v1:") + '\0');
                      b[at + 24] = 0x10;  // points into the stub
                  });
    struct Case {
        std::string arguments;
        int exitCode;
        std::string phrase;
    };
    // All of these end with 2, the code for input that cannot be used, and not with the 1 that
    // test and verify give for faults they find. The zip that list accepts is refused by test, and
    // the wrong offset is reported as damage because the file still counts as an installer.
    const Case cases[] = {
        {"list " + ShellQuote(p.dir / "plain.txt"), 2, "neither an installer nor a QV archive"},
        {"test " + ShellQuote(p.dir / "product.zip"), 2, "neither an installer nor a QV archive"},
        {"verify " + ShellQuote(p.dir / "missing") + " " + ShellQuote(p.dir.path), 2,
         "cannot read"},
        {"verify " + ShellQuote(p.setup) + " " + ShellQuote(p.dir / "nowhere"), 2,
         "not a directory"},
        {"list " + ShellQuote(wrong), 2, ": damaged: missing or invalid local file header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        CommandResult r = Pack(c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.output << r.errors;
        EXPECT_TRUE(r.errors.starts_with("sfxpack: ")) << r.errors;
        EXPECT_NE(r.errors.find(c.phrase), std::string::npos) << r.errors;
    }
}
