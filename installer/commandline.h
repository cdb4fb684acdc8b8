// The installer's command line. Started with no arguments the installer is the full-screen
// program; with any, the command line runs one of its modes (help, version, a listing, a check,
// an unattended installation into a host directory) without a console, and never reads
// standard input.
#pragma once

// Parses the arguments (GNU style) and runs the mode they ask for; returns the exit code.
int RunCommandLine(int argc, char** argv);
