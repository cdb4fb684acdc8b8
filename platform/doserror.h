// The DOS error codes the file and drive services report, and the one table from a host error
// (errno) to the DOS code, which depends on the operation that failed.
#pragma once

#include <cstdint>

// DOS codes for host errors.
constexpr std::uint16_t DosFileNotFound = 2;
constexpr std::uint16_t DosPathNotFound = 3;
constexpr std::uint16_t DosTooManyOpenFiles = 4;
constexpr std::uint16_t DosAccessDenied = 5;
constexpr std::uint16_t DosInvalidHandle = 6;
constexpr std::uint16_t DosNoMoreFiles = 18;
constexpr std::uint16_t DosDiskReadError = 100;
constexpr std::uint16_t DosDiskWriteError = 101;
constexpr std::uint16_t DosFileNotOpen = 103;
constexpr std::uint16_t DosWriteProtected = 150;
constexpr std::uint16_t DosSeekError = 156;
constexpr std::uint16_t DosHardwareFailure = 162;

// What a host error means to DOS depends on what was being done.
enum class DosOperation { Open, Create, Read, Write, Seek, Close, MakeDir, Find };
// The DOS code of the host error `hostErrno` met while doing `op`.
std::uint16_t DosErrorCode(int hostErrno, DosOperation op);
