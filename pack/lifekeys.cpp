// The life's product-file keys, taken line by line beside the product's texts.
#include "pack/lifekeys.h"

#include "pack/hostfile.h"

namespace {

// The value without the double quotes around it, for the keys that take a single word.
std::string_view Unquoted(std::string_view value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        return value.substr(1, value.size() - 2);
    return value;
}

}  // namespace

[[noreturn]] void FailOnLine(const std::string& path, int line, const std::string& reason) {
    throw PackError{path + ":" + std::to_string(line) + ": " + reason, ExitInput};
}

bool TakeLifeKey(std::string_view key, std::string_view value, int line, ProductLifeKeys& keys) {
    int* given = key == "license"    ? &keys.licenceLine
                 : key == "run"      ? &keys.runLine
                 : key == "manifest" ? &keys.manifestLine
                                     : nullptr;
    if (given == nullptr) return false;
    if (*given != 0) {
        FailOnLine(
            keys.productPath, line,
            std::string(key) + " is given twice (first on line " + std::to_string(*given) + ")");
    }
    *given = line;
    if (key == "license") {
        keys.licencePath = std::string(Unquoted(value));  // empty: no licence
    } else if (key == "run") {
        keys.run = std::string(value);  // empty: nothing to run
    } else {
        const std::string_view word = Unquoted(value);
        if (word != "yes" && word != "no")
            FailOnLine(keys.productPath, line,
                       "manifest is yes or no, not \"" + std::string(word) + "\"");
        keys.manifest = word == "yes";
    }
    return true;
}
