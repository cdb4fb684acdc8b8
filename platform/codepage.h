// Code page 437, the character set of every name and text inside the installer, and its
// conversion to and from UTF-8, the form of host file names and terminal output.
//
// Each of the 256 codes has one Unicode character: the printable ASCII codes stand for
// themselves, 1..31 and 127 for their display glyphs (smileys, arrows, the house), 128..255 for
// the accented letters, line pieces and blocks of the code page. Code 0 stands for U+0000.
//
// Names reach the user's terminal through ShownName alone: a name in the code page as its
// glyphs, a host name as its UTF-8 with every byte that could steer the terminal or hide the
// name's text spelled out.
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

// What a name to be shown is written in: code page 437 (a member's name, a text of the
// archive) or the host's own bytes (a path, an argument, a variable of the environment).
enum class NameSet { Cp437, Host };
// A name as every program of ours prints it. Code page 437 gives each code's glyph, as the
// screen shows it, and "\x00" for code 0. Host bytes stay as they are where they are UTF-8 and
// printable; a control character of C0 and DEL becomes "\x1b", of C1 "\u0085", a byte that is
// not UTF-8 "\xff", and a mark that turns or embeds the writing direction (or separates lines)
// "\u202e". The result is printable UTF-8 that shows every byte of the name, and passing it
// through again changes nothing.
std::string ShownName(std::string_view name, NameSet set);
