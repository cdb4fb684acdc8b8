// The output sink: creates the current member's file (and the missing directories of its path),
// collects the extracted bytes in OutBuffer (IoBufferSize bytes, owned by the main sequence),
// writes the buffer out the moment it is full and at the member's end, stamps the stored DOS
// date and time and closes the file.
//
// The CRC-32 register `Sink.RunningCrc` is advanced over runs of the buffer rather than byte by
// byte: `Crc.folded` counts the bytes at the buffer's start that it already covers. Whenever the
// buffer is written out, or UpdateRunningCrc is called, the register is exactly what the byte by
// byte rule (CrcUpdate per byte) gives; the runs go through CrcOverRun (decode/crc32).
#include "payload/output.h"

#include <cstring>

#include "installer/config.h"
#include "installer/exithandler.h"
#include "installer/paths.h"
#include "payload/archive.h"

OutputSink Sink = {};

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

// How much of the buffer the register already covers.
struct CrcProgress {
    std::uint16_t folded = 0;  // bytes at the start of OutBuffer folded into RunningCrc
};

CrcProgress Crc;

}  // namespace

// Creates (or empties) the file DestDir + MemberName, making the directories of its path first;
// false when the file cannot be created.
bool CreateOutput() {
    if (MemberName.find('\\') != std::string::npos) {
        std::string dir = PathPart(1, DestDir + MemberName);
        if (!CreateDirPath(dir)) {
            FatalStop("Unable to create:", "", dir, "",
                      "Aborting installation process... Press ANY Key");
        }
    }
    CreateForWrite(Sink.OutFile, DestDir + MemberName);
    if (!IoOk()) return false;
    Sink.OutPos = 1;
    Crc.folded = 0;
    return true;
}

void UpdateRunningCrc() {
    std::uint16_t waiting = static_cast<std::uint16_t>(Sink.OutPos - 1);
    Sink.RunningCrc =
        CrcOverRun(Sink.RunningCrc, Sink.OutBuffer + Crc.folded, waiting - Crc.folded);
    Crc.folded = waiting;
}

// Writes the waiting bytes to the file; a failed or short write ends the program.
void FlushOutput() {
    if (Sink.OutPos == 1) return;
    UpdateRunningCrc();
    WriteBlock(Sink.OutFile, Sink.OutBuffer, Sink.OutPos - 1u);
    Sink.OutPos = 1;
    Crc.folded = 0;
}

// Flushes, stamps the member's stored date and time (a refusal is ignored) and closes.
void FinishOutput() {
    FlushOutput();
    SetFileStamp(Sink.OutFile, DosStamp{Header.FileDate, Header.FileTime});
    CloseFile(Sink.OutFile);
    IoResult();
}

// Eight hexadecimal digits, most significant first, and the letter "h".
std::string Hex8(std::uint32_t value) {
    std::string text(9, 'h');
    for (int i = 0; i < 8; ++i) text[i] = HexDigits[(value >> (28 - 4 * i)) & 0xF];
    return text;
}
