// The product's life beyond its files: the product file's license, run and manifest keys (good
// and bad), the licence's wrapping and the run command's splitting, the manifest's text read
// back and refused when damaged, and whole installers built on the real stub: the licence that
// --target must be told is accepted, --run, the manifest, --uninstall and the upgrade.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "pack/hostfile.h"
#include "pack/lifebuild.h"
#include "pack/productfile.h"
#include "payload/manifest.h"
#include "payload/productlife.h"
#include "tests/support/archivebuild.h"
#include "tests/support/hostfile.h"

namespace {

const std::string Sfxpack = TAVO_SFXPACK;
const std::string Stub = std::string(TAVO_BUILD_DIR) + "/tavo-stub";

// The product file's head every installer here shares.
constexpr const char* Head = "name = Acme Writer\nversion = 1.5\ntitle = Acme Writer 1.5 Setup\n";

// The life a product file's text gives for a payload of `members`, or the error it gives. The
// product's name, which every product file gives, follows the text, so its line numbers stand.
std::string LifeError(const TempDir& dir, const std::string& text,
                      const std::vector<std::string>& members, ProductLife* life = nullptr) {
    const std::string path = dir / "acme.product";
    WriteHostFile(path, text + "name = Acme\n");
    try {
        ProductLifeKeys keys;
        ReadProductFile(path, nullptr, &keys);
        ProductLife made = MakeProductLife(keys, members);
        if (life != nullptr) *life = made;
    } catch (const PackError& error) {
        EXPECT_EQ(error.exitCode, ExitInput) << error.message;
        const std::string prefix = path + ":";
        return error.message.starts_with(prefix) ? error.message.substr(prefix.size())
                                                 : error.message;
    }
    return "";
}

// A command's run: standard input from /dev/null, both outputs caught.
CommandResult Shell(const std::string& line) {
    return RunCommand("TZ=UTC " + line);
}

// A product's files in `dir`/files: README.TXT, docs/A.TXT and bin/show, a program that writes
// its working directory and its arguments, one a line, to ran.txt and ends with status 7.
std::string ProductTree(const TempDir& dir, const std::string& name = "files") {
    const std::string files = dir / name;
    mkdir(files.c_str(), 0755);
    mkdir((files + "/docs").c_str(), 0755);
    mkdir((files + "/bin").c_str(), 0755);
    WriteHostFile(files + "/README.TXT", "Read me.\n");
    WriteHostFile(files + "/docs/A.TXT", "A document.\n");
    WriteHostFile(files + "/bin/show",
                  "#!/bin/sh\npwd > ran.txt\nfor a in \"$@\"; do echo \"[$a]\" >> ran.txt; done\n"
                  "exit 7\n");
    chmod((files + "/bin/show").c_str(), 0755);
    return files;
}

// Builds `setup` from the tree with a product file of `lines` after the shared head.
void BuildSetup(const TempDir& dir, const std::string& setup, const std::string& files,
                const std::string& lines) {
    WriteHostFile(dir / "setup.product", Head + lines);
    CommandResult built = Shell(ShellQuote(Sfxpack) + " build -o " + ShellQuote(setup) +
                                " --stub " + ShellQuote(Stub) + " --product " +
                                ShellQuote(dir / "setup.product") + " " + ShellQuote(files));
    ASSERT_EQ(built.exitCode, 0) << built.errors;
}

// The manifest's name in a destination of Acme Writer.
constexpr const char* ManifestName = "/.acme-writer.manifest";

}  // namespace

// ---- The product file's keys ------------------------------------------------------------------

TEST(LifeKeys, EveryBadSettingGivesItsErrorWithTheLine) {
    TempDir dir;
    WriteHostFile(dir / "ok.txt", "A licence.\n");
    WriteHostFile(dir / "euro.txt", "Price: 5 \xE2\x82\xAC\n");  // the euro sign: not in 437
    WriteHostFile(dir / "bell.txt", "Ring \x07\n");
    WriteHostFile(dir / "blank.txt", "\n\n");
    std::string huge;
    for (int i = 0; i < 400; ++i) huge += std::string(69, 'x') + "\n";  // 28,000 bytes wrapped
    WriteHostFile(dir / "huge.txt", huge);
    const std::vector<std::string> members = {"README.TXT", "bin/show", "docs/A.TXT"};
    struct Case {
        std::string text;
        std::string error;  // after "PATH:"
    };
    const std::vector<Case> cases = {
        {"run = bin/missing\n",
         "1: run: bin/missing is not a member of the payload; name a file "
         "it installs"},
        {"run = bin\n", "1: run: bin is not a member of the payload; name a file it installs"},
        {"run = \"bin/show\n", "1: run a double quote is not closed"},
        {"run = bin/show\nrun = bin/show\n", "2: run is given twice (first on line 1)"},
        {"run = bin/show " + std::string(1100, 'a') + "\n",
         "1: run is longer than an installer holds (1024 bytes)"},
        {"license = euro.txt\n",
         "1: license: line 1 of euro.txt holds \"\xE2\x82\xAC\", which "
         "code page 437 does not have"},
        {"license = bell.txt\n",
         "1: license: line 1 of bell.txt holds \"\x07\", which code page "
         "437 does not have"},
        {"license = blank.txt\n", "1: license: " + (dir / "blank.txt") + " holds no text"},
        {"license = huge.txt\n", "1: license: " + (dir / "huge.txt") +
                                     " is 28000 bytes once wrapped; an installer holds at most "
                                     "24576 (24 KiB)"},
        {"manifest = maybe\n", "1: manifest is yes or no, not \"maybe\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LifeError(dir, c.text, members), c.error) << c.text;
    }
    // A missing licence file is named through the packer's own message.
    EXPECT_TRUE(LifeError(dir, "license = gone.txt\n", members).starts_with("1: license: cannot"));
    // Without the life's reader the keys are unknown, as for TAVO's own product file.
    try {
        ParseProductFile("name = TAVO\nrun = bin/show\n", "tavo.product");
        ADD_FAILURE() << "no error";
    } catch (const PackError& error) {
        EXPECT_EQ(error.message, "tavo.product:2: unknown key \"run\"");
    }
}

TEST(LifeKeys, GoodSettingsMakeTheRecordsFields) {
    TempDir dir;
    WriteHostFile(dir / "licence.txt",
                  "\xEF\xBB\xBF"
                  "Caf\xC3\xA9 terms.\r\n\tIndented.\n\n\n");
    const std::vector<std::string> members = {"README.TXT", "bin/show"};
    ProductLife life;
    ASSERT_EQ(
        LifeError(dir, "license = licence.txt\nrun = bin/show \"a b\" \"\" c\n", members, &life),
        "");
    EXPECT_EQ(life.Licence, "Caf\x82 terms.\n        Indented.\n");  // é is 0x82 in 437
    EXPECT_EQ(life.Run, (std::vector<std::string>{"bin\\show", "a b", "", "c"}));
    EXPECT_TRUE(life.Manifest);  // a product's installer writes one unless told not to

    // Through the record and back, and shown again as the keys sfxpack product writes.
    InstallerRecord record;
    SetProductLife(record, life);
    ProductLife back = ProductLifeOf(record);
    EXPECT_EQ(back.Licence, life.Licence);
    EXPECT_EQ(back.Run, life.Run);
    EXPECT_TRUE(back.Manifest);
    EXPECT_EQ(ProductLifeText(back),
              "# license: 2 lines; the installer's --license prints them\n"
              "run = bin/show \"a b\" \"\" c\nmanifest = yes\n");

    ASSERT_EQ(LifeError(dir, "manifest = no\nrun =\nlicense =\n", members, &life), "");
    EXPECT_TRUE(life.Licence.empty());
    EXPECT_TRUE(life.Run.empty());
    EXPECT_FALSE(life.Manifest);
    SetProductLife(record, life);
    EXPECT_TRUE(record.Fields.empty()) << "a life that says nothing leaves no field";
}

TEST(LifeText, WrappingAndSplitting) {
    struct Wrap {
        std::string text;
        std::string wrapped;  // at width 10
    };
    const std::vector<Wrap> wraps = {
        {"short\n", "short\n"},
        {"one two three four\n", "one two\nthree four\n"},
        {"abcdefghijklmno\n", "abcdefghij\nklmno\n"},  // a word longer than a line is cut
        {"a\r\n\r\nb", "a\n\nb\n"},                    // blank lines stay; a last line counts
        {"\tx\n", "        x\n"},
        {"ten chars  next\n", "ten chars\nnext\n"},  // the blanks at the cut are dropped
    };
    for (const Wrap& w : wraps) EXPECT_EQ(WrapLicence(w.text, 10), w.wrapped) << w.text;

    struct Split {
        std::string command;
        std::vector<std::string> words;  // empty: refused
    };
    const std::vector<Split> splits = {
        {"run", {"run"}},
        {"  run  a\tb ", {"run", "a", "b"}},
        {"run \"a b\" c\"d e\"f", {"run", "a b", "cd ef"}},
        {"run $HOME `x` *", {"run", "$HOME", "`x`", "*"}},  // nothing is expanded
        {"run \"\"", {"run", ""}},
        {"run \"open", {}},
        {"   ", {}},
        {"\"\" a", {}},  // no member to run
    };
    for (const Split& s : splits) {
        std::string problem;
        EXPECT_EQ(SplitRunCommand(s.command, problem), s.words) << s.command;
        EXPECT_EQ(problem.empty(), !s.words.empty()) << s.command;
    }
}

// ---- The manifest's text ----------------------------------------------------------------------

TEST(ManifestText, ReadsBackWhatItWritesAndRefusesDamage) {
    Manifest manifest{"Acme Writer",
                      "1.5",
                      "2027-01-02 03:04:05",
                      {{"README.TXT", 9, 0x1A2B3C4Du, 0644, "2026-12-31 23:59:58"},
                       {"DOCS\\100%\x82.TXT", 0, 0, 0755, "1980-01-01 00:00:00"}},
                      {"DOCS"}};
    const std::string text = ManifestText(manifest);
    EXPECT_EQ(text,
              "TAVO manifest 1\nproduct Acme Writer\nversion 1.5\ninstalled 2027-01-02 03:04:05\n"
              "file 1A2B3C4D 9 0644 2026-12-31 23:59:58 README.TXT\n"
              "file 00000000 0 0755 1980-01-01 00:00:00 DOCS/100%25\xC3\xA9.TXT\n"
              "dir DOCS\n");
    Manifest back;
    ASSERT_TRUE(ParseManifest(text, back));
    EXPECT_EQ(ManifestText(back), text);
    EXPECT_EQ(back.Files[1].Path, "DOCS\\100%\x82.TXT");
    EXPECT_EQ(ManifestFileName("Acme Writer"), ".acme-writer.manifest");
    EXPECT_EQ(ManifestFileName("  C++ / Tools 2 "), ".c-tools-2.manifest");
    EXPECT_EQ(ManifestFileName("\x82"), ".product.manifest");

    const std::string head = "TAVO manifest 1\nproduct Acme Writer\n";
    const std::vector<std::string> damaged = {
        "",
        "TAVO manifest 2\nproduct Acme Writer\n",
        "TAVO manifest 1\nversion 1.5\n",                       // no product
        head + "file 1A2B3C4D 9 0644 2026-12-31 23:59:58 A",    // the last line cut
        head + "file 1A2B3C4G 9 0644 2026-12-31 23:59:58 A\n",  // a CRC out of form
        head + "file 1A2B3C4D -9 0644 2026-12-31 23:59:58 A\n",
        head + "file 1A2B3C4D 9 0844 2026-12-31 23:59:58 A\n",
        head + "file 1A2B3C4D 9 0644 2026-12-31 A\n",
        head + "file 1A2B3C4D 9 0644 2026-12-31 23:59:58 ../outside\n",  // leaves the destination
        head + "file 1A2B3C4D 9 0644 2026-12-31 23:59:58 /etc/passwd\n",
        head + "dir ..\n",
        head + "file 1A2B3C4D 9 0644 2026-12-31 23:59:58 A%2\n",
        head + "colour blue\n",
        head + "product Other\n",
    };
    for (const std::string& bad : damaged) EXPECT_FALSE(ParseManifest(bad, back)) << bad;
}

// ---- Whole installers -------------------------------------------------------------------------

TEST(LifeInstaller, TheLicenceMustBeAcceptedBeforeTargetWritesAnything) {
    TempDir dir;
    const std::string files = ProductTree(dir);
    WriteHostFile(dir / "licence.txt", "You may use Acme Writer.\nNo warranty.\n");
    const std::string setup = dir / "setup";
    BuildSetup(dir, setup, files, "license = licence.txt\n");

    CommandResult refused = Shell(ShellQuote(setup) + " --target " + ShellQuote(dir / "out"));
    EXPECT_EQ(refused.exitCode, 5);
    EXPECT_EQ(refused.errors,
              "setup: the licence must be accepted first: read it with setup "
              "--license, then give --accept-license with --target\n");
    EXPECT_FALSE(HostExists(dir / "out")) << "nothing is written before the licence is accepted";

    CommandResult shown = Shell(ShellQuote(setup) + " --license");
    EXPECT_EQ(shown.exitCode, 0);
    EXPECT_EQ(shown.output, "You may use Acme Writer.\nNo warranty.\n");
    EXPECT_EQ(Shell(ShellQuote(setup) + " --list --names").exitCode, 0);
    EXPECT_EQ(Shell(ShellQuote(setup) + " --check").exitCode, 0);

    CommandResult installed =
        Shell(ShellQuote(setup) + " --target " + ShellQuote(dir / "out") + " --accept-license");
    EXPECT_EQ(installed.exitCode, 0) << installed.errors;
    EXPECT_EQ(ReadHostFile(dir / "out/README.TXT"), "Read me.\n");
    EXPECT_FALSE(HostExists(dir / "out/ran.txt")) << "nothing runs without --run";

    CommandResult listed = Shell(ShellQuote(Sfxpack) + " list --long " + ShellQuote(setup));
    EXPECT_NE(listed.output.find("Licence: 38 bytes in 2 lines; run: nothing; manifest: written"),
              std::string::npos)
        << listed.output;
    EXPECT_EQ(Shell(ShellQuote(setup) + " --accept-license --check").exitCode, 2);
}

TEST(LifeInstaller, RunStartsTheInstalledProgramInTheDestinationAndPassesItsStatus) {
    TempDir dir;
    const std::string files = ProductTree(dir);
    const std::string setup = dir / "setup";
    BuildSetup(dir, setup, files, "run = bin/show \"two words\" $HOME '*'\n");

    CommandResult product = Shell(ShellQuote(Sfxpack) + " product " + ShellQuote(setup));
    EXPECT_NE(product.output.find("run = bin/show \"two words\" $HOME '*'\nmanifest = yes\n"),
              std::string::npos)
        << product.output;

    const std::string out = dir / "out";
    CommandResult ran =
        Shell("cd / && " + ShellQuote(setup) + " --quiet --run --target " + ShellQuote(out));
    EXPECT_EQ(ran.exitCode, 7) << ran.errors;
    EXPECT_EQ(ReadHostFile(out + "/ran.txt"), out + "\n[two words]\n[$HOME]\n['*']\n");

    // Without --run nothing runs; --run goes with --target alone.
    unlink((out + "/ran.txt").c_str());
    EXPECT_EQ(Shell(ShellQuote(setup) + " --quiet --target " + ShellQuote(out)).exitCode, 0);
    EXPECT_FALSE(HostExists(out + "/ran.txt"));
    EXPECT_EQ(Shell(ShellQuote(setup) + " --run --check").exitCode, 2);

    // A program that lost its execute bit is not run, and says so.
    chmod((files + "/bin/show").c_str(), 0644);
    const std::string plain = dir / "plain-setup";
    BuildSetup(dir, plain, files, "run = bin/show\n");
    CommandResult refused =
        Shell(ShellQuote(plain) + " --quiet --run --target " + ShellQuote(dir / "other"));
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.errors,
              "plain-setup: cannot run the program: bin/show is not executable "
              "(it has no execute bit)\n");
    EXPECT_FALSE(HostExists(dir / "other/ran.txt"));
}

TEST(LifeInstaller, UninstallRemovesOnlyWhatItListedAndNobodyChanged) {
    TempDir dir;
    const std::string files = ProductTree(dir);
    const std::string setup = dir / "setup";
    BuildSetup(dir, setup, files, "");
    const std::string out = dir / "out";
    ASSERT_EQ(Shell(ShellQuote(setup) + " --quiet --target " + ShellQuote(out)).exitCode, 0);
    const std::string manifest = ReadHostFile(out + ManifestName);
    EXPECT_TRUE(manifest.starts_with("TAVO manifest 1\nproduct Acme Writer\nversion 1.5\n"));
    EXPECT_NE(manifest.find(" 0755 "), std::string::npos) << manifest;
    EXPECT_NE(manifest.find("\ndir bin\ndir docs\n"), std::string::npos) << manifest;

    // The user changes one file and adds one of their own; outside DIR lies a file that a link
    // planted in DIR points at, under a listed file's name.
    WriteHostFile(out + "/docs/A.TXT", "Changed by the user.\n");
    WriteHostFile(out + "/bin/mine", "mine\n");
    WriteHostFile(dir / "outside.txt", "Read me.\n");
    unlink((out + "/README.TXT").c_str());
    ASSERT_EQ(symlink((dir / "outside.txt").c_str(), (out + "/README.TXT").c_str()), 0);

    CommandResult dry = Shell(ShellQuote(setup) + " --uninstall " + ShellQuote(out) + " --dry-run");
    EXPECT_EQ(dry.exitCode, 1);
    EXPECT_EQ(dry.output, "bin/show\n.acme-writer.manifest\n");
    EXPECT_TRUE(HostExists(out + "/bin/show")) << "a dry run removes nothing";

    CommandResult gone = Shell(ShellQuote(setup) + " --uninstall " + ShellQuote(out));
    EXPECT_EQ(gone.exitCode, 1);
    EXPECT_EQ(gone.errors,
              "setup: kept README.TXT: changed since it was installed\n"
              "setup: kept docs/A.TXT: changed since it was installed\n");
    EXPECT_FALSE(HostExists(out + "/bin/show"));
    EXPECT_FALSE(HostExists(out + ManifestName));
    EXPECT_EQ(ReadHostFile(out + "/docs/A.TXT"), "Changed by the user.\n");
    EXPECT_EQ(ReadHostFile(out + "/bin/mine"), "mine\n") << "nothing not listed is removed";
    EXPECT_TRUE(HostIsDir(out + "/docs"));
    EXPECT_EQ(ReadHostFile(dir / "outside.txt"), "Read me.\n") << "the link was not followed";
    EXPECT_EQ(Shell(ShellQuote(setup) + " --uninstall " + ShellQuote(out)).exitCode, 3);

    // A clean installation goes entirely, its directories with it; DIR itself stays.
    const std::string clean = dir / "clean";
    ASSERT_EQ(Shell(ShellQuote(setup) + " --quiet --target " + ShellQuote(clean)).exitCode, 0);
    CommandResult all = Shell(ShellQuote(setup) + " --uninstall " + ShellQuote(clean));
    EXPECT_EQ(all.exitCode, 0) << all.errors;
    EXPECT_EQ(Shell("ls -A " + ShellQuote(clean)).output, "");
}

// A manifest the uninstall cannot remove is a file kept: exit 1, not 0. Its directory is made
// read-only to the user who uninstalls (root is made the nobody user for it), so only the
// files in the writable directory below it go.
TEST(LifeInstaller, AManifestThatStaysIsAFileKept) {
    TempDir dir;
    const std::string files = dir / "files";
    mkdir(files.c_str(), 0755);
    mkdir((files + "/docs").c_str(), 0755);
    WriteHostFile(files + "/docs/A.TXT", "A document.\n");
    const std::string setup = dir / "setup";
    BuildSetup(dir, setup, files, "");
    const std::string out = dir / "out";
    ASSERT_EQ(Shell(ShellQuote(setup) + " --quiet --target " + ShellQuote(out)).exitCode, 0);
    ASSERT_EQ(chmod(dir.path.c_str(), 0755), 0);
    ASSERT_EQ(chmod((out + "/docs").c_str(), 0777), 0);
    ASSERT_EQ(chmod((out + "/docs/A.TXT").c_str(), 0666), 0);
    ASSERT_EQ(chmod(out.c_str(), 0555), 0);
    const std::string as =
        geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    CommandResult gone = Shell(as + ShellQuote(setup) + " --uninstall " + ShellQuote(out));
    EXPECT_EQ(gone.exitCode, 1) << gone.errors;
    EXPECT_NE(gone.errors.find("setup: kept .acme-writer.manifest: Permission denied"),
              std::string::npos)
        << gone.errors;
    EXPECT_FALSE(HostExists(out + "/docs/A.TXT"));
    EXPECT_TRUE(HostExists(out + ManifestName));
    chmod(out.c_str(), 0755);
}

TEST(LifeInstaller, DamagedOrForeignManifestsRemoveNothing) {
    TempDir dir;
    const std::string files = ProductTree(dir);
    const std::string setup = dir / "setup";
    BuildSetup(dir, setup, files, "");
    const std::string out = dir / "out";
    ASSERT_EQ(Shell(ShellQuote(setup) + " --quiet --target " + ShellQuote(out)).exitCode, 0);
    const std::string text = ReadHostFile(out + ManifestName);

    WriteHostFile(out + ManifestName, text.substr(0, text.size() - 3));
    CommandResult damaged = Shell(ShellQuote(setup) + " --uninstall " + ShellQuote(out));
    EXPECT_EQ(damaged.exitCode, 3);
    EXPECT_NE(damaged.errors.find("is damaged; nothing was removed"), std::string::npos);

    std::string other = text;
    other.replace(other.find("Acme Writer"), 11, "Acme Writes");
    WriteHostFile(out + ManifestName, other);
    CommandResult foreign = Shell(ShellQuote(setup) + " --uninstall " + ShellQuote(out));
    EXPECT_EQ(foreign.exitCode, 2);
    EXPECT_NE(foreign.errors.find("is Acme Writes's; nothing was removed"), std::string::npos);
    EXPECT_TRUE(HostExists(out + "/README.TXT"));
    EXPECT_EQ(Shell(ShellQuote(setup) + " --uninstall " + ShellQuote(dir / "none")).exitCode, 3);

    // --no-manifest and manifest = no leave it out.
    const std::string bare = dir / "bare";
    ASSERT_EQ(
        Shell(ShellQuote(setup) + " --quiet --no-manifest --target " + ShellQuote(bare)).exitCode,
        0);
    EXPECT_FALSE(HostExists(bare + ManifestName));
    const std::string quiet = dir / "no-manifest-setup";
    BuildSetup(dir, quiet, files, "manifest = no\n");
    ASSERT_EQ(Shell(ShellQuote(quiet) + " --quiet --target " + ShellQuote(bare)).exitCode, 0);
    EXPECT_FALSE(HostExists(bare + ManifestName));
}

TEST(LifeInstaller, UpgradeRemovesTheFilesTheNewVersionDroppedUnlessChanged) {
    TempDir dir;
    const std::string files = ProductTree(dir);
    WriteHostFile(files + "/OLD.TXT", "Only in 1.0.\n");
    WriteHostFile(files + "/docs/GONE.TXT", "Also only in 1.0.\n");
    mkdir((files + "/extras").c_str(), 0755);
    WriteHostFile(files + "/extras/X.TXT", "Only in 1.0 too.\n");
    const std::string first = dir / "setup-1.0";
    WriteHostFile(dir / "setup.product",
                  "name = Acme Writer\nversion = 1.0\ntitle = Acme Writer 1.0 Setup\n");
    ASSERT_EQ(Shell(ShellQuote(Sfxpack) + " build -o " + ShellQuote(first) + " --stub " +
                    ShellQuote(Stub) + " --product " + ShellQuote(dir / "setup.product") + " " +
                    ShellQuote(files))
                  .exitCode,
              0);
    const std::string out = dir / "out";
    ASSERT_EQ(Shell(ShellQuote(first) + " --quiet --target " + ShellQuote(out)).exitCode, 0);
    WriteHostFile(out + "/docs/GONE.TXT", "The user's notes.\n");

    unlink((files + "/OLD.TXT").c_str());
    unlink((files + "/docs/GONE.TXT").c_str());
    unlink((files + "/extras/X.TXT").c_str());
    rmdir((files + "/extras").c_str());
    const std::string second = dir / "setup";
    BuildSetup(dir, second, files, "");
    // A file of the user's beside the manifest, named as a temporary of it might be, stays.
    WriteHostFile(out + ManifestName + ".new", "The user's.\n");
    CommandResult upgraded = Shell(ShellQuote(second) + " --quiet --target " + ShellQuote(out));
    EXPECT_EQ(upgraded.exitCode, 0) << upgraded.errors;
    EXPECT_EQ(ReadHostFile(out + ManifestName + ".new"), "The user's.\n");
    EXPECT_EQ(Shell("ls -A " + ShellQuote(out) + " | grep -c part").output, "0\n")
        << "no temporary is left";
    EXPECT_EQ(upgraded.errors,
              "setup: removed OLD.TXT (of version 1.0, not in this one)\n"
              "setup: removed extras/X.TXT (of version 1.0, not in this one)\n"
              "setup: kept docs/GONE.TXT (of version 1.0): changed since it was installed\n");
    EXPECT_FALSE(HostExists(out + "/OLD.TXT"));
    EXPECT_FALSE(HostExists(out + "/extras")) << "the directory 1.0 made, empty now, went too";
    EXPECT_EQ(ReadHostFile(out + "/docs/GONE.TXT"), "The user's notes.\n");
    const std::string manifest = ReadHostFile(out + ManifestName);
    EXPECT_NE(manifest.find("version 1.5\n"), std::string::npos);
    EXPECT_EQ(manifest.find("OLD.TXT"), std::string::npos) << manifest;
    EXPECT_EQ(manifest.find("GONE.TXT"), std::string::npos) << manifest;
    EXPECT_EQ(manifest.find("extras"), std::string::npos) << manifest;
}

// A member another tool's archive lists twice (here by names that fold alike) is listed once in
// the manifest, as the later one that stands; an upgrade that ships a file under a name of
// other case keeps it, and an uninstall of thousands of files in hundreds of directories, dry
// or not, finds every one and every directory empty once they go.
TEST(LifeInstaller, TheManifestListsEachFileOnceByTheFoldedName) {
    TempDir dir;
    WriteHostFile(dir / "twice.qv", BuildArchive({StoredMember("DOCS\\X.TXT", "first\n"),
                                                  StoredMember("README.TXT", "Read me.\n"),
                                                  StoredMember("docs\\x.txt", "second\n")}));
    WriteHostFile(dir / "setup.product", Head);
    const std::string setup = dir / "setup";
    CommandResult built =
        Shell(ShellQuote(Sfxpack) + " build -o " + ShellQuote(setup) + " --stub " +
              ShellQuote(Stub) + " --product " + ShellQuote(dir / "setup.product") + " --archive " +
              ShellQuote(dir / "twice.qv"));
    ASSERT_EQ(built.exitCode, 0) << built.errors;
    const std::string out = dir / "out";
    ASSERT_EQ(Shell(ShellQuote(setup) + " --quiet --target " + ShellQuote(out)).exitCode, 0);
    const std::string manifest = ReadHostFile(out + ManifestName);
    // The later listing stands, in its own place, after the readme.
    char second[16];
    std::snprintf(second, sizeof second, "%08X", ReferenceCrc32("second\n"));
    EXPECT_NE(manifest.find(" README.TXT\nfile " + std::string(second) +
                            " 7 0644 2017-09-12 18:57:56 docs/x.txt\ndir DOCS\n"),
              std::string::npos)
        << manifest;
    EXPECT_EQ(manifest.find("X.TXT"), std::string::npos) << manifest;

    // Version 1.5 again, its readme under another case: the file stays, the new text in it.
    const std::string files = dir / "files";
    mkdir(files.c_str(), 0755);
    WriteHostFile(files + "/readme.txt", "Read me again.\n");
    const std::string next = dir / "next";
    BuildSetup(dir, next, files, "");
    CommandResult upgraded = Shell(ShellQuote(next) + " --quiet --target " + ShellQuote(out));
    EXPECT_EQ(upgraded.exitCode, 0) << upgraded.errors;
    EXPECT_EQ(upgraded.errors, "next: removed docs/x.txt (of version 1.5, not in this one)\n");
    EXPECT_EQ(ReadHostFile(out + "/README.TXT"), "Read me again.\n");

    // Many files in many directories.
    const std::string many = dir / "many";
    for (int d = 0; d < 200; ++d) {
        const std::string sub = many + "/D" + std::to_string(d) + "/E";
        ASSERT_EQ(RunCommand("mkdir -p " + ShellQuote(sub)).exitCode, 0);
        for (int f = 0; f < 15; ++f) WriteHostFile(sub + "/F" + std::to_string(f), "x");
    }
    const std::string big = dir / "big-setup";
    BuildSetup(dir, big, many, "");
    const std::string bigOut = dir / "big-out";
    ASSERT_EQ(Shell(ShellQuote(big) + " --quiet --target " + ShellQuote(bigOut)).exitCode, 0);
    CommandResult dry =
        Shell(ShellQuote(big) + " --uninstall " + ShellQuote(bigOut) + " --dry-run");
    EXPECT_EQ(dry.exitCode, 0) << dry.errors;
    // Every directory, the deepest first, each found empty once what is in it goes.
    EXPECT_LT(dry.output.find("\nD99/E\n"), dry.output.find("\nD0\n"));
    EXPECT_TRUE(dry.output.ends_with("\nD98\nD99\n.acme-writer.manifest\n"))
        << dry.output.substr(dry.output.size() - 200);
    EXPECT_EQ(std::count(dry.output.begin(), dry.output.end(), '\n'), 3000 + 400 + 1);
    EXPECT_EQ(Shell(ShellQuote(big) + " --uninstall " + ShellQuote(bigOut)).exitCode, 0);
    EXPECT_EQ(Shell("ls -A " + ShellQuote(bigOut)).output, "");
}
