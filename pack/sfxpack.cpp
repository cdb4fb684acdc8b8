// sfxpack: the command line of the packer. Parses a command and its options, runs it, and turns
// every PackError into one line on stderr and its exit code (0 done, 1 a check failed, 2 a usage
// or input error).
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pack/archivewriter.h"
#include "pack/branding.h"
#include "pack/gather.h"
#include "pack/inspect.h"
#include "pack/productfile.h"
#include "pack/setupfile.h"
#include "pack/stamp.h"

namespace {

constexpr const char* DefaultStubName = "tavo-stub";

constexpr const char* UsageText =
    "Usage:\n"
    "  sfxpack create [--method store|shrink|auto] [--zip] ARCHIVE PATH...\n"
    "  sfxpack build -o SETUP [--stub STUB] [--product FILE] [--method store|shrink|auto]\n"
    "                PATH...\n"
    "  sfxpack build -o SETUP [--stub STUB] [--product FILE] --archive ARCHIVE\n"
    "  sfxpack list [--names] [--long] FILE\n"
    "  sfxpack product SETUP\n"
    "  sfxpack test FILE\n"
    "  sfxpack verify FILE DIR\n"
    "  sfxpack stamp STUB\n"
    "  sfxpack --help\n"
    "\n"
    "Packs a product's files into a TAVO installer.\n"
    "\n"
    "Commands:\n"
    "  create   write a QV archive of the files and directories given\n"
    "  build    write an installer: the stub, then an archive of the files (or ARCHIVE)\n"
    "  list     list the members of an installer, a QV archive or a .zip (after the product)\n"
    "  product  print the product an installer shows, as a product file\n"
    "  test     decode every member with the installer's own decoder and check its CRC-32\n"
    "  verify   check that DIR holds every member with its size, CRC-32, date and time\n"
    "  stamp    write a linked stub's size into its PayloadOffset record\n"
    "\n"
    "Options:\n"
    "  --method M    store, shrink, or auto (the default: shrink a member only when that\n"
    "                makes it smaller)\n"
    "  --zip         write \"PK\" signatures: a plain .zip for other tools\n"
    "  -o SETUP      the installer to write\n"
    "  --stub STUB   the installer stub (default: tavo-stub beside sfxpack)\n"
    "  --archive A   append the existing QV archive A unchanged\n"
    "  --product F   the product file F: the installer's texts and default destination\n"
    "                (default: TAVO's)\n"
    "  --names       (list) only the member names, one a line, with \"/\" separators\n"
    "  --long        (list) the header and the total even when not on a terminal\n"
    "\n"
    "A file becomes a member named by its file name; a directory adds every regular file\n"
    "below it, named by its path relative to the directory, in sorted order.\n"
    "ARCHIVE may be - for standard output.\n"
    "\n"
    "Exit status: 0 done, 1 a test or verification found a fault, 2 a usage or input error.\n";

// The command line after the command word: options with their values, and the rest in order.
struct ParsedArgs {
    std::string method = "auto";        // --method
    bool zip = false;                   // --zip
    bool names = false;                 // --names
    bool longList = false;              // --long
    std::string output;                 // -o
    std::string stub;                   // --stub
    std::string archive;                // --archive
    std::string product;                // --product
    std::vector<std::string> operands;  // everything that is not an option
};

[[noreturn]] void UsageError(const std::string& message) {
    throw PackError{message + " (see sfxpack --help)", ExitInput};
}

// Splits the arguments into options and operands; `allowed` lists the options the command
// takes. "--" ends the options.
ParsedArgs ParseArgs(const std::vector<std::string>& args,
                     const std::vector<std::string>& allowed) {
    ParsedArgs parsed;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            parsed.operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = arg;
        std::string value;
        bool hasValue = false;
        if (std::size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            hasValue = true;
        }
        bool known = false;
        for (const std::string& a : allowed) known = known || a == name;
        if (!known) UsageError("unknown option " + name);
        if (name == "--zip" || name == "--names" || name == "--long") {
            if (hasValue) UsageError(name + " takes no value");
            (name == "--zip"     ? parsed.zip
             : name == "--names" ? parsed.names
                                 : parsed.longList) = true;
            continue;
        }
        if (!hasValue) {
            if (i + 1 >= args.size()) UsageError(name + " needs a value");
            value = args[++i];
        }
        if (name == "--method") parsed.method = value;
        if (name == "-o") parsed.output = value;
        if (name == "--stub") parsed.stub = value;
        if (name == "--archive") parsed.archive = value;
        if (name == "--product") parsed.product = value;
    }
    return parsed;
}

PackMethod MethodNamed(const std::string& name) {
    if (name == "store") return PackMethod::Store;
    if (name == "shrink") return PackMethod::Shrink;
    if (name == "auto") return PackMethod::Auto;
    UsageError("unknown method " + name + "; use store, shrink or auto");
}

// The stub the build puts beside the sfxpack executable.
std::string DefaultStub() {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return DefaultStubName;
    return (self.parent_path() / DefaultStubName).string();
}

int CommandCreate(const std::vector<std::string>& args) {
    ParsedArgs a = ParseArgs(args, {"--method", "--zip"});
    PackMethod method = MethodNamed(a.method);
    if (a.operands.size() < 2) UsageError("create needs an ARCHIVE and at least one PATH");
    std::string archive = a.operands[0];
    std::vector<std::string> paths(a.operands.begin() + 1, a.operands.end());
    CreateArchive(archive, GatherEntries(paths, archive), method, a.zip);
    return ExitOk;
}

int CommandBuild(const std::vector<std::string>& args) {
    ParsedArgs a = ParseArgs(args, {"-o", "--stub", "--method", "--archive", "--product"});
    PackMethod method = MethodNamed(a.method);
    if (a.output.empty()) UsageError("build needs -o SETUP");
    std::string stub = a.stub.empty() ? DefaultStub() : a.stub;
    std::optional<ProductData> product;
    if (!a.product.empty()) product = ReadProductFile(a.product, TavoProduct());
    const ProductData* branded = product ? &*product : nullptr;
    if (!a.archive.empty()) {
        if (!a.operands.empty()) UsageError("build takes either --archive or PATHs, not both");
        BuildInstallerFromArchive(a.output, stub, a.archive, branded);
        return ExitOk;
    }
    if (a.operands.empty()) UsageError("build needs at least one PATH, or --archive");
    BuildInstaller(a.output, stub, GatherEntries(a.operands, a.output), method, branded);
    return ExitOk;
}

// The operands of a command that takes exactly `count` of them and no options.
std::vector<std::string> ExactOperands(const std::vector<std::string>& args, std::size_t count,
                                       const std::string& command, const std::string& shape) {
    ParsedArgs a = ParseArgs(args, {});
    if (a.operands.size() != count) UsageError(command + " takes " + shape);
    return a.operands;
}

int RunCommandLine(const std::vector<std::string>& argv) {
    if (argv.empty()) UsageError("no command given");
    const std::string& command = argv[0];
    std::vector<std::string> args(argv.begin() + 1, argv.end());
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(UsageText, stdout);
        return ExitOk;
    }
    if (command == "create") return CommandCreate(args);
    if (command == "build") return CommandBuild(args);
    if (command == "list") {
        ParsedArgs a = ParseArgs(args, {"--names", "--long"});
        if (a.operands.size() != 1) UsageError("list takes one FILE");
        // The header and the total are for people: on a terminal, or when asked for.
        return ListPayload(a.operands[0], a.names, a.longList || isatty(STDOUT_FILENO) != 0);
    }
    if (command == "product") {
        return PrintInstallerProduct(ExactOperands(args, 1, "product", "one SETUP")[0]);
    }
    if (command == "test") return TestPayload(ExactOperands(args, 1, "test", "one FILE")[0]);
    if (command == "verify") {
        std::vector<std::string> ops = ExactOperands(args, 2, "verify", "a FILE and a DIR");
        return VerifyPayload(ops[0], ops[1]);
    }
    if (command == "stamp") {
        StampPayloadOffset(ExactOperands(args, 1, "stamp", "one STUB")[0]);
        return ExitOk;
    }
    UsageError("unknown command " + command);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        return RunCommandLine(args);
    } catch (const PackError& error) {
        std::fflush(stdout);
        std::fprintf(stderr, "sfxpack: %s\n", error.message.c_str());
        return error.exitCode;
    }
}
