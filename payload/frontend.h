// The engine's front end: every contact of an installation pass with the person running it goes
// through one EngineFrontEnd, owned by whoever sets up the pass (the full-screen installer draws
// its status panel and message boxes; the command-line tools print lines). The engine never
// draws or reads a key itself.
//
// A message is the engine's own text: up to four lines of what happened and the line that says
// what a key does next, with the member it concerns and what kind of fault it is, so that a
// line-oriented front end can say it in one line and a caller can count it.
#pragma once

#include <cstdint>
#include <string>

// What went wrong, as a caller counts it.
enum class EngineFault : std::uint8_t {
    MemberSkipped,     // an unknown method, or no memory for the decoder: the member is passed over
    MemberCannotOpen,  // the system refuses to create the member's file (a permission, a full disk)
    MemberRefused,     // what stands in the destination refuses the member (a directory or a
                       // read-only file of its name, a symbolic link on its way), or its name
                       // leaves the destination
    CrcMismatch,       // the member's data does not give its stored CRC-32
    MemberDataDamaged,      // the decoder met damaged data in the member
    DirectoryCannotBeMade,  // a directory of a member's path cannot be made: the pass stops
    ArchiveCannotOpen,      // the archive's file cannot be opened: the pass stops
    ArchiveDamaged,         // a header, a size or the file's end is wrong: the pass stops
};

struct EngineMessage {
    EngineFault fault;     // what kind of fault it is
    std::string member;    // the member's name as stored ("\" separators), empty for none
    std::string lines[4];  // the engine's text, line by line (some may be empty)
    std::string prompt;    // what a key does next, as the installer's box says it
    int hostError;         // the system's error number behind it, 0 when none
    std::string plain;     // the fault in plain words for a line of its own, after the path it
                           // concerns and before the system's reason ("damaged: CRC 1A2B3C4D,
                           // expected 5E6F7A8B"); empty: the lines above say it
};

// The engine's calls on the person. Every member is set by the front end; none may be null.
struct EngineFrontEnd {
    // The current action ("Installing: NAME").
    void (*ShowAction)(const std::string& text);
    // The file and overall progress: `part` of `total` bytes of member data.
    void (*DrawFileBar)(std::int32_t part, std::int32_t total);
    void (*DrawOverallBar)(std::int32_t part, std::int32_t total);
    // A fault the pass goes on after, once it has been seen (the installer waits for a key).
    void (*MessageWait)(const EngineMessage& message);
    // The member's file cannot be created: the installer shows it on the action line and waits
    // for a line of input; the member is then passed over.
    void (*CouldNotOpen)(const EngineMessage& message);
    // A fault that stops the pass: said here, then the engine throws PassStop.
    void (*FatalStop)(const EngineMessage& message);
    // A member's extraction has ended: `sound` when it was installed (or checked) with its CRC.
    void (*MemberEnd)(const std::string& member, bool sound);
    // The pass has walked every member to the archive's end.
    void (*PassEnd)();
};

// Thrown when a pass cannot go on, after its front end's FatalStop (when `told`); caught by the
// caller that set the pass up, which cleans up with EndPass and decides what comes next.
struct PassStop {
    EngineMessage message;  // what stopped it
    bool told;              // the front end was given the message (false: a silent give-up)
};
