#pragma once
// Our clip format, which the host's AV layer plays. Little-endian:
//   "OrvexVideo", u32 version (1), u32 width, u32 height, u32 frame count, i32 timescale,
//   i64 duration, u32 video-track count (0 or 1), u32 audio-track count,
//   then per frame: i64 presentation time, u32 block size, an LZ4 block of BGRA rows
//   (width x height x 4 bytes, top row first).
// Times are in units of the timescale. The reader checks the whole index against the bytes
// it has before anything is decoded, so a damaged file fails at open, never mid-play, but for
// a block that decodes wrongly, which only its decoding finds.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/EngineString.h"

constexpr char kHostVideoMagic[] = "OrvexVideo";
constexpr size_t kHostVideoMagicLength = 10;
constexpr uint32_t kHostVideoVersion = 1;
constexpr uint32_t kHostVideoMaxSide = 8192;
constexpr uint32_t kHostVideoMaxAudioTracks = 64;
constexpr size_t kHostVideoHeaderSize = kHostVideoMagicLength + 4 * 6 + 8 + 4;

struct HostVideoFrameEntry
{
    int64_t time = 0;
    size_t offset = 0; ///< of the LZ4 block in the clip's bytes
    uint32_t size = 0;
};

struct HostVideoClip
{
    uint32_t width = 0, height = 0;
    int32_t timescale = 1;
    int64_t duration = 0;
    uint32_t videoTracks = 0, audioTracks = 0;
    std::vector<HostVideoFrameEntry> frames;
    std::vector<uint8_t> bytes; ///< the whole file

    size_t FrameBytes() const { return size_t(width) * height * 4; }
    double DurationSeconds() const { return double(duration) / double(timescale); }
};

/// Parses bytes (taken) into clip; false with error set on the first fault.
bool ParseHostVideoClip(std::vector<uint8_t> bytes, HostVideoClip& clip, EngineString& error);
/// The same from a file of at most 1 GiB.
bool ReadHostVideoClip(const char* path, HostVideoClip& clip, EngineString& error);
/// Only the file's bytes (at most 1 GiB).
bool ReadHostVideoClipFile(const char* path, std::vector<uint8_t>& bytes, EngineString& error);
/// Frame index's BGRA rows into out (FrameBytes long); false with error when the block does
/// not decode to exactly that length.
bool DecodeHostVideoFrame(const HostVideoClip& clip, size_t index, uint8_t* out, EngineString& error);

/// A clip's bytes from frames of BGRA rows (each width x height x 4) shown at times.
std::vector<uint8_t> WriteHostVideoClip(uint32_t width, uint32_t height, int32_t timescale, int64_t duration,
                                        uint32_t audioTracks, const std::vector<std::vector<uint8_t>>& frames,
                                        const std::vector<int64_t>& times);
/// Frame index of the test pattern: bars moving right by one bar width a second over a
/// grey ground, and the frame number as a row of white (1) and black (0) blocks at the top.
std::vector<uint8_t> HostVideoTestPatternFrame(uint32_t width, uint32_t height, uint32_t index, uint32_t fps);
/// A whole test-pattern clip of count frames at fps (timescale fps, duration count).
std::vector<uint8_t> WriteHostVideoTestPattern(uint32_t width, uint32_t height, uint32_t fps, uint32_t count);
