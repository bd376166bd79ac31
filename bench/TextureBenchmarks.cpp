// Software texture decoding and filtered resampling: ASTC 6×6 through DecompressTextureImage
// beside the codec's own call on the same blocks, and BlitImage mode 3 beside stbir_resize
// with the settings the resampler uses.
#include <benchmark/benchmark.h>

#include <astcenc.h>

#include <cstdint>
#include <vector>

#include "Runtime/Graphics/Image/BlitImage.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"

#include "Runtime/Graphics/Image/StbImageResizeImplementation.h"

namespace
{
// Times block decoding and image halving, each through the runtime's function and through a direct
// library call. Both sides of a pair read one source, which is painted or compressed on first use
// and then kept, so preparing it stays outside the timing loops. Each benchmark reports a hash of
// its last output as a counter, and equal hashes within a pair indicate that the two did the same
// work.
const int kSide = 1024;
// Keeps the four channels in their own order, for compressing as well as decoding.
const astcenc_swizzle kIdentity = {ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};

// Samples one byte in 509, which keeps hashing cheap: a 1024² picture of 4 bytes per pixel gives
// 8,241 samples. As 509 leaves a remainder of 1 when divided by 4, successive samples step through
// the channels. The remainder returned is small enough for a double to hold exactly.
uint64_t Mix(const uint8_t* p, size_t n)
{
    uint64_t h = 14695981039346656037ull;
    for (size_t i = 0; i < n; i += 509)
        h = (h ^ p[i]) * 1099511628211ull;
    return h % 1000003;
}

// Smooth areas, edges and a little noise.
void Paint(uint8_t* rgba, int side)
{
    // A fixed seed, advanced once per byte, paints the same picture on each call, as long as the
    // loops keep their order.
    uint32_t seed = 777;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            for (int c = 0; c < 4; ++c)
            {
                seed = seed * 1664525u + 1013904223u;
                // Sums a ramp, 60 on alternate 64 pixel squares and noise from 0 to 3. The first
                // channel at x = 64, y = 0 is 8 + 60 plus noise. Sums above 255 wrap round, which
                // adds hard edges.
                rgba[(size_t(y) * side + x) * 4 + c] =
                    uint8_t((x * (c + 1) + y * (3 - c)) / 8 + ((x / 64 + y / 64) % 2) * 60 + ((seed >> 28) & 3));
            }
}

// A 1024² picture compressed to ASTC 6×6 by the codec, made once.
const std::vector<uint8_t>& AstcBlocks()
{
    static std::vector<uint8_t> blocks;
    if (blocks.empty())
    {
        std::vector<uint8_t> rgba(size_t(kSide) * kSide * 4);
        Paint(rgba.data(), kSide);
        astcenc_config config;
        astcenc_config_init(ASTCENC_PRF_LDR, 6, 6, 1, ASTCENC_PRE_FASTEST, 0, &config);
        astcenc_context* context = nullptr;
        astcenc_context_alloc(&config, 1, &context);
        void* slices[1] = {rgba.data()};
        astcenc_image image{kSide, kSide, 1, ASTCENC_TYPE_U8, slices};
        // Blocks per side, rounded up: 1029 / 6 gives 171, which covers 1026 pixels. At 16 bytes a
        // block the whole picture takes 467,856 bytes.
        const int n = (kSide + 5) / 6;
        blocks.resize(size_t(n) * n * 16);
        astcenc_compress_image(context, &image, &kIdentity, blocks.data(), blocks.size(), 0);
        astcenc_context_free(context);
    }
    return blocks;
}

// Paint and the stbir_resize call both address rows of exactly kSide * 4 bytes, so the format has
// to stay at four bytes per pixel with no padding between rows.
ImageBuffer& ResizeSource()
{
    static ImageBuffer source(kSide, kSide, kTexFormatRGBA32);
    static bool painted = false;
    if (!painted)
    {
        Paint(source.GetImageData(), kSide);
        painted = true;
    }
    return source;
}
} // namespace

static void BM_AstcDecode(benchmark::State& state)
{
    const std::vector<uint8_t>& blocks = AstcBlocks();
    std::vector<uint32_t> out(size_t(kSide) * kSide);
    for (auto _ : state)
    {
        DecompressTextureImage(kTexFormatASTC_RGBA_6x6, kSide, kSide, blocks.data(), blocks.size(), kSide, kSide,
                               out.data());
        benchmark::ClobberMemory();
    }
    state.counters["hash"] = double(Mix(reinterpret_cast<const uint8_t*>(out.data()), out.size() * 4));
}
BENCHMARK(BM_AstcDecode)->Unit(benchmark::kMillisecond);

static void BM_AstcDecode_Reference(benchmark::State& state)
{
    const std::vector<uint8_t>& blocks = AstcBlocks();
    std::vector<uint32_t> out(size_t(kSide) * kSide);
    // The context is set up once, outside the loop, and for decoding only, so the time covers the
    // decode and the reset.
    astcenc_config config;
    astcenc_config_init(ASTCENC_PRF_LDR, 6, 6, 1, ASTCENC_PRE_FASTEST, ASTCENC_FLG_DECOMPRESS_ONLY, &config);
    astcenc_context* context = nullptr;
    astcenc_context_alloc(&config, 1, &context);
    // The codec writes straight into this vector, which must not be resized while the image refers
    // to it.
    void* slices[1] = {out.data()};
    astcenc_image image{kSide, kSide, 1, ASTCENC_TYPE_U8, slices};
    for (auto _ : state)
    {
        astcenc_decompress_image(context, blocks.data(), blocks.size(), &image, &kIdentity, 0);
        astcenc_decompress_reset(context);
        benchmark::ClobberMemory();
    }
    astcenc_context_free(context);
    state.counters["hash"] = double(Mix(reinterpret_cast<const uint8_t*>(out.data()), out.size() * 4));
}
// reference: the ASTC codec's own call on the same blocks
BENCHMARK(BM_AstcDecode_Reference)->Unit(benchmark::kMillisecond);

static void BM_ResizeMitchell(benchmark::State& state)
{
    ImageBuffer& source = ResizeSource();
    ImageBuffer dest(kSide / 2, kSide / 2, kTexFormatRGBA32);
    for (auto _ : state)
    {
        BlitImage(dest, source, kBlitFilteredResample);
        benchmark::ClobberMemory();
    }
    // Counts whole rows, so this matches the reference's tightly packed output only when a row
    // takes 2,048 bytes.
    state.counters["hash"] = double(Mix(dest.GetImageData(), size_t(dest.GetRowBytes()) * dest.GetHeight()));
}
BENCHMARK(BM_ResizeMitchell)->Unit(benchmark::kMillisecond);

static void BM_ResizeMitchell_Reference(benchmark::State& state)
{
    ImageBuffer& source = ResizeSource();
    std::vector<uint8_t> dest(size_t(kSide / 2) * (kSide / 2) * 4);
    for (auto _ : state)
    {
        // The output stride kSide * 2 is half the width times four bytes. Channel 3 is named as
        // alpha and the flags are 0, so colours are weighted by alpha while filtering. The linear
        // colour space means no sRGB conversion.
        stbir_resize(source.GetImageData(), kSide, kSide, kSide * 4, dest.data(), kSide / 2, kSide / 2, kSide * 2,
                     STBIR_TYPE_UINT8, 4, 3, 0, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, STBIR_FILTER_MITCHELL,
                     STBIR_FILTER_MITCHELL, STBIR_COLORSPACE_LINEAR, nullptr);
        benchmark::ClobberMemory();
    }
    state.counters["hash"] = double(Mix(dest.data(), dest.size()));
}
// reference: stbir_resize with the same settings
BENCHMARK(BM_ResizeMitchell_Reference)->Unit(benchmark::kMillisecond);
