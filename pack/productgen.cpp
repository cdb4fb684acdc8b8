// productgen: the build's tool that turns TAVO's product file into the code of TavoProduct, so
// that the installer's own TAVO data has one source. It reads the file with nothing under it
// (so the file must give every key) and writes one C++ source whose texts are octal escapes of
// their code page 437 bytes.
//
//   productgen PRODUCT-FILE OUTPUT.cpp
#include <cstdio>
#include <string>
#include <vector>

#include "pack/hostfile.h"
#include "pack/productfile.h"

namespace {

// A C++ string literal of code page 437 bytes: printable ASCII as itself, the rest in octal.
std::string Literal(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
            out += static_cast<char>(c);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\%03o", c);
            out += escape;
        }
    }
    return out + "\"";
}

// The C++ source of TavoProduct returning the product `p`, read from the file `from`.
std::string Source(const ProductData& p, const std::string& from) {
    std::string out = "// Made by the build (productgen) from " + from +
                      ": TAVO's product data.\n"
                      "#include \"payload/productdata.h\"\n\n"
                      "const ProductData& TavoProduct() {\n"
                      "    static const ProductData tavo = {\n";
    auto field = [&](const std::string& text) { out += "        " + Literal(text) + ",\n"; };
    field(p.Name);
    field(p.Version);
    field(p.Title);
    field(p.Notice);
    out += "        '" + std::string(1, p.DefaultDrive) + "',\n";
    field(p.DefaultDir);
    out += "        {\n";
    for (const std::string& line : p.IntroLines) out += "            " + Literal(line) + ",\n";
    out += "        },\n";
    field(p.PanelTitle);
    out += "        {\n";
    for (const std::string& line : p.PanelLines) out += "            " + Literal(line) + ",\n";
    out += "        },\n    };\n    return tavo;\n}\n";
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: productgen PRODUCT-FILE OUTPUT.cpp\n");
        return ExitInput;
    }
    try {
        std::vector<std::string> defaulted;
        ProductData product = ReadProductFile(argv[1], &defaulted);
        if (!defaulted.empty() || !ProductIsSound(product)) {
            throw PackError{
                std::string(argv[1]) + " must give every key, a name and a drive above all",
                ExitInput};
        }
        std::string source = Source(product, argv[1]);
        HostFile out = OpenHostFile(argv[2], "wb", "create");
        if (std::fwrite(source.data(), 1, source.size(), out.get()) != source.size() ||
            std::fflush(out.get()) != 0) {
            FailOnFile("write", argv[2]);
        }
    } catch (const PackError& error) {
        std::fprintf(stderr, "productgen: %s\n", error.message.c_str());
        return error.exitCode;
    }
    return ExitOk;
}
