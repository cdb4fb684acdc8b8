// The methods an installer declares it decodes beyond stored (0) and shrunk (1): the data of
// its installer record's Methods field, one byte per method number, in increasing order with
// none repeated (for example {8} or {8, 14}). An installer that declares none treats every
// method but 0 and 1 as unknown, as the plain stub always has.
#pragma once

#include <cstdint>
#include <vector>

#include "payload/installerrecord.h"

// The methods a record declares: its Methods field's bytes, or none. A field whose bytes are
// out of order, repeated, or name 0 or 1 declares none.
std::vector<std::uint8_t> DeclaredMethodsOf(const InstallerRecord& record);

// Puts the declaration of `methods` (any order; 0 and 1 left out) into the record: its Methods
// field, or no such field when none remain.
void DeclareMethods(InstallerRecord& record, std::vector<std::uint8_t> methods);

// Whether `method` is one of `declared`.
bool MethodDeclared(const std::vector<std::uint8_t>& declared, std::uint16_t method);
