/*
 * Clears, draws and binds for renderers through the global device or one passed in. A clear that
 * the device can confine to the viewport, or that covers the whole target, goes straight to it.
 * Otherwise a quad is drawn with the clear-shader pass the flags select, and the matrices and
 * wireframe mode are put back afterwards. Quads go through immediate mode, where attributes are
 * set before the vertex they belong to. Program values and surface bindings are first gathered
 * completely, and only then are pointers formed or the device called.
 */
#include "Runtime/GfxDevice/GraphicsHelper.h"

#include <cstring>

#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
// The device's world, view and projection for one scope.
class SavedMatrices
{
public:
    // The device must outlive this object, since the destructor writes the matrices back through
    // the kept reference.
    explicit SavedMatrices(GfxDevice& device) : m_Device(device)
    {
        device.GetWorldMatrix(m_World);
        device.GetViewMatrix(m_View);
        device.GetProjectionMatrix(m_Projection);
    }
    ~SavedMatrices()
    {
        m_Device.SetProjectionMatrix(m_Projection);
        m_Device.SetViewMatrix(m_View);
        m_Device.SetWorldMatrix(m_World);
    }

private:
    GfxDevice& m_Device;
    Matrix4x4f m_World, m_View, m_Projection;
};

// 0..1 in x and y, identity view.
void LoadUnitOrtho(GfxDevice& device, float zNear, float zFar)
{
    Matrix4x4f projection;
    projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, zNear, zFar);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f());
}
} // namespace

void GraphicsHelper::Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil,
                           ShaderPassContext& context)
{
    GfxDevice& device = GetGfxDevice();
    const RectInt viewport = device.GetViewport();
    // A 1920 by 1080 viewport at 0, 0 on a target of that size is whole; a 960 by 1080 half of it
    // is not.
    const bool whole = viewport.x == 0 && viewport.y == 0 && viewport.width == device.GetCurrentTargetWidth() &&
                       viewport.height == device.GetCurrentTargetHeight();
    // A device clear that ignores the viewport would also wipe the target outside it, so a partial
    // clear then needs the quad.
    if (GetGraphicsCaps().clearHonoursViewport || whole)
        device.Clear(clearFlags, color, depth, stencil);
    else
        ClearWithQuad(clearFlags, color, context);
}

void GraphicsHelper::ClearWithQuad(uint32_t clearFlags, const ColorRGBAf& color, ShaderPassContext& context)
{
    ClearWithQuad(Shader::GetClearShader(), clearFlags, color, context);
}

void GraphicsHelper::ClearWithQuad(Shader* shader, uint32_t clearFlags, const ColorRGBAf& color,
                                   ShaderPassContext& context)
{
    // Three flag bits give 2 * 2 * 2 = 8 combinations and each has its own pass, so with another
    // pass count the flags could not serve as the index.
    if (!shader || shader->GetActiveSubShaderPassCount() != 8)
        return;
    // Colour with depth, 1 | 2, selects pass 3. Masking drops higher bits and keeps the index
    // within 0 to 7.
    const int passIndex = int(clearFlags & 7);
    Lumeric::Pass* pass = shader->GetActiveSubShaderPass(passIndex);
    if (!pass)
        return;
    const ShaderChannelBindings* channels = pass->ApplyPass(0, nullptr, context, shader, passIndex);

    GfxDevice& device = GetGfxDevice();
    // In wireframe mode only the quad's edges would be drawn, and the area inside would keep its
    // old contents.
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    {
        SavedMatrices saved(device);
        // The view looks down negative z, so with the far distance at 100 the vertices at z -100
        // lie on the far plane.
        LoadUnitOrtho(device, -1.0f, 100.0f);
        device.ImmediateBegin(kPrimitiveQuads, channels);
        device.ImmediateColor(color.r, color.g, color.b, color.a);
        device.ImmediateVertex(0.0f, 0.0f, -100.0f);
        device.ImmediateVertex(0.0f, 1.0f, -100.0f);
        device.ImmediateVertex(1.0f, 1.0f, -100.0f);
        device.ImmediateVertex(1.0f, 0.0f, -100.0f);
        device.ImmediateEnd();
    }
    device.SetWireframe(wireframe);
}

void GraphicsHelper::DrawQuad(GfxDevice& device, const ShaderChannelBindings* channels, bool flipV, float u, float v)
{
    // The texture v at y 0 is a and the one at y 1 is b: for v = 1 a flipped quad gets 1 and 0, an
    // upright one 0 and 1.
    const float a = flipV ? v : 0.0f;
    const float b = flipV ? 0.0f : v;
    device.ImmediateBegin(kPrimitiveQuads, channels);
    device.ImmediateColor(1.0f, 1.0f, 1.0f, 1.0f);
    device.ImmediateTexCoordAll(0.0f, a, 0.0f);
    device.ImmediateVertex(0.0f, 0.0f, 0.1f);
    device.ImmediateTexCoordAll(0.0f, b, 0.0f);
    device.ImmediateVertex(0.0f, 1.0f, 0.1f);
    device.ImmediateTexCoordAll(u, b, 0.0f);
    device.ImmediateVertex(1.0f, 1.0f, 0.1f);
    device.ImmediateTexCoordAll(u, a, 0.0f);
    device.ImmediateVertex(1.0f, 0.0f, 0.1f);
    device.ImmediateEnd();
}

void GraphicsHelper::SetShaders(dynamic_array<uint8_t>& buffer, GpuProgram* outPrograms[kShaderTypeCount],
                                const GpuProgramParameters* outParams[kShaderTypeCount],
                                const uint8_t* outValues[kShaderTypeCount],
                                Lumeric::SubProgram* const subPrograms[kShaderTypeCount],
                                const ShaderPropertySheet& properties, ShaderPassContext& context)
{
    // Offsets are kept while stages append, because growth may move the storage and leave earlier
    // pointers dangling. If stage 0 starts at 0 and appends 64 bytes, stage 1 starts at 64.
    size_t offsets[kShaderTypeCount] = {};
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        outPrograms[stage] = nullptr;
        outParams[stage] = nullptr;
        outValues[stage] = nullptr;
        Lumeric::SubProgram* sub = subPrograms[stage];
        if (!sub)
            continue;
        GpuProgramParameters& params = sub->GetParams();
        // The layout is made ready on first use, and this has to happen before PrepareValues works
        // with it.
        if (!params.IsReady())
            params.MakeReady();
        offsets[stage] = buffer.size();
        params.PrepareValues(&properties, &context.properties, buffer, 0, nullptr, nullptr);
        outPrograms[stage] = sub->GetGpuProgram();
        outParams[stage] = &params;
    }
    // A non-null outParams marks a prepared stage. The pointers hold until the caller grows or
    // frees the buffer.
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
        if (outParams[stage])
            outValues[stage] = buffer.data() + offsets[stage];
}

void ApplyRenderTargets(GfxDevice& device, int colorCount, RenderSurfaceBase** colors, RenderSurfaceBase* depth,
                        int mipLevel, int cubeFace, uint32_t flags)
{
    GfxRenderTargetSetup setup;
    // Slots past colorCount and the actions of null surfaces are not written below, so they keep
    // these zeros.
    std::memset(&setup, 0, sizeof(setup));
    // Keeps the loop inside the setup's arrays. Surfaces beyond the limit are not touched and keep
    // their pending actions.
    if (colorCount > kMaxSupportedRenderTargets)
        colorCount = kMaxSupportedRenderTargets;
    setup.colorCount = colorCount;
    for (int i = 0; i < colorCount; ++i)
    {
        RenderSurfaceBase* surface = colors[i];
        setup.color[i] = surface;
        if (!surface)
            continue;
        setup.colorLoadAction[i] = surface->loadAction;
        setup.colorStoreAction[i] = surface->storeAction;
        // A surface listed in two slots hands its actions to the first; the second reads 0.
        surface->loadAction = surface->storeAction = 0;
    }
    setup.depth = depth;
    if (depth)
    {
        setup.depthLoadAction = depth->loadAction;
        setup.depthStoreAction = depth->storeAction;
        depth->loadAction = depth->storeAction = 0;
    }
    setup.mipLevel = mipLevel;
    setup.cubemapFace = cubeFace;
    setup.flags = flags;
    device.SetRenderTargets(setup);
}
