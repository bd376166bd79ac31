#pragma once
// Writing every presented frame as a PNG file (the player's --dump-frames): the present
// path hands each frame it read back here, written as DIR/frame-NNNNN.png. Frames are
// numbered from 0 in the order they are presented unless the player names the number of
// the frame it runs, which keeps the files on the player's own frame numbers.
#include <cstdint>
#include <string>

/// Makes the folder when it is missing; false with a reason when it cannot be made or is
/// not a folder. An empty path turns dumping off.
bool SetPresentedFrameDumpFolder(const std::string& folder, std::string& error);
bool IsDumpingPresentedFrames();
/// RGBA8 pixels, the bottom row first, as GL reads them; nothing when no folder is set. A
/// failed write is logged with the path and dumping goes on.
void DumpPresentedFrame(const uint8_t* rgba, int width, int height);
/// The number the next presented frame is written under; each written frame moves it on.
void SetPresentedFrameNumber(uint32_t n);
/// The number of frames dumped since the folder was set.
uint32_t GetDumpedFrameCount();
/// The path frame number n goes to.
std::string PresentedFramePath(uint32_t n);
