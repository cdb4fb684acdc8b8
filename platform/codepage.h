// Code page 437, the character set of every name and text inside the installer, and its
// conversion to and from UTF-8, the form of host file names and terminal output.
//
// Each of the 256 codes has one Unicode character: the printable ASCII codes stand for
// themselves, 1..31 and 127 for their display glyphs (smileys, arrows, the house), 128..255 for
// the accented letters, line pieces and blocks of the code page. Code 0 stands for U+0000.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The Unicode character of a code page 437 code.
char32_t Cp437ToUnicode(std::uint8_t code);
// The code of a Unicode character, or -1 when code page 437 has none. ASCII control characters
// map to their own codes, as do the display glyphs that stand for them.
int UnicodeToCp437(char32_t ch);
// Decodes one UTF-8 character at `pos` and moves past it; -1 for an invalid sequence (pos then
// moves one byte).
long DecodeUtf8(std::string_view text, std::size_t& pos);
// A code page 437 text as UTF-8.
std::string Cp437ToUtf8(std::string_view text);
// A UTF-8 text in code page 437; false (and `out` unspecified) when the text is not valid UTF-8
// or holds a character the code page lacks.
bool Utf8ToCp437(std::string_view text, std::string& out);
// The same, with every character that cannot be converted (and every invalid byte) as "?".
std::string Utf8ToCp437Lossy(std::string_view text);
// Appends the UTF-8 form of one Unicode character.
void AppendUtf8(std::string& out, char32_t ch);
