#pragma once
// Writing every presented frame as a PNG file (the player's --dump-frames): the present
// path hands each frame it read back here, and the frames are numbered from 0 in the order
// they were presented, as DIR/frame-NNNNN.png.
#include <cstdint>
#include <string>

/// Makes the folder when it is missing; false with a reason when it cannot be made or is
/// not a folder. An empty path turns dumping off.
bool SetPresentedFrameDumpFolder(const std::string& folder, std::string& error);
bool IsDumpingPresentedFrames();
/// RGBA8 pixels, the bottom row first, as GL reads them; nothing when no folder is set. A
/// failed write is logged with the path and dumping goes on.
void DumpPresentedFrame(const uint8_t* rgba, int width, int height);
/// The number of frames dumped since the folder was set.
uint32_t GetDumpedFrameCount();
/// The path frame number n goes to.
std::string PresentedFramePath(uint32_t n);
