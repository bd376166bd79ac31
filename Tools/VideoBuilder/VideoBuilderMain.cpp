// orvex-video: writes clips of our own format (Platform/Host/HostVideoClip.h), a test
// pattern or a list of PNG pictures, and prints a clip's header.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Platform/Host/HostVideoClip.h"
#include "Runtime/Graphics/Image/ImageDecoder.h"
#include "Tools/ToolCommandLine.h"

namespace
{
const char* const kTool = "orvex-video";
const char* const kUsage =
    "usage: orvex-video pattern [--width W] [--height H] [--fps F] [--frames N] [--force] -o OUT\n"
    "       orvex-video pack [--fps F] [--force] -o OUT PICTURE.png...\n"
    "       orvex-video info CLIP\n"
    "A pattern is moving bars with the frame number as blocks (default 64x48, 30 fps, 15 frames);\n"
    "pack takes PNG pictures of one size, one frame each. Sides 1..8192, fps 1..1000.\n";

// Leaves value untouched and succeeds when the option was not given, so the caller's initial value
// serves as the default. Otherwise the whole text has to be a number in range: "12x" stops at the
// x and is refused, and so is an empty text.
bool Number(const ToolCommandLine& line, const char* option, uint32_t low, uint32_t high, uint32_t& value)
{
    const char* text = line.GetValue(option);
    if (!text)
        return true;
    char* end = nullptr;
    const unsigned long v = std::strtoul(text, &end, 10);
    if (!*text || *end || v < low || v > high)
    {
        std::fprintf(stderr, "%s: %s takes a whole number from %u to %u\n", kTool, option, low, high);
        return false;
    }
    value = uint32_t(v);
    return true;
}

// The check for an existing file sits here, after the clip has been built, so both writing modes
// share it; a refusal leaves the old file as it was.
bool Write(const char* path, const std::vector<uint8_t>& bytes, bool force)
{
    if (!MayWriteOutput(kTool, path, force))
        return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out)
    {
        std::fprintf(stderr, "%s: cannot write %s\n", kTool, path);
        return false;
    }
    return true;
}

// Width and height are set from the PNG header before the pixels are decoded, so after a failure
// the outputs may already have changed. Pack passes fresh variables for each picture.
bool ReadPicture(const std::string& path, uint32_t& width, uint32_t& height, std::vector<uint8_t>& pixels)
{
    // Reading through the stream buffer sets no state on the stream, so only opening is checked;
    // a short read leaves a truncated picture, which the decoder refuses.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    // The extra parentheses around the first iterator keep this from being parsed as the
    // declaration of a function.
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    PngDecoder png{int(kHostVideoMaxSide)};
    if (!png.OpenMemory(bytes.data(), bytes.size()))
        return false;
    width = uint32_t(png.GetWidth());
    height = uint32_t(png.GetHeight());
    // Four bytes a pixel with no padding between rows, so the row stride below is width * 4, or
    // 256 bytes for a picture 64 wide. The cast makes the product be computed in size_t.
    pixels.assign(size_t(width) * height * 4, 0);
    return png.Decode(pixels.data(), int(width * 4), 0, kTexFormatBGRA32);
}

// Keeps all decoded pictures in memory until the clip is put together. A bad picture or a
// differing size returns 1 and writes nothing, while a missing picture is a usage error and
// returns 2.
int Pack(const ToolCommandLine& line, uint32_t fps, const char* out)
{
    std::vector<std::vector<uint8_t>> frames;
    std::vector<int64_t> times;
    uint32_t width = 0, height = 0;
    const std::vector<std::string>& operands = line.GetOperands();
    // Operand 0 is the mode word itself, so the pictures begin at 1.
    for (size_t i = 1; i < operands.size(); ++i)
    {
        uint32_t w = 0, h = 0;
        std::vector<uint8_t> pixels;
        if (!ReadPicture(operands[i], w, h, pixels))
        {
            std::fprintf(stderr, "%s: %s is not a readable PNG picture\n", kTool, operands[i].c_str());
            return 1;
        }
        // The first picture sets the size. From then on w and h have to equal it, so the
        // assignments below change nothing after the first round.
        if (!frames.empty() && (w != width || h != height))
        {
            std::fprintf(stderr, "%s: %s is %ux%u, not %ux%u like the first picture\n", kTool, operands[i].c_str(), w,
                         h, width, height);
            return 1;
        }
        width = w;
        height = h;
        frames.push_back(std::move(pixels));
        // Times count frames and not seconds: three pictures get 0, 1 and 2, and the length handed
        // over with the frame rate is 3.
        times.push_back(int64_t(i - 1));
    }
    if (frames.empty())
        return RefuseCommandLine(kTool, "pack needs at least one picture", kUsage);
    const std::vector<uint8_t> clip = WriteHostVideoClip(width, height, int32_t(fps), int64_t(frames.size()), 0, frames, times);
    return Write(out, clip, line.Has("--force")) ? 0 : 1;
}

int Info(const char* path)
{
    HostVideoClip clip;
    EngineString error;
    if (!ReadHostVideoClip(path, clip, error))
    {
        std::fprintf(stderr, "%s: %s: %s\n", kTool, path, error.c_str());
        return 1;
    }
    // The cast makes the 64-bit duration match %lld on platforms where int64_t is a plain long.
    std::printf("%ux%u, %zu frames, timescale %d, duration %lld (%.3f s), %u video, %u audio tracks\n", clip.width,
                clip.height, clip.frames.size(), clip.timescale, (long long)clip.duration, clip.DurationSeconds(),
                clip.videoTracks, clip.audioTracks);
    return 0;
}
} // namespace

// Exit codes tell the cases apart: 0 for success or --help, 2 for a command line that was refused,
// and 1 when reading or writing failed.
int main(int argc, char** argv)
{
    ToolCommandLine line(argc, argv, {"--force"}, {"--width", "--height", "--fps", "--frames", "-o"});
    const int answer = line.AnswerHelpOrRefusal(kTool, kUsage);
    if (answer >= 0)
        return answer;
    const std::vector<std::string>& operands = line.GetOperands();
    if (operands.empty())
        return RefuseCommandLine(kTool, "a mode is needed", kUsage);
    const std::string mode = operands[0];
    // This mode is answered before -o is asked for, because it only reads.
    if (mode == "info")
    {
        if (operands.size() != 2)
            return RefuseCommandLine(kTool, "info takes one clip", kUsage);
        return Info(operands[1].c_str());
    }
    if (mode != "pattern" && mode != "pack")
        return RefuseCommandLine(kTool, "unknown mode '" + mode + "'", kUsage);
    const char* out = line.GetValue("-o");
    if (!out)
        return RefuseCommandLine(kTool, mode + " needs -o OUT", kUsage);
    uint32_t width = 64, height = 48, fps = 30, frames = 15;
    // Evaluation stops at the first bad option, so a single message is printed. The options are
    // checked for pack as well, which uses only the frame rate, so a bad --width is refused there
    // too.
    if (!Number(line, "--width", 1, kHostVideoMaxSide, width) || !Number(line, "--height", 1, kHostVideoMaxSide, height) ||
        !Number(line, "--fps", 1, 1000, fps) || !Number(line, "--frames", 1, 100000, frames))
        return 2;
    if (mode == "pack")
        return Pack(line, fps, out);
    if (operands.size() != 1)
        return RefuseCommandLine(kTool, "pattern takes no operands", kUsage);
    // Casting the first factor makes the whole product 64-bit; the largest accepted values would
    // overflow 32 bits. A frame of 8192x8192 takes 256 MiB, so four of them reach the limit
    // exactly and pass, while five are refused.
    if (uint64_t(width) * height * 4 * frames > (uint64_t(1) << 30))
        return RefuseCommandLine(kTool, "the pattern would pass 1 GiB of pixels", kUsage);
    return Write(out, WriteHostVideoTestPattern(width, height, fps, frames), line.Has("--force")) ? 0 : 1;
}
