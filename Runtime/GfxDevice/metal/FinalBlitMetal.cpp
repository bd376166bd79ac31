// The final blit: a textured quad from the engine's colour buffer over the system drawable.
#include <cstring>

#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"

namespace
{
// Compiled at run time by PrepareFinalBlitMetal, which looks up vprog and fshader by these very
// names. One float4 per vertex carries the position in xy and the texture coordinate in zw.
// Clamping keeps linear filtering from blending in the opposite edge at the border.
const char kFinalBlitSource[] = R"(#include <metal_stdlib>
using namespace metal;
struct VertexOut { float4 position [[position]]; float2 uv; };
vertex VertexOut vprog(float4 in [[attribute(0)]]) {
    VertexOut out;
    out.position = float4(in.x, in.y, 0.0, 1.0);
    out.uv = float2(in.z, in.w);
    return out;
}
constexpr sampler blitSampler(address::clamp_to_edge, filter::linear);
fragment half4 fshader(VertexOut in [[stage_in]], texture2d<half> tex [[texture(0)]]) {
    return tex.sample(blitSampler, in.uv);
}
)";

// Four vertices of x, y, u, v. The first, (-1, 1, 0, 0), puts the top left of the target on
// texture coordinate (0, 0), since Metal counts texture rows from the top.
const float kQuad[16] = {-1, 1, 0, 0, -1, -1, 0, 1, 1, -1, 1, 1, 1, 1, 1, 0};
// Two triangles, 0-1-2 and 2-3-0, share the diagonal between vertices 0 and 2.
const uint16_t kQuadIndices[6] = {0, 1, 2, 2, 3, 0};

mtl::Texture* TargetTexture(const RenderSurfaceBase* target)
{
    return target ? static_cast<const RenderSurfaceMetal*>(target)->texture : nullptr;
}
} // namespace

// Must succeed before DrawFinalBlitMetal, which takes the pipeline, buffers and target from the
// blit record. Functions and buffers are made once; the pipeline is made again when the target's
// pixel format changes. False means that the shader functions could not be had.
bool PrepareFinalBlitMetal(FinalBlitMetal& blit, GfxDeviceMetal& device, RenderSurfaceBase* target)
{
    mtl::Device* mtlDevice = device.MetalDevice();
    if (!blit.compiled)
    {
        // Set before the attempt, so a shader that fails to compile is not compiled again on later
        // calls; those stop at the function check below.
        blit.compiled = true;
        blit.library = mtl::Ref<mtl::Library>::Adopt(CompileMetalLibrary(mtlDevice, kFinalBlitSource));
        if (blit.library)
        {
            blit.vertexFunction = mtl::Ref<mtl::Function>::Adopt(blit.library->NewFunctionWithName("vprog"));
            blit.fragmentFunction = mtl::Ref<mtl::Function>::Adopt(blit.library->NewFunctionWithName("fshader"));
        }
        blit.vertices = mtl::Ref<mtl::Buffer>::Adopt(mtlDevice->NewBufferWithBytes(kQuad, sizeof(kQuad), 0));
        blit.indices =
            mtl::Ref<mtl::Buffer>::Adopt(mtlDevice->NewBufferWithBytes(kQuadIndices, sizeof(kQuadIndices), 0));
    }
    if (!blit.vertexFunction || !blit.fragmentFunction)
        return false;
    mtl::Texture* texture = TargetTexture(target);
    const mtl::PixelFormat format = texture ? texture->GetPixelFormat() : mtl::PixelFormatInvalid;
    // hasPipeline covers the first call, when pipelineFormat does not yet describe a pipeline that
    // was built.
    if (!blit.hasPipeline || format != blit.pipelineFormat)
    {
        mtl::RenderPipelineDescriptor desc;
        desc.sampleCount = 1;
        desc.colorAttachments[0].pixelFormat = format;
        desc.vertexFunction = blit.vertexFunction.Get();
        desc.fragmentFunction = blit.fragmentFunction.Get();
        desc.vertexDescriptor.attributes[0].format = 31; // Float4
        // Index 0 and a stride of 16 bytes, four floats, must agree with kQuad and with the vertex
        // buffer slot used in DrawFinalBlitMetal.
        desc.vertexDescriptor.attributes[0].bufferIndex = 0;
        desc.vertexDescriptor.layouts[0].stride = 16;
        desc.label = "Final Blit";
        mtl::Error* error = nullptr;
        blit.pipeline =
            mtl::Ref<mtl::RenderPipelineState>::Adopt(mtlDevice->NewRenderPipelineStateWithDescriptor(desc, &error));
        if (blit.pipeline)
            blit.pipeline->label = desc.label;
        if (error)
        {
            ErrorString(FormatString("Metal: Error creating pipeline state: %s\n%s\n",
                                     error->localizedDescription.c_str(), error->localizedFailureReason.c_str())
                            .c_str());
            error->Release();
        }
        // The format is recorded whatever the outcome, so a failed creation is tried and logged
        // once per format change and not on each call.
        blit.pipelineFormat = format;
        blit.hasPipeline = true;
    }
    blit.target = target;
    return true;
}

void DrawFinalBlitMetal(FinalBlitMetal& blit, GfxDeviceMetal& device, TextureID source)
{
    // The blit's own pass follows whatever the frame left open.
    MetalEndRenderPass();
    MetalEnsureCommandBuffer();
    // Read after the call above, which may have just made the command buffer.
    auto* commandBuffer = static_cast<mtl::CommandBuffer*>(OrvexCurrentMTLCommandBuffer());
    mtl::Texture* target = TargetTexture(blit.target);
    auto* texture = static_cast<mtl::Texture*>(device.GetNativeTexturePointer(source));
    if (!commandBuffer || !target || !texture)
        return;
    mtl::RenderPassDescriptor pass;
    pass.colorAttachments[0].texture = target;
    // The quad covers the whole target, so loading the old pixels would be wasted work.
    pass.colorAttachments[0].loadAction = mtl::LoadActionDontCare;
    pass.colorAttachments[0].storeAction = mtl::StoreActionStore;
    mtl::RenderCommandEncoder* e = commandBuffer->RenderCommandEncoderWithDescriptor(pass);
    if (!e)
        return;
    e->SetRenderPipelineState(blit.pipeline.Get());
    // With culling off, the winding of the two triangles does not matter.
    e->SetCullMode(mtl::CullModeNone);
    e->SetVertexBuffer(blit.vertices.Get(), 0, 0);
    e->SetFragmentTexture(texture, 0);
    e->DrawIndexedPrimitives(mtl::PrimitiveTypeTriangle, 6, mtl::IndexTypeUInt16, blit.indices.Get(), 0);
    // Metal allows one open encoder per command buffer, so this one must end before a later pass
    // or the commit.
    e->EndEncoding();
}
