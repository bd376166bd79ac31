#include "Runtime/Camera/RenderLoop.h"

#include "Runtime/Core/Memory/MemoryManager.h"

// Placeholder until the render loops land: a render draws nothing.

RenderLoop::RenderLoop(Camera& camera) : m_Camera(camera) {}
RenderLoop::~RenderLoop() = default;

void RenderLoop::Render(int, CullResults&, ShadowMapCache*, bool) {}
void RenderLoop::RenderImageFilters(RenderTexture*, bool) {}

void RenderLoop::SetTexture(int type, RenderTexture* texture)
{
    if (type >= 0 && type < kTextureSlotCount && type != 1 && type != 2)
        m_Textures[type] = texture;
}

RenderTexture* RenderLoop::GetTexture(int type) const
{
    return type >= 0 && type < kTextureSlotCount && type != 1 && type != 2 ? m_Textures[type] : nullptr;
}

void RenderLoop::ReleaseTextures()
{
    for (RenderTexture*& slot : m_Textures)
        slot = nullptr;
}

RenderLoop* CreateRenderLoop(Camera& camera) { return ORVEX_NEW(RenderLoop, kMemRenderer)(camera); }

void DeleteRenderLoop(RenderLoop* loop)
{
    if (loop)
        ORVEX_DELETE(loop, kMemRenderer);
}

void ImageFilters::Prepare(bool, bool, int) {}
RenderTexture* ImageFilters::GetStageSource(bool, bool) const { return m_FirstTemporary; }
void ImageFilters::Render(RenderTexture*, bool, bool, bool, bool) {}
