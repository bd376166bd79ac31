// ASTC through the ASTC codec: one decompress-only context per footprint, made once under
// the process mutex and then used by one caller at a time.
#include <astcenc.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Graphics/Image/TextureDecoders.h"

namespace
{
struct FootprintContext
{
    std::atomic<astcenc_context*> context{nullptr};
    std::mutex use; // a codec context decodes one image at a time
};

std::mutex s_CreateMutex;
// Indexed directly by the footprint's edge length, so callers must pass a value from 0 to 12.
FootprintContext s_Contexts[13];

void ReportCodecError(int line)
{
    PrintConsole("ASTCenc: Internal error: File=%s Line=%d\n", __FILE__, line);
}

// Returns the footprint's context, creating it on first use. The first load avoids the mutex once
// a context exists; the second, under the mutex, catches one made by another thread in the
// meantime. A failure stores nothing, so the next call tries again.
astcenc_context* GetContext(int footprint)
{
    FootprintContext& slot = s_Contexts[footprint];
    astcenc_context* context = slot.context.load(std::memory_order_acquire);
    if (context)
        return context;
    std::lock_guard<std::mutex> lock(s_CreateMutex);
    context = slot.context.load(std::memory_order_relaxed);
    if (context)
        return context;
    astcenc_config config;
    astcenc_error error = astcenc_config_init(ASTCENC_PRF_LDR, unsigned(footprint), unsigned(footprint), 1,
                                              ASTCENC_PRE_FASTEST, ASTCENC_FLG_DECOMPRESS_ONLY, &config);
    if (error != ASTCENC_SUCCESS)
    {
        ReportCodecError(__LINE__);
        return nullptr;
    }
    error = astcenc_context_alloc(&config, 1, &context);
    if (error != ASTCENC_SUCCESS)
    {
        ReportCodecError(__LINE__);
        return nullptr;
    }
    // Pairs with the acquire load above: a thread that sees the pointer also sees the fully built
    // context behind it.
    slot.context.store(context, std::memory_order_release);
    return context;
}
} // namespace

void DecodeASTCImage(int footprint, int width, int height, const uint8_t* source, size_t sourceBytes, int destWidth,
                     int destHeight, uint32_t* dest)
{
    // If no context can be made, dest is left untouched.
    astcenc_context* context = GetContext(footprint);
    if (!context)
        return;
    // Partial blocks at the edges count as whole ones, at 16 bytes each: a 10 × 10 image with
    // footprint 4 has 3 × 3 blocks and needs 144 bytes.
    const size_t blocks = size_t((width + footprint - 1) / footprint) * ((height + footprint - 1) / footprint);
    const size_t needed = blocks * 16;
    // Blocks beyond the caller's bytes decode from zeros.
    uint8_t* padded = nullptr;
    const uint8_t* blockData = source;
    if (sourceBytes < needed)
    {
        padded = static_cast<uint8_t*>(ORVEX_MALLOC(kMemTempAlloc, needed));
        std::memset(padded, 0, needed);
        if (sourceBytes)
            std::memcpy(padded, source, sourceBytes);
        blockData = padded;
    }
    // Whole rows land straight in the destination when it has the image's pitch and height.
    const bool direct = destWidth == width && destHeight >= height;
    uint8_t* texels = direct ? reinterpret_cast<uint8_t*>(dest)
                             : static_cast<uint8_t*>(ORVEX_MALLOC(kMemTempAlloc, size_t(width) * height * 4));
    // Zeroed first, so that a failed decode does not copy uninitialised memory to the destination.
    if (!direct)
        std::memset(texels, 0, size_t(width) * height * 4);
    void* slices[1] = {texels};
    astcenc_image image;
    image.dim_x = unsigned(width);
    image.dim_y = unsigned(height);
    image.dim_z = 1;
    image.data_type = ASTCENC_TYPE_U8;
    image.data = slices;
    const astcenc_swizzle identity = {ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    {
        // The lock belongs to one footprint, so images of different footprints can decode at the
        // same time. The reset is done before it is let go, leaving the context ready for the next
        // caller.
        std::lock_guard<std::mutex> lock(s_Contexts[footprint].use);
        if (astcenc_decompress_image(context, blockData, needed, &image, &identity, 0) != ASTCENC_SUCCESS)
            ReportCodecError(__LINE__);
        astcenc_decompress_reset(context);
    }
    if (!direct)
    {
        // Rows past the shorter height are dropped: with height 10 and destHeight 8, rows 8 and 9
        // are not copied.
        const int rows = std::min(destHeight, height);
        for (int y = 0; y < rows; ++y)
            std::memcpy(dest + size_t(y) * destWidth, texels + size_t(y) * width * 4, size_t(width) * 4);
        // Freed only on this path, because in the direct case texels is the caller's own buffer.
        ORVEX_FREE(kMemTempAlloc, texels);
    }
    if (padded)
        ORVEX_FREE(kMemTempAlloc, padded);
}
