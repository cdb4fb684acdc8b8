// The installer record in the installer's own image (written there by sfxpack), read once, at
// the first call that needs it, and never changed during a run. An installer as built holds an
// empty record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "payload/installerrecord.h"
#include "payload/productlife.h"

// The record in force, and what its room held: Empty, Sound, or Damaged (then no fields).
const InstallerRecord& CurrentInstallerRecord();
InstallerRecordState CurrentInstallerRecordState();
// The product's life the record holds (licence, run, manifest), read from it once.
const ProductLife& CurrentProductLife();

// Takes the record from a room (the bytes behind its marker). The installer does this with its
// own image's room at the first call that needs it; a test may choose first with a room of its
// own.
void ChooseInstallerRecord(const std::uint8_t* room, std::size_t size);
