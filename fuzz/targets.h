// The bodies of the fuzz targets. Each takes one input of any bytes and returns 0, or -1 for an
// input it refuses to run (one too large to keep a run small), which libFuzzer then keeps out of
// its corpus. The libFuzzer entry point of each target and the test that replays the corpora
// and the regression cases both call these, so a case behaves the same in both.
#pragma once

#include <cstddef>
#include <cstdint>

// The input is an archive: one extraction pass over it into C:\OUT\ with the mask "*.*".
int FuzzArchiveWalk(const std::uint8_t* data, std::size_t size);
// The input is one shrunk member's data, extracted as the only member of an archive.
int FuzzUnshrink(const std::uint8_t* data, std::size_t size);
// The input is a mask and a member name, matched both ways, with the properties of matching.
int FuzzMatching(const std::uint8_t* data, std::size_t size);
// The input is the arguments of a line edit and the keys typed into it.
int FuzzLineEditor(const std::uint8_t* data, std::size_t size);
// The input is bytes from a terminal in chunks, with the clock's steps between them.
int FuzzTermKeys(const std::uint8_t* data, std::size_t size);
// The input is a product record's room, parsed as the installer parses its own.
int FuzzProductRecord(const std::uint8_t* data, std::size_t size);
// The input is a compiled terminfo entry, read, and expanded as a template too.
int FuzzTerminfo(const std::uint8_t* data, std::size_t size);
// The input is a zone file's bytes or a POSIX zone rule, read and converted both ways.
int FuzzLocalZone(const std::uint8_t* data, std::size_t size);
// The input is a seal's field data and an archive, checked as the installer checks its own.
int FuzzSealCheck(const std::uint8_t* data, std::size_t size);
// The input is a manifest's text, read as an upgrade or an uninstall reads it, and written back.
int FuzzManifest(const std::uint8_t* data, std::size_t size);
