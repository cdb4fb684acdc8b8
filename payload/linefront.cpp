// The line-oriented engine front end. State: its settings, the faults counted since it was
// started, and the percentage the progress line shows (none while no line is showing).
#include "payload/linefront.h"

#include <cstring>

#include "payload/archive.h"
#include "payload/pass.h"
#include "platform/codepage.h"

namespace {

constexpr int NoPercent = -1;

struct LineState {
    LineSettings settings;
    LineFaults faults;
    int shownPercent = NoPercent;  // what the progress line shows; NoPercent when none shows
};

LineState Line;

// The action line is the installer's; a line front end has none.
void NoAction(const std::string&) {}

// The file bar has no line of its own.
void NoBar(std::int32_t, std::int32_t) {}

// The overall progress line, written again only when its percentage changes.
void ProgressLine(std::int32_t part, std::int32_t total) {
    if (!Line.settings.progress || Line.settings.quiet || total <= 0) return;
    std::int64_t percent = static_cast<std::int64_t>(part) * 100 / total;
    if (percent < 0) percent = 0;
    if (percent > 100) percent = 100;
    if (percent == Line.shownPercent) return;
    Line.shownPercent = static_cast<int>(percent);
    std::fprintf(stderr, "\r%s: %3d%%", ShownName(Line.settings.program, NameSet::Host).c_str(),
                 Line.shownPercent);
    std::fflush(stderr);
}

// Counts a message by what the caller's exit code makes of it.
void CountFault(const EngineMessage& m) {
    switch (m.fault) {
        case EngineFault::MemberCannotOpen:
        case EngineFault::DirectoryCannotBeMade:
            ++Line.faults.create;
            break;
        case EngineFault::ArchiveCannotOpen:
        case EngineFault::ArchiveDamaged:
            ++Line.faults.archive;
            break;
        case EngineFault::MemberRefused:
        case EngineFault::MemberSkipped:
        case EngineFault::CrcMismatch:
        case EngineFault::MemberDataDamaged:
            ++Line.faults.member;
            break;
    }
}

// A message: counted, then printed as one line.
void Report(const EngineMessage& m) {
    CountFault(m);
    PrintLineMessage(m);
}

// A member's end: counted, and printed as the settings ask.
void MemberDone(const std::string& member, bool sound) {
    ++Line.faults.membersEnded;
    if (!sound) ++Line.faults.membersFailed;
    std::string name = HostMemberName(member);
    switch (Line.settings.members) {
        case MemberLines::None:
            break;
        case MemberLines::Verdict:
            std::printf("%s%s\n", sound ? "OK      " : "FAILED  ", name.c_str());
            break;
        case MemberLines::Names:
            if (!sound || Line.settings.quiet) break;
            ClearProgressLine();
            std::fprintf(stderr, "%s\n", name.c_str());
            // The progress line comes back at the next change.
            break;
    }
}

// The pass's end: the progress line goes.
void PassDone() {
    ClearProgressLine();
}

constexpr EngineFrontEnd Lines = {NoAction, NoBar,  ProgressLine, Report,
                                  Report,   Report, MemberDone,   PassDone};

// The text with its leading and trailing spaces cut.
std::string Trimmed(const std::string& text) {
    std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

void StartLineFrontEnd(const LineSettings& settings) {
    Line.settings = settings;
    Line.faults = LineFaults{};
    Line.shownPercent = NoPercent;
}

const EngineFrontEnd& LineFrontEnd() {
    return Lines;
}

const LineFaults& LineFaultsSeen() {
    return Line.faults;
}

std::string MessageLine(const EngineMessage& m) {
    std::string text;
    if (!m.member.empty()) {
        const std::string& dir = Line.settings.destination;
        text = (dir.empty() ? "" : ShownName(dir, NameSet::Host) + "/") + HostMemberName(m.member) +
               ":";
    }
    if (!m.plain.empty()) {
        // The path it concerns (the member's, else the archive's), the fault, the reason.
        if (text.empty() && !Request.ArchivePath.empty())
            text = ShownName(Request.ArchivePath, NameSet::Host) + ":";
        text += (text.empty() ? "" : " ") + m.plain;
        if (m.hostError != 0) text += std::string(": ") + std::strerror(m.hostError);
        return text;
    }
    for (const std::string& line : m.lines) {
        std::string part = Trimmed(line);
        if (part.empty()) continue;
        if (!text.empty()) text += ' ';
        text += ShownName(part, NameSet::Cp437);
    }
    if (m.hostError != 0)
        text += std::string(text.empty() ? "" : ": ") + std::strerror(m.hostError);
    return text;
}

void PrintLineMessage(const EngineMessage& m) {
    ClearProgressLine();
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", ShownName(Line.settings.program, NameSet::Host).c_str(),
                 MessageLine(m).c_str());
}

void ClearProgressLine() {
    if (Line.shownPercent == NoPercent) return;
    Line.shownPercent = NoPercent;
    std::fprintf(stderr, "\r\033[K");
}
