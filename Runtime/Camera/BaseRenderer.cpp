#include "Runtime/Camera/BaseRenderer.h"

BaseRenderer::BaseRenderer(uint8_t rendererType)
    : m_LightmapScaleOffset(1.0f, 1.0f, 0.0f, 0.0f), m_RealtimeLightmapScaleOffset(1.0f, 1.0f, 0.0f, 0.0f),
      m_RendererType(rendererType)
{
}

BaseRenderer::~BaseRenderer() = default;

void BaseRenderer::RefreshIfDirty()
{
    if (!m_CachedTransformDirty && !m_BoundsDirty)
        return;
    RefreshCachedTransform();
    m_CachedTransformDirty = false;
    m_BoundsDirty = false;
}

const AABB& BaseRenderer::GetWorldAABB()
{
    RefreshIfDirty();
    return m_CachedTransform.worldAABB;
}
