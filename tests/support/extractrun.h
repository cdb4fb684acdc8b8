// Running the payload engine end to end inside a fresh test process: drive C: on a temporary
// directory, an archive file of the test's making, a pass set up as the main sequence sets it up
// (BeginPass, the full-screen front end), and the headless console with the screen toolkit. Keys
// for the boxes a run opens are queued with HeadlessPushKey before RunExtraction.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>
#include <vector>

struct ExtractionOutcome {
    bool returned;  // ExtractPayload came back (the program did not end inside it)
    int exitCode;   // the program's exit code
};

// Maps drive C: to a fresh directory (before any drive call), sets TZ to UTC, starts the
// headless console and the toolkit, allocates the buffers, and sets DestDir "C:\", one mask
// "*.*". Call once, first, in a FRESH_TEST.
void PrepareExtraction();
// The host directory of drive C:, and the host path of a name below it ("/" separators).
std::string DriveC();
std::string OnDriveC(const std::string& relative);
// Writes the installer file: `prefixLength` filler bytes, then the archive; points ArchivePath
// at it and makes the stream start behind the filler.
void UseArchive(const std::string& archive, std::size_t prefixLength = 0);
// The host path of the installer file UseArchive wrote.
std::string ArchiveFile();
// Runs ExtractPayload as the program's body. With `asInstaller`, the screen is saved into slot
// 1 and ExitHandler installed first, as the main sequence does, so the run's whole end shows.
ExtractionOutcome RunExtraction(bool asInstaller = false);
// The modification time a DOS stamp stands for, in UTC (the zone PrepareExtraction sets).
std::time_t StampTime(std::uint16_t date, std::uint16_t time);
// The modification time of a host file.
std::time_t ModTime(const std::string& hostPath);

// The five text lines of the message box (rows 19..23, columns 5..76) as the grid stood when
// the scripted key number `key` (from 0) was read; empty when fewer keys were read.
std::vector<std::string> BoxLinesAtKey(std::size_t key);
// The same five lines as a message box with these texts shows them, each centred.
std::vector<std::string> BoxLines(const std::string& line1, const std::string& line2,
                                  const std::string& line3, const std::string& line4,
                                  const std::string& line5);
// Expects a run that a stop ended: the program ended inside ExtractPayload with exit code 0
// and InstallAborted set, after exactly one box since key number `keysBefore`, which showed
// `box` (the exit handler adds none). `what` names the case in a failure.
void ExpectStoppedWithBox(const ExtractionOutcome& outcome, std::size_t keysBefore,
                          const std::vector<std::string>& box, const std::string& what = "");
