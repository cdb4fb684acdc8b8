// Plain lines and the refusal test. Nothing here holds state; the refusal test looks at the
// destination once, after the creation failed, through the drive map.
#include "payload/plainfault.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "platform/drives.h"

EngineMessage WithPlain(EngineMessage message, const std::string& plain) {
    message.plain = plain;
    return message;
}

std::string PlainWords(const std::string& text) {
    std::string words = text;
    while (!words.empty() && (words.back() == '!' || words.back() == '.' || words.back() == ' '))
        words.pop_back();
    for (char& c : words) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return words;
}

std::string PlainHex(std::uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
    return text;
}

bool DestinationRefuses(const std::string& dosPath, int hostError) {
    if (hostError == ELOOP || hostError == EISDIR) return true;
    if (hostError != EACCES && hostError != EPERM) return false;
    // Permission denied: by an entry of the name that will not be replaced, or by the directory
    // that will not take a new one.
    std::string host;
    bool parentExists = false;
    std::uint16_t dosError = 0;
    struct stat st;
    return HostPathOf(dosPath, host, parentExists, dosError) && lstat(host.c_str(), &st) == 0;
}
