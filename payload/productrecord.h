// The product record: the product data as bytes in a reserved, marked area of the installer's
// own program image, so that one stub serves any product. The packer finds the marker in its
// copy of the stub and writes the record behind it; the stub's size, and so its PayloadOffset,
// never changes. The installer reads the area from its own memory.
//
// The area: the marker (its text and a NUL), then ProductRecordRoom bytes:
//
//   offset  size  field
//        0     2  body length L, little-endian; 0 means no record (TAVO's data)
//        2     4  CRC-32 of the body, little-endian
//        6     L  body: each text in turn as one length byte and its code page 437 bytes:
//                 name, version, title, notice, drive (one letter), directory, the nine
//                 introductory lines, the installation panel's title and its five lines
//   6 + L     ..  zero bytes to the end of the room
//
// A record is sound when its length fits the room, its CRC-32 matches, its texts fill the body
// exactly, and every text keeps its limit (ProductTextProblem). Anything else is damage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "payload/productdata.h"

constexpr char ProductRecordMarker[24] = "TAVO-PRODUCT-RECORD-v1:";
constexpr std::size_t ProductRecordMarkerSize = sizeof ProductRecordMarker;
constexpr std::size_t ProductRecordRoom = 2048;     // the bytes behind the marker
constexpr std::size_t ProductRecordHeaderSize = 6;  // the body length and its CRC-32
constexpr std::size_t ProductRecordTextCount = 6 + IntroLineCount + 1 + PanelLineCount;

// What a product record holds.
enum class ProductRecordState {
    Empty,    // no record: the installer shows TAVO's data
    Sound,    // a record that passes every check
    Damaged,  // a record that fails one; the installer shows TAVO's data
};

// Reads the record from the room behind the marker (`size` bytes; fewer than the room is
// damage). Fills `product` only for a sound record.
ProductRecordState ParseProductRecord(const std::uint8_t* room, std::size_t size,
                                      ProductData& product);

// The room's ProductRecordRoom bytes holding a product; empty when the product is not sound.
std::vector<std::uint8_t> EncodeProductRecord(const ProductData& product);
