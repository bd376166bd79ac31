/*
 * Warms up shader variants by drawing one degenerate triangle with each listed keyword set and
 * pass type. WarmUp opens a frame if none is running, fills one shared vertex chunk, then for each
 * variant finds a pass, applies it with the variant's keywords and draws the chunk. The device
 * matrices and the caller's keywords are saved before the loop and put back after it.
 */
#include "Runtime/Shaders/ShaderVariantCollection.h"

#include <cstring>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/ChannelInfo.h"
#include "Runtime/Shaders/LumericShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
const uint32_t kWarmUpChannels = 0x9F; // position, normal, colour, two texture coordinates, tangent
// Must equal the end offset that WarmUpLayout reaches: 12 + 12 + 4 + 8 + 8 + 16 = 60 bytes.
const uint32_t kWarmUpStride = 60;
const uint32_t kWarmUpVertices = 3;

VertexChannelsLayout WarmUpLayout()
{
    VertexChannelsLayout layout;
    struct Channel
    {
        int channel;
        uint8_t format;
        uint8_t dimension;
    };
    const Channel channels[] = {
        {kShaderChannelVertex, kChannelFormatFloat, 3},    {kShaderChannelNormal, kChannelFormatFloat, 3},
        {kShaderChannelColor, kChannelFormatColor, 4},     {kShaderChannelTexCoord0, kChannelFormatFloat, 2},
        {kShaderChannelTexCoord1, kChannelFormatFloat, 2}, {kShaderChannelTangent, kChannelFormatFloat, 4},
    };
    uint8_t offset = 0;
    for (const Channel& c : channels)
    {
        ChannelInfo& info = layout.channels[c.channel];
        info.offset = offset;
        info.format = c.format;
        info.dimension = c.dimension;
        // Colour components take one byte and floats four, so colour starts at 24 and the first
        // texture coordinate at 28.
        offset = uint8_t(offset + (c.format == kChannelFormatColor ? 1 : 4) * c.dimension);
    }
    return layout;
}

/// The first pass of the variant's type in the sub-shaders within the level-of-detail limit.
Lumeric::Pass* FindWarmUpPass(const Lumeric::ParsedShader& shader, int passType)
{
    // Sub-shaders are tried in list order and the first match wins; null means no eligible
    // sub-shader has a pass of this light mode.
    for (const Lumeric::SubShader* sub : shader.subShaders)
    {
        if (sub->lod > Lumeric::GetGlobalMaximumShaderLOD())
            continue;
        for (Lumeric::Pass* pass : sub->passes)
            if (pass->state.lightMode == passType)
                return pass;
    }
    return nullptr;
}
} // namespace

void ShaderVariantCollection::WarmUp(ShaderPassContext& context)
{
    if (m_WarmedUp || m_Shaders.empty())
        return;
    // Set before any device work, so a call that leaves early below still counts as the
    // collection's one warm-up.
    m_WarmedUp = true;

    GfxDevice& device = GetGfxDevice();
    // Only a frame begun here is ended here; a caller already inside a frame keeps it open.
    const bool beganFrame = !device.IsInsideFrame();
    if (beganFrame)
    {
        device.BeginFrame();
        if (!device.IsValidState())
        {
            device.EndFrame();
            return;
        }
    }

    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    // The null renderer is tested first, so no chunk is requested from it. If either test fails,
    // drawing is skipped but the frame is still closed below.
    const bool canDraw = device.GetRenderer() != kGfxRendererNull &&
                         vbo.GetChunk(kWarmUpStride, kWarmUpVertices, 0, kPrimitiveTriangles, chunk);
    if (canDraw)
    {
        // Zeroed vertices put all three corners on one point, so the triangle has no area and
        // covers no pixels. The same chunk serves every draw.
        std::memset(chunk.vertexPointer, 0, kWarmUpStride * kWarmUpVertices);
        vbo.ReleaseChunk(chunk, kWarmUpVertices, 0);

        Matrix4x4f world, view, projection;
        device.GetWorldMatrix(world);
        device.GetViewMatrix(view);
        device.GetProjectionMatrix(projection);
        Matrix4x4f ortho;
        ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
        device.SetProjectionMatrix(ortho);
        device.SetViewMatrix(Matrix4x4f());
        const ShaderKeywordSet savedKeywords = context.keywords;
        VertexDeclaration* declaration = device.GetVertexDeclaration(WarmUpLayout());

        for (const ShaderEntry& entry : m_Shaders)
        {
            if (!entry.shader)
                continue;
            for (const Variant& variant : entry.variants)
            {
                Lumeric::Pass* pass = FindWarmUpPass(*entry.shader, variant.passType);
                // Variants without a matching pass, or whose pass is not a normal one, are skipped
                // without a message.
                if (!pass || pass->type != Lumeric::Pass::kPassNormal)
                    continue;
                // Replaces the whole keyword set rather than adding to it, so nothing carries over
                // from the previous variant or the caller.
                context.keywords = variant.keywords;
                const ShaderChannelBindings* bindings =
                    pass->ApplyPass(0, entry.defaultProperties, context, entry.asset);
                // Null bindings from ApplyPass mean there is nothing to draw with, so the loop
                // moves on to the next variant.
                if (bindings)
                    vbo.DrawChunk(chunk, *bindings, kWarmUpChannels, declaration, nullptr);
            }
        }

        context.keywords = savedKeywords;
        device.SetProjectionMatrix(projection);
        device.SetViewMatrix(view);
        device.SetWorldMatrix(world);
    }
    if (beganFrame)
        device.EndFrame();
}
