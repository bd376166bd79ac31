/*
 * Turns clip bytes into an index of frames, decodes single frames on request, and writes clips in
 * the same layout. Reading goes from file to byte vector to parser, which moves the bytes into the
 * clip and walks them once with a bounds-checked cursor. Frame entries hold offsets into those
 * bytes, so the clip's byte vector must stay as parsed for as long as frames are decoded. The
 * writer emits its fields in the order the parser reads them, so a change to one side needs the
 * same change to the other.
 */
#include "Platform/Host/HostVideoClip.h"

#include <cstdio>
#include <cstring>

#include "Runtime/Files/Compression/Lz4Codec.h"

namespace
{
constexpr uint64_t kMaxClipFile = uint64_t(1) << 30;
constexpr size_t kFrameRecordHeader = 12; // time and block size

// Keeps a reference, so the vector must outlive the cursor. The position never passes the end,
// which is why Remaining cannot wrap below zero.
class Cursor
{
public:
    Cursor(const std::vector<uint8_t>& b) : m_Bytes(b) {}
    size_t Remaining() const { return m_Bytes.size() - m_Pos; }
    size_t Position() const { return m_Pos; }
    bool Skip(size_t n)
    {
        if (n > Remaining())
            return false;
        m_Pos += n;
        return true;
    }
    template <typename T>
    bool Read(T& out)
    {
        // Checked before a byte is taken, so a failed read leaves both the position and out as
        // they were.
        if (sizeof(T) > Remaining())
            return false;
        uint64_t v = 0;
        // Built by shifts, so the result does not depend on the machine's byte order: 2C 01 00 00
        // reads as 300. The final cast restores the sign, so FF FF FF FF read as int32_t is -1.
        for (size_t i = 0; i < sizeof(T); ++i)
            v |= uint64_t(m_Bytes[m_Pos + i]) << (8 * i);
        m_Pos += sizeof(T);
        out = T(v);
        return true;
    }

private:
    const std::vector<uint8_t>& m_Bytes;
    size_t m_Pos = 0;
};

bool Fail(EngineString& error, const char* text)
{
    error = text;
    return false;
}

template <typename T>
void Put(std::vector<uint8_t>& out, T value)
{
    // A negative value is sign-extended to 64 bits here, but only its low sizeof(T) bytes are
    // written: an int32_t of -1 becomes four FF bytes.
    const uint64_t v = uint64_t(value);
    for (size_t i = 0; i < sizeof(T); ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
} // namespace

bool ParseHostVideoClip(std::vector<uint8_t> bytes, HostVideoClip& clip, EngineString& error)
{
    // Nothing is rolled back on failure: clip then holds the bytes and whatever had been read, so
    // use it only after true.
    clip = HostVideoClip();
    clip.bytes = std::move(bytes);
    Cursor c(clip.bytes);
    if (c.Remaining() < kHostVideoHeaderSize)
        return Fail(error, "the clip's header is truncated");
    if (std::memcmp(clip.bytes.data(), kHostVideoMagic, kHostVideoMagicLength) != 0)
        return Fail(error, "not an OrvexVideo clip");
    c.Skip(kHostVideoMagicLength);
    uint32_t version = 0, count = 0;
    // The results of these reads can be ignored: the length check above guarantees 46 bytes, 10 of
    // magic and 36 for these fields.
    c.Read(version);
    c.Read(clip.width);
    c.Read(clip.height);
    c.Read(count);
    c.Read(clip.timescale);
    c.Read(clip.duration);
    c.Read(clip.videoTracks);
    c.Read(clip.audioTracks);
    if (version != kHostVideoVersion)
        return Fail(error, "unsupported clip version");
    // DurationSeconds divides by the timescale, so zero has to be refused here.
    if (clip.timescale <= 0)
        return Fail(error, "the clip's timescale is not positive");
    if (clip.duration < 0)
        return Fail(error, "the clip's duration is negative");
    if (clip.videoTracks > 1)
        return Fail(error, "a clip has at most one video track");
    if (clip.audioTracks > kHostVideoMaxAudioTracks)
        return Fail(error, "too many audio tracks");
    if (clip.videoTracks == 0)
    {
        if (count != 0 || clip.width != 0 || clip.height != 0)
            return Fail(error, "a clip without a video track has frames or a size");
    }
    else if (clip.width == 0 || clip.height == 0 || clip.width > kHostVideoMaxSide || clip.height > kHostVideoMaxSide)
        return Fail(error, "the clip's size is out of range");
    // Bounds count before memory is reserved for it, and divides so that no product can overflow.
    // With 100 bytes left at most 8 records fit, so a count of 9 fails here.
    if (count > c.Remaining() / kFrameRecordHeader)
        return Fail(error, "the frame count is beyond the clip's data");
    clip.frames.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        HostVideoFrameEntry f;
        if (!c.Read(f.time) || !c.Read(f.size))
            return Fail(error, "a frame record is truncated");
        // A time equal to the duration is accepted.
        if (f.time < 0 || f.time > clip.duration)
            return Fail(error, "a frame's time is outside the clip");
        // Equal times fail as well: 0, 5, 5 stops at the third record.
        if (!clip.frames.empty() && f.time <= clip.frames.back().time)
            return Fail(error, "frame times do not rise");
        // Taken before the skip, so it points at the block's first byte. The skip then proves that
        // offset plus size lies within the bytes, which DecodeHostVideoFrame relies on without
        // checking again.
        f.offset = c.Position();
        if (f.size == 0 || !c.Skip(f.size))
            return Fail(error, "a frame's block is beyond the clip's data");
        clip.frames.push_back(f);
    }
    if (c.Remaining() != 0)
        return Fail(error, "bytes follow the last frame");
    return true;
}

bool ReadHostVideoClip(const char* path, HostVideoClip& clip, EngineString& error)
{
    std::vector<uint8_t> bytes;
    // The left side of && finishes first, so bytes is filled before it is moved. When the file
    // cannot be read, clip is left untouched.
    return ReadHostVideoClipFile(path, bytes, error) && ParseHostVideoClip(std::move(bytes), clip, error);
}

bool ReadHostVideoClipFile(const char* path, std::vector<uint8_t>& bytes, EngineString& error)
{
    bytes.clear();
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return Fail(error, "the clip file cannot be opened");
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof(chunk), f)) > 0)
    {
        // Tested before the append, on bytes really read, so the vector never grows past the
        // limit; a file of exactly 1 GiB passes.
        if (bytes.size() + n > kMaxClipFile)
        {
            std::fclose(f);
            return Fail(error, "the clip file is too large");
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    // fread returns 0 both at the end and on an error; only ferror tells them apart, and it must
    // be asked before the file is closed.
    const bool bad = std::ferror(f) != 0;
    std::fclose(f);
    if (bad)
        return Fail(error, "the clip file cannot be read");
    return true;
}

bool DecodeHostVideoFrame(const HostVideoClip& clip, size_t index, uint8_t* out, EngineString& error)
{
    if (index >= clip.frames.size())
        return Fail(error, "no such frame");
    const HostVideoFrameEntry& f = clip.frames[index];
    size_t sourceLength = f.size;
    // Goes in as the room in out and is compared afterwards, so a block that decodes to fewer
    // bytes than a full frame is refused too.
    size_t produced = clip.FrameBytes();
    Lz4Decompressor lz4;
    if (!lz4.Decompress(clip.bytes.data() + f.offset, &sourceLength, out, &produced) || produced != clip.FrameBytes())
        return Fail(error, "a frame does not decode to width x height x 4 bytes");
    return true;
}

std::vector<uint8_t> WriteHostVideoClip(uint32_t width, uint32_t height, int32_t timescale, int64_t duration,
                                        uint32_t audioTracks, const std::vector<std::vector<uint8_t>>& frames,
                                        const std::vector<int64_t>& times)
{
    std::vector<uint8_t> out(kHostVideoMagic, kHostVideoMagic + kHostVideoMagicLength);
    // A size with a zero side is written as having no video track; the parser then accepts it only
    // if both sides and the frame count are zero.
    const bool video = width > 0 && height > 0;
    Put<uint32_t>(out, kHostVideoVersion);
    Put<uint32_t>(out, width);
    Put<uint32_t>(out, height);
    Put<uint32_t>(out, uint32_t(frames.size()));
    Put<int32_t>(out, timescale);
    Put<int64_t>(out, duration);
    Put<uint32_t>(out, video ? 1 : 0);
    Put<uint32_t>(out, audioTracks);
    Lz4Compressor lz4;
    std::vector<uint8_t> block;
    for (size_t i = 0; i < frames.size(); ++i)
    {
        // The block is sized for the worst case, then length shrinks to what was produced, and
        // only that many bytes are appended.
        size_t length = lz4.GetMaxCompressedSize(frames[i].size());
        block.resize(length);
        if (!lz4.Compress(frames[i].data(), frames[i].size(), block.data(), &length, 0))
            length = 0;
        // A frame without a given time gets its index. The parser needs the times to rise and to
        // stay within 0 to duration.
        Put<int64_t>(out, i < times.size() ? times[i] : int64_t(i));
        Put<uint32_t>(out, uint32_t(length));
        out.insert(out.end(), block.begin(), block.begin() + length);
    }
    return out;
}

std::vector<uint8_t> HostVideoTestPatternFrame(uint32_t width, uint32_t height, uint32_t index, uint32_t fps)
{
    static const uint8_t kBars[6][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {0, 255, 255}, {255, 0, 255}, {255, 255, 0}};
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    // An eighth of the width, but at least 1, since it is a divisor below.
    const uint32_t bar = width / 8 > 0 ? width / 8 : 1;
    // Multiplied in 64 bits to avoid overflow. At width 640 a bar is 80 wide, so frame 15 at 30
    // fps is shifted by 40 pixels. With fps 0 the shift is one pixel a frame.
    const uint32_t shift = fps > 0 ? uint32_t(uint64_t(index) * bar / fps) : index;
    const uint32_t block = height / 8 > 0 ? height / 8 : 1;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
        {
            uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
            // Adding width before subtracting keeps the unsigned value from wrapping. With width
            // 64, bar 8 and shift 4, x = 0 gives 60 / 8 = column 7, which is ground, and x = 4
            // gives column 0, the first bar.
            const uint32_t column = (x + width - shift % width) % width / bar;
            const bool onBar = column % 2 == 0 && y >= block;
            // The wrap matters for narrow frames: width 15 has one-pixel bars and columns up to
            // 14, more than the six colours cover.
            const uint8_t* c = kBars[(column / 2) % 6];
            p[0] = onBar ? c[0] : 64;
            p[1] = onBar ? c[1] : 64;
            p[2] = onBar ? c[2] : 64;
            p[3] = 255;
            // Stops at 32 blocks because shifting a 32-bit index further is undefined. The lowest
            // bit is leftmost: frame 5 shows white, black, white, then black.
            if (y < block && x / block < 32)
            {
                const uint8_t bit = (index >> (x / block)) & 1 ? 255 : 0;
                p[0] = p[1] = p[2] = bit;
            }
        }
    return pixels;
}

std::vector<uint8_t> WriteHostVideoTestPattern(uint32_t width, uint32_t height, uint32_t fps, uint32_t count)
{
    std::vector<std::vector<uint8_t>> frames;
    std::vector<int64_t> times;
    for (uint32_t i = 0; i < count; ++i)
    {
        frames.push_back(HostVideoTestPatternFrame(width, height, i, fps));
        times.push_back(i);
    }
    // One tick per frame: 90 frames at 30 fps get times 0 to 89 and duration 90, which is 3
    // seconds. fps must be at least 1 for the parser to accept the clip.
    return WriteHostVideoClip(width, height, int32_t(fps), count, 0, frames, times);
}
