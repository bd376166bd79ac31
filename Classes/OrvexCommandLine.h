#pragma once
// The player program's command line: the host's options (HostApplication.h), the frame
// limit and --help, checked whole before anything starts. Arguments with one leading dash
// (such as -batchmode) belong to the engine and pass unchecked.
#include <cstdint>
#include <cstdio>
#include <string>

struct OrvexPlayerOptions
{
    uint64_t frames = 10; ///< --frames: the run ends after frames 0 to frames - 1
    bool help = false;    ///< --help: print the options and exit 0
    std::string bundle;   ///< --bundle
    std::string dumpFrames; ///< --dump-frames: the folder every presented frame is written to
    std::string audioOut;   ///< --audio-out: the WAV file the mixed audio output is written to
};

/// False with error saying what was wrong (one line, no program name) when the line is
/// refused. --help anywhere wins over every other problem.
bool ParseOrvexPlayerCommandLine(int argc, char** argv, OrvexPlayerOptions& out, std::string& error);
/// False with error when the bundle folder is missing or holds no Data folder.
bool CheckOrvexPlayerBundle(const std::string& bundle, std::string& error);
/// The usage line and one line per option.
void PrintOrvexPlayerHelp(FILE* to);
