// The clip format: what the writer makes reads back frame for frame, and every damaged
// header, index or block fails with an error instead of reading past the bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "Platform/Host/HostVideoClip.h"

namespace
{
// Stores v with its lowest byte first, as the format does: 8193 becomes 01 20 00 00. The caller
// must leave four bytes from at onward, as nothing checks the range.
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

// Offsets of the header's fields.
constexpr size_t kWidth = 14, kHeight = 18, kCount = 22, kTimescale = 26, kDuration = 30, kVideoTracks = 38;
// The frame index follows the header directly. An entry begins with the frame's time, and the
// damage cases patch its block field 8 bytes further on.
constexpr size_t kFirstFrame = kHostVideoHeaderSize;
} // namespace

TEST(HostVideoClip, ATestPatternReadsBackFrameForFrame)
{
    HostVideoClip clip;
    EngineString error;
    // 15 frames at 30 per second last 15 / 30 = 0.5 s.
    ASSERT_TRUE(ParseHostVideoClip(WriteHostVideoTestPattern(64, 48, 30, 15), clip, error)) << error.c_str();
    EXPECT_EQ(clip.width, 64u);
    EXPECT_EQ(clip.height, 48u);
    EXPECT_EQ(clip.timescale, 30);
    EXPECT_DOUBLE_EQ(clip.DurationSeconds(), 0.5);
    EXPECT_EQ(clip.videoTracks, 1u);
    ASSERT_EQ(clip.frames.size(), 15u);
    // The decoder gets a bare pointer, so the buffer must already hold one whole frame.
    std::vector<uint8_t> pixels(clip.FrameBytes());
    for (uint32_t i = 0; i < 15; ++i)
    {
        EXPECT_EQ(clip.frames[i].time, int64_t(i));
        ASSERT_TRUE(DecodeHostVideoFrame(clip, i, pixels.data(), error)) << error.c_str();
        // Compares with a freshly generated frame, which works because the pattern depends only on
        // size, frame number and rate.
        EXPECT_EQ(pixels, HostVideoTestPatternFrame(64, 48, i, 30)) << "frame " << i;
    }
    // The frame number's blocks and the moving bars make every frame differ.
    EXPECT_NE(HostVideoTestPatternFrame(64, 48, 1, 30), HostVideoTestPatternFrame(64, 48, 2, 30));
}

TEST(HostVideoClip, AClipWithoutVideoHasNoFramesAndKeepsItsAudioCount)
{
    HostVideoClip clip;
    EngineString error;
    // A size of 0 x 0 is accepted here because there is no video track; with one, a zero width is
    // an error, as the damaged clips show.
    ASSERT_TRUE(ParseHostVideoClip(WriteHostVideoClip(0, 0, 1000, 700, 2, {}, {}), clip, error)) << error.c_str();
    EXPECT_EQ(clip.videoTracks, 0u);
    EXPECT_EQ(clip.audioTracks, 2u);
    EXPECT_TRUE(clip.frames.empty());
}

TEST(HostVideoClip, DamagedClipsFailWithAnError)
{
    // Three frames with the times 0, 1 and 2, the smallest clip that gives the index cases below
    // something to contradict.
    const std::vector<uint8_t> good = WriteHostVideoTestPattern(8, 8, 30, 3);
    struct Case
    {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    // Each row breaks one rule. A count of 4 claims an index entry that was never written, a
    // duration of 1 leaves the frame at time 2 outside, and a first time of 2 falls to 1 at the
    // next frame. A byte missing or left over at the end is refused too.
    const Case cases[] = {
        {"empty", [](std::vector<uint8_t>& b) { b.clear(); }},
        {"truncated header", [](std::vector<uint8_t>& b) { b.resize(kHostVideoHeaderSize - 1); }},
        {"other magic", [](std::vector<uint8_t>& b) { b[0] = 'X'; }},
        {"version 2", [](std::vector<uint8_t>& b) { PutU32(b, 10, 2); }},
        {"zero width", [](std::vector<uint8_t>& b) { PutU32(b, kWidth, 0); }},
        {"height beyond 8192", [](std::vector<uint8_t>& b) { PutU32(b, kHeight, 8193); }},
        {"frame count beyond the data", [](std::vector<uint8_t>& b) { PutU32(b, kCount, 0x7FFFFFFF); }},
        {"one frame more than written", [](std::vector<uint8_t>& b) { PutU32(b, kCount, 4); }},
        {"zero timescale", [](std::vector<uint8_t>& b) { PutU32(b, kTimescale, 0); }},
        {"time past the duration", [](std::vector<uint8_t>& b) { PutU32(b, kDuration, 1); }},
        {"two video tracks", [](std::vector<uint8_t>& b) { PutU32(b, kVideoTracks, 2); }},
        {"falling times", [](std::vector<uint8_t>& b) { PutU32(b, kFirstFrame, 2); }},
        {"block beyond the data", [](std::vector<uint8_t>& b) { PutU32(b, kFirstFrame + 8, 0x10000000); }},
        {"truncated last block", [](std::vector<uint8_t>& b) { b.pop_back(); }},
        {"trailing bytes", [](std::vector<uint8_t>& b) { b.push_back(0); }},
    };
    for (const Case& c : cases)
    {
        // A fresh copy per row, so that damages do not add up and hide which check failed.
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        HostVideoClip clip;
        EngineString error;
        EXPECT_FALSE(ParseHostVideoClip(bytes, clip, error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
}

TEST(HostVideoClip, AFrameDecodingToTheWrongLengthFailsWhenDecoded)
{
    // Frames of 4 x 4 pixels in a header that says 8 x 8: the index is sound, the blocks short.
    std::vector<std::vector<uint8_t>> frames = {HostVideoTestPatternFrame(4, 4, 0, 30)};
    // Written as a consistent 4 x 4 clip first; only the two size fields are changed afterwards,
    // so the index and blocks still agree.
    std::vector<uint8_t> bytes = WriteHostVideoClip(4, 4, 30, 1, 0, frames, {0});
    PutU32(bytes, kWidth, 8);
    PutU32(bytes, kHeight, 8);
    HostVideoClip clip;
    EngineString error;
    // Parsing succeeds because it does not unpack the blocks; the wrong length comes to light only
    // when a frame is decoded.
    ASSERT_TRUE(ParseHostVideoClip(bytes, clip, error)) << error.c_str();
    // Sized for the 8 x 8 the header claims, which is what the decoder is entitled to fill.
    std::vector<uint8_t> pixels(clip.FrameBytes());
    EXPECT_FALSE(DecodeHostVideoFrame(clip, 0, pixels.data(), error));
    EXPECT_NE(std::string(error.c_str()).find("decode"), std::string::npos) << error.c_str();
    // The clip holds one frame, so index 1 is already past the end.
    EXPECT_FALSE(DecodeHostVideoFrame(clip, 1, pixels.data(), error)) << "no such frame";
}

TEST(HostVideoClip, AMissingFileFailsToRead)
{
    HostVideoClip clip;
    EngineString error;
    // A file that cannot be opened also has to leave an error text, not just answer false.
    EXPECT_FALSE(ReadHostVideoClip("/nonexistent/clip.ovideo", clip, error));
    EXPECT_FALSE(error.empty());
}
