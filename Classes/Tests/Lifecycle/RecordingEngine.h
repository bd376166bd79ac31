#pragma once
// A stand-in for the engine's entry points: the shell's life-cycle tests link it in place
// of the real ones, so each call the shell makes is recorded and the answers are set by the
// test.
#include <string>
#include <vector>

struct RecordingEngine
{
    std::vector<std::string> calls; ///< entry points in calling order (frames and input left out)
    int pauseState = 0;
    int backgroundBehaviour = 0;
    int targetFrameRate = -1;
    int msaaSamples = -1; ///< -1: the caller's default
    bool mainContextFromShell = false; ///< what the present glue's start answered
    std::vector<int> renderingAPIs = {3, 2};
    int frames = 0;
    int pauseMessages[2] = {0, 0}; ///< "OnApplicationPause" with false, true
    std::vector<unsigned> touchCounts; ///< published touches per frame with touches
    bool quitRequestedAtFrame = false;
    int quitAtFrame = -1;
    void (*duringFrame)() = nullptr; ///< runs inside each player-loop frame

    void Reset() { *this = RecordingEngine(); }
    bool Called(const std::string& name) const;
    int Count(const std::string& name) const;
};

RecordingEngine& GetRecordingEngine();
/// The null device as the real device, made once, as the engine's graphics start would.
void EnsureStandInGfxDevice();
