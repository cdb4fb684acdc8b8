// sfxpack: the command line of the packer. A table of options and a table of commands drive
// getopt_long: each command names the options it takes, and its --help is made from the two
// tables, so that an option is added in one row and shows up in the help of every command that
// takes it. The command runs on what the parse found, and every PackError becomes one line on
// stderr and its exit code (0 done, 1 a check failed, 2 a usage or input error).
#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pack/archivewriter.h"
#include "pack/branding.h"
#include "pack/gather.h"
#include "pack/inspect.h"
#include "pack/lifebuild.h"
#include "pack/packprogress.h"
#include "pack/productfile.h"
#include "pack/sealfile.h"
#include "pack/setupfile.h"
#include "pack/stamp.h"
#include "platform/codepage.h"

namespace {

constexpr const char* SfxpackVersion = "2.00";
constexpr const char* DefaultStubName = "tavo-stub";

// Where an installed sfxpack finds its stub, relative to its own directory; the build sets it
// from the install directories (bin/ to libexec/tavo/ by default).
#ifdef TAVO_INSTALLED_STUB
constexpr const char* InstalledStub = TAVO_INSTALLED_STUB;
#else
constexpr const char* InstalledStub = "../libexec/tavo/tavo-stub";
#endif

// One option a command may take.
struct OptionSpec {
    const char* longName;   // given as --longName, or --longName=VALUE
    char shortName;         // given as -c (0: none)
    const char* valueName;  // what its value is called in the help; nullptr for a switch
    const char* help;       // its lines in a command's --help, "\n" between them
};

// Every option of every command; a command names the ones it takes.
const OptionSpec Options[] = {
    {"output", 'o', "SETUP", "the installer to write"},
    {"stub", 0, "STUB",
     "the installer stub (default: the tavo-stub beside\n"
     "sfxpack, or else the one installed with it)"},
    {"archive", 0, "ARCHIVE", "append the existing QV archive ARCHIVE unchanged"},
    {"product", 0, "FILE",
     "the product file FILE: the installer's texts and the\n"
     "destination it offers (default: TAVO's)"},
    {"method", 0, "M",
     "how members are packed: auto (the default: deflate a\n"
     "member where that makes it smaller, else store it),\n"
     "deflate, xz (LZMA at xz's preset 9 where that makes a\n"
     "member smaller), shrink, shrink-or-store, or store.\n"
     "Only shrink, shrink-or-store and store make an\n"
     "installer that any TAVO stub installs."},
    {"zip", 0, nullptr,
     "write \"PK\" signatures: a plain .zip for other tools.\n"
     "Any zip reader reads its stored and deflated members;\n"
     "Info-ZIP unzip reads shrunk ones, Python's zipfile\n"
     "LZMA ones."},
    {"no-modes", 0, nullptr,
     "record no Unix permissions (each file's rwxrwxrwx is\n"
     "kept by default)"},
    {"no-seal", 0, nullptr,
     "record no seal (by default the installer carries its\n"
     "archive's length and XXH3-128 digest, and refuses to\n"
     "install from a damaged or incomplete file)"},
    {"names", 0, nullptr, "only the member names, one a line, with \"/\" separators"},
    {"long", 0, nullptr, "the header and the total even when not on a terminal"},
    {"quiet", 'q', nullptr, "show no progress line"},
    {"help", 'h', nullptr, "show this help and exit"},
};

// The command line after the command word: the options given, and the operands in order.
struct ParsedArgs {
    std::map<std::string, std::string> values;  // by long name; "" for a switch
    std::vector<std::string> operands;          // everything that is not an option
    bool help = false;                          // --help was given: nothing else counts
};

// One command: its forms, what it does, the options it takes and the function that runs it.
struct CommandSpec {
    const char* name;                  // the command word
    const char* forms;                 // its operand forms after the word, "\n" between forms
    const char* summary;               // one line for sfxpack --help
    std::string details;               // more for the command's own --help ("" for none)
    std::vector<const char*> options;  // long names of the options it takes (--help aside)
    int (*run)(const ParsedArgs&);     // runs it; returns the exit code or throws PackError
};

// Stops with a usage error whose line points to the help of `command`, or to sfxpack's own.
[[noreturn]] void UsageError(const std::string& message, const std::string& command = "") {
    std::string help = command.empty() ? "sfxpack --help" : "sfxpack " + command + " --help";
    throw PackError{message + " (see " + help + ")", ExitInput};
}

// Whether the option `name` was given.
bool Given(const ParsedArgs& a, const char* name) {
    return a.values.count(name) != 0;
}

// The value of the option `name`, or `fallback` when it was not given.
std::string Value(const ParsedArgs& a, const char* name, const std::string& fallback = "") {
    auto found = a.values.find(name);
    return found == a.values.end() ? fallback : found->second;
}

// The method --method names; a usage error for any other word.
PackMethod MethodNamed(const std::string& name, const std::string& command) {
    if (name == "store") return PackMethod::Store;
    if (name == "shrink") return PackMethod::Shrink;
    if (name == "shrink-or-store") return PackMethod::ShrinkOrStore;
    if (name == "deflate") return PackMethod::Deflate;
    if (name == "xz") return PackMethod::Xz;
    if (name == "auto") return PackMethod::Auto;
    UsageError(
        "unknown method " + name + "; use auto, deflate, xz, shrink, shrink-or-store or store",
        command);
}

// The stub a build finds without --stub: the build directory puts it beside sfxpack, an
// installation at a fixed place relative to it.
std::string DefaultStub() {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return DefaultStubName;
    fs::path beside = self.parent_path() / DefaultStubName;
    fs::path installed = (self.parent_path() / InstalledStub).lexically_normal();
    if (fs::exists(beside, ec)) return beside.string();
    if (fs::exists(installed, ec)) return installed.string();
    throw PackError{"found no installer stub: neither " + beside.string() + " nor " +
                        installed.string() + " exists; name one with --stub STUB",
                    ExitInput};
}

// The entries with their permissions recorded, or (for --no-modes) none.
std::vector<PackEntry> WithModes(std::vector<PackEntry> entries, bool record) {
    for (PackEntry& entry : entries) entry.recordMode = entry.recordMode && record;
    return entries;
}

// create ARCHIVE PATH...: writes the archive of the PATHs.
int CommandCreate(const ParsedArgs& a) {
    PackMethod method = MethodNamed(Value(a, "method", "auto"), "create");
    if (a.operands.size() < 2) {
        UsageError("create needs an ARCHIVE and at least one PATH", "create");
    }
    std::string archive = a.operands[0];
    std::vector<std::string> paths(a.operands.begin() + 1, a.operands.end());
    CreateArchive(archive, WithModes(GatherEntries(paths, archive), !Given(a, "no-modes")), method,
                  Given(a, "zip"));
    return ExitOk;
}

// build -o SETUP PATH... (or --archive ARCHIVE): writes the installer.
int CommandBuild(const ParsedArgs& a) {
    PackMethod method = MethodNamed(Value(a, "method", "auto"), "build");
    std::string output = Value(a, "output");
    if (output.empty()) UsageError("build needs -o SETUP", "build");
    std::optional<ProductData> product;
    ProductLifeKeys lifeKeys;
    if (Given(a, "product")) {
        if (Value(a, "product").empty()) UsageError("--product needs a value", "build");
        std::vector<std::string> defaulted;
        product = ReadProductFile(Value(a, "product"), &defaulted, &lifeKeys);
        for (const std::string& line : defaulted)
            std::fprintf(stderr, "sfxpack: %s\n", line.c_str());
    }
    const ProductData* branded = product ? &*product : nullptr;
    std::optional<ProductLife> life;
    std::string archive = Value(a, "archive");
    if (Given(a, "archive")) {
        if (!a.operands.empty()) {
            UsageError("build takes either --archive or PATHs, not both", "build");
        }
        if (archive.empty()) UsageError("--archive needs a value", "build");
        if (product) life = MakeProductLife(lifeKeys, ArchiveMemberNames(archive));
        BuildInstallerFromArchive(output, Given(a, "stub") ? Value(a, "stub") : DefaultStub(),
                                  archive, branded, life ? &*life : nullptr, !Given(a, "no-seal"));
        return ExitOk;
    }
    if (a.operands.empty()) UsageError("build needs at least one PATH, or --archive", "build");
    std::vector<PackEntry> entries =
        WithModes(GatherEntries(a.operands, output), !Given(a, "no-modes"));
    if (product) {
        std::vector<std::string> names;
        for (const PackEntry& entry : entries) names.push_back(entry.name);
        life = MakeProductLife(lifeKeys, names);
    }
    BuildInstaller(output, Given(a, "stub") ? Value(a, "stub") : DefaultStub(), entries, method,
                   branded, life ? &*life : nullptr, !Given(a, "no-seal"));
    return ExitOk;
}

// The one operand of a command that takes exactly one.
const std::string& OnlyOperand(const ParsedArgs& a, const std::string& command,
                               const std::string& what) {
    if (a.operands.size() != 1) UsageError(command + " takes one " + what, command);
    return a.operands[0];
}

// list FILE: prints the members.
int CommandList(const ParsedArgs& a) {
    const std::string& file = OnlyOperand(a, "list", "FILE");
    // The header and the total are for people: on a terminal, or when asked for.
    return ListPayload(file, Given(a, "names"), Given(a, "long") || isatty(STDOUT_FILENO) != 0);
}

// product SETUP: prints the product the installer shows, as a product file.
int CommandProduct(const ParsedArgs& a) {
    return PrintInstallerProduct(OnlyOperand(a, "product", "SETUP"));
}

// test FILE: decodes and checks every member.
int CommandTest(const ParsedArgs& a) {
    return TestPayload(OnlyOperand(a, "test", "FILE"));
}

// verify FILE DIR: checks an installation against the members.
int CommandVerify(const ParsedArgs& a) {
    if (a.operands.size() != 2) UsageError("verify takes a FILE and a DIR", "verify");
    return VerifyPayload(a.operands[0], a.operands[1]);
}

// stamp STUB: writes the stub's size into its PayloadOffset record, and renews a seal it holds.
int CommandStamp(const ParsedArgs& a) {
    const std::string& stub = OnlyOperand(a, "stamp", "STUB");
    StampPayloadOffset(stub);
    RenewSeal(stub);
    return ExitOk;
}

const char* const PathsText =
    "A file becomes a member named by its file name; a directory adds every regular file\n"
    "below it, named by its path relative to the directory, in sorted order.\n";

const CommandSpec Commands[] = {
    {"create",
     "[-q] [--method M] [--zip] [--no-modes] ARCHIVE PATH...",
     "write a QV archive of the files and directories",
     std::string("Writes the QV archive ARCHIVE of the files and directories given: each\n"
                 "member's header and data, then the central directory. ARCHIVE may be -\n"
                 "for standard output.\n\n") +
         PathsText,
     {"method", "zip", "no-modes", "quiet"},
     CommandCreate},
    {"build",
     "-o SETUP [-q] [--stub STUB] [--product FILE] [--method M] [--no-modes] [--no-seal] "
     "PATH...\n"
     "-o SETUP [-q] [--stub STUB] [--product FILE] [--no-seal] --archive ARCHIVE",
     "write an installer: the stub, then an archive of the files (or ARCHIVE)",
     std::string("Writes the installer SETUP: the stub, then the archive at the offset the\n"
                 "stub was stamped with. SETUP gets the run bit wherever it can be read.\n"
                 "With --product, the stub's copy carries the product file's record: the\n"
                 "title, the notice, the panels and the destination the installer offers.\n"
                 "The installer is sealed unless --no-seal is given: its record carries the\n"
                 "archive's length and digest, checked before anything is installed.\n\n") +
         PathsText,
     {"output", "stub", "product", "method", "archive", "no-modes", "no-seal", "quiet"},
     CommandBuild},
    {"list",
     "[--names] [--long] FILE",
     "list the members of an installer, a QV archive or a .zip",
     "Lists each member: method, packed size, size, date and time, CRC-32, the Unix\n"
     "mode it records and its name. The product line, the header and the total show\n"
     "on a terminal or with --long; --names prints only the names, for scripts.\n",
     {"names", "long"},
     CommandList},
    {"product",
     "SETUP",
     "print the product an installer shows, as a product file",
     "Prints the product record of the installer (or stub) SETUP as a product file,\n"
     "every key written out, for --product again: TAVO's when it has none. Exit\n"
     "status 1 when its record is damaged (the installer then shows TAVO's).\n",
     {},
     CommandProduct},
    {"test",
     "FILE",
     "decode every member with the installer's own decoder and check its CRC-32",
     "",
     {},
     CommandTest},
    {"verify",
     "FILE DIR",
     "check that DIR holds every member with its size, CRC-32, date and time",
     "",
     {},
     CommandVerify},
    {"stamp",
     "STUB",
     "write a linked stub's size into its PayloadOffset record",
     "",
     {},
     CommandStamp},
};

const char* const ExitText =
    "Exit status: 0 done, 1 a test or verification found a fault, 2 a usage or input error.\n";

// The row of the option called `name` in the table of options.
const OptionSpec& OptionNamed(const std::string& name) {
    for (const OptionSpec& row : Options) {
        if (name == row.longName) return row;
    }
    throw PackError{"no option --" + name + " is defined", ExitInput};
}

// The code getopt_long returns for an option: its short letter, or a number past every byte.
int OptionCode(const OptionSpec& row) {
    return row.shortName != 0 ? row.shortName : 256 + static_cast<int>(&row - Options);
}

// The options a command takes, --help last.
std::vector<const OptionSpec*> CommandOptions(const CommandSpec& command) {
    std::vector<const OptionSpec*> specs;
    for (const char* name : command.options) specs.push_back(&OptionNamed(name));
    specs.push_back(&OptionNamed("help"));
    return specs;
}

// Each form of a command as "sfxpack COMMAND FORM" lines, each indented by `indent`.
std::string FormLines(const CommandSpec& command, const std::string& indent) {
    std::string lines;
    std::string forms = command.forms;
    std::size_t start = 0;
    while (start < forms.size()) {
        std::size_t end = forms.find('\n', start);
        if (end == std::string::npos) end = forms.size();
        lines += indent + "sfxpack " + command.name + " " + forms.substr(start, end - start) + "\n";
        start = end + 1;
    }
    return lines;
}

// The help of one command: its forms, what it does, and its options.
std::string CommandHelp(const CommandSpec& command) {
    std::string text = "Usage:\n" + FormLines(command, "  ") + "\n";
    if (command.details.empty()) {
        text += static_cast<char>(std::toupper(static_cast<unsigned char>(command.summary[0])));
        text += std::string(command.summary + 1) + ".\n";
    }
    text += command.details + "\nOptions:\n";
    for (const OptionSpec* row : CommandOptions(command)) {
        std::string left = row->shortName != 0 ? std::string("-") + row->shortName + ", " : "";
        left += std::string("--") + row->longName;
        if (row->valueName != nullptr) left += std::string("=") + row->valueName;
        std::string help = row->help;
        std::size_t start = 0;
        while (start < help.size()) {
            std::size_t end = help.find('\n', start);
            if (end == std::string::npos) end = help.size();
            std::string column = start == 0 ? left : "";
            column.resize(std::max<std::size_t>(column.size() + 2, 22), ' ');
            text += "  " + column + help.substr(start, end - start) + "\n";
            start = end + 1;
        }
    }
    return text + "\n" + ExitText;
}

// The help of sfxpack as a whole: every command's forms and summary.
std::string GeneralHelp() {
    std::string text = "Usage:\n";
    for (const CommandSpec& command : Commands) text += FormLines(command, "  ");
    text +=
        "  sfxpack COMMAND --help\n"
        "  sfxpack --version\n"
        "\n"
        "Packs a product's files into a TAVO installer.\n"
        "\n"
        "Commands:\n";
    for (const CommandSpec& command : Commands) {
        std::string name = command.name;
        name.resize(9, ' ');
        text += "  " + name + command.summary + "\n";
    }
    text += "\n";
    text += PathsText;
    text += "Each command's --help tells its options.\n\n";
    return text + ExitText;
}

// The option an argument names, as the user wrote it: "--name" of "--name=value", or "-c".
std::string WrittenOption(const std::string& argument, int code) {
    if (argument.starts_with("--")) return argument.substr(0, argument.find('='));
    for (const OptionSpec& row : Options) {
        if (OptionCode(row) == code) {
            return row.shortName != 0 ? std::string("-") + row.shortName
                                      : std::string("--") + row.longName;
        }
    }
    return std::string("-") + static_cast<char>(code);
}

// Parses the arguments after the command word with getopt_long. Operands keep their order
// among the options; "--" ends the options.
ParsedArgs ParseCommandArgs(const CommandSpec& command, const std::vector<std::string>& args) {
    std::vector<const OptionSpec*> specs = CommandOptions(command);
    // "-": operands come back in place as code 1; ":": a missing value comes back as ':'.
    std::string shortOptions = "-:";
    std::vector<option> longOptions;
    for (const OptionSpec* row : specs) {
        longOptions.push_back({row->longName, row->valueName ? required_argument : no_argument,
                               nullptr, OptionCode(*row)});
        if (row->shortName != 0) {
            shortOptions += row->shortName;
            if (row->valueName != nullptr) shortOptions += ':';
        }
    }
    longOptions.push_back({nullptr, 0, nullptr, 0});

    std::vector<std::string> words = {std::string("sfxpack ") + command.name};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());

    ParsedArgs parsed;
    optind = 0;  // a fresh scan
    opterr = 0;  // the messages are ours
    for (;;) {
        int code =
            getopt_long(argc, argv.data(), shortOptions.c_str(), longOptions.data(), nullptr);
        if (code == -1) break;
        if (code == 1) {
            parsed.operands.push_back(optarg);
            continue;
        }
        const std::string argument = argv[optind - 1];
        if (code == ':') {
            UsageError(WrittenOption(argument, optopt) + " needs a value", command.name);
        }
        if (code == '?') {
            // optopt is 0 for a long option not known (or not unique), an option's own code
            // for a switch given a value, and the letter for an unknown short option.
            if (optopt == 0) {
                UsageError("unknown option " + WrittenOption(argument, 0), command.name);
            }
            bool known = false;
            for (const OptionSpec* row : specs) known = known || OptionCode(*row) == optopt;
            if (known) {
                UsageError(WrittenOption(argument, optopt) + " takes no value", command.name);
            }
            UsageError(std::string("unknown option -") + static_cast<char>(optopt), command.name);
        }
        for (const OptionSpec* row : specs) {
            if (OptionCode(*row) != code) continue;
            if (std::string(row->longName) == "help") {
                parsed.help = true;
                return parsed;
            }
            parsed.values[row->longName] = optarg != nullptr ? optarg : "";
        }
    }
    for (int i = optind; i < argc; ++i) {
        parsed.operands.push_back(argv[static_cast<std::size_t>(i)]);
    }
    return parsed;
}

// Runs the command the arguments name (or shows the help or the version); returns the exit code.
int RunCommandLine(const std::vector<std::string>& argv) {
    if (argv.empty()) UsageError("no command given");
    const std::string& word = argv[0];
    if (word == "--help" || word == "-h" || word == "help") {
        if (word == "help" && argv.size() > 1) {
            for (const CommandSpec& command : Commands) {
                if (argv[1] == command.name) {
                    std::fputs(CommandHelp(command).c_str(), stdout);
                    return ExitOk;
                }
            }
            UsageError("unknown command " + argv[1]);
        }
        std::fputs(GeneralHelp().c_str(), stdout);
        return ExitOk;
    }
    if (word == "--version") {
        std::printf("sfxpack (TAVO Installation Utility) %s\n", SfxpackVersion);
        return ExitOk;
    }
    if (word.starts_with("-")) UsageError("unknown option " + word.substr(0, word.find('=')));
    for (const CommandSpec& command : Commands) {
        if (word != command.name) continue;
        ParsedArgs parsed =
            ParseCommandArgs(command, std::vector<std::string>(argv.begin() + 1, argv.end()));
        if (parsed.help) {
            std::fputs(CommandHelp(command).c_str(), stdout);
            return ExitOk;
        }
        SetPackProgressQuiet(Given(parsed, "quiet"));
        return command.run(parsed);
    }
    UsageError("unknown command " + word);
}

}  // namespace

// The packer's entry: every PackError becomes its one line on stderr and its exit code. The line
// is shown as a host name is: its own words are plain text, which this leaves as it is, so only
// a path or a name in it that the sites did not already show changes.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        return RunCommandLine(args);
    } catch (const PackError& error) {
        EndPackProgress();
        std::fflush(stdout);
        std::fprintf(stderr, "sfxpack: %s\n", ShownName(error.message, NameSet::Host).c_str());
        return error.exitCode;
    }
}
