// The line-oriented engine front end, for the command-line tools: no screen, no keys. Each
// message becomes one line on standard error: the path it concerns, the fault in plain words
// and the system's reason; nothing ever waits. It counts the faults a pass met, by kind, for the
// caller's exit code.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "payload/frontend.h"

// What the front end prints for each member that ends.
enum class MemberLines : std::uint8_t {
    None,     // nothing
    Verdict,  // "OK      NAME" or "FAILED  NAME" on standard output
    Names,    // the name of every member installed, on standard error
};

struct LineFaults {
    int membersEnded = 0;   // members whose extraction (or check) ended, sound or not
    int membersFailed = 0;  // of them, those not installed sound
    int member = 0;         // members skipped, refused (by their name or by what stands in the
                            // destination), damaged or failing their CRC
    int create = 0;         // files or directories the system would not make
    int archive = 0;        // the archive could not be opened or is damaged
};

struct LineSettings {
    std::string program;                      // the prefix of every line ("sfxpack")
    MemberLines members = MemberLines::None;  // what each member's end prints
    bool quiet = false;                       // print only faults
    bool progress = false;                    // an overall progress line, rewritten in place
    std::string destination;  // host directory the members go to ("": none); a message names a
                              // member by its host path there
};

// Sets the front end up for a new pass: its settings, and no faults counted.
void StartLineFrontEnd(const LineSettings& settings);
// The front end itself, for InstallRequest.FrontEnd.
const EngineFrontEnd& LineFrontEnd();
// The faults counted since StartLineFrontEnd.
const LineFaults& LineFaultsSeen();
// Prints one line of the front end's own (a fault the caller found) on standard error.
void PrintLineMessage(const EngineMessage& message);
// Clears a progress line that is showing, before other output.
void ClearProgressLine();
// The one line a message says: the path it concerns (the member's below the destination, else
// the archive's), its plain words, then the system's reason; names and texts in UTF-8. A
// message without plain words says its non-empty lines instead.
std::string MessageLine(const EngineMessage& message);
