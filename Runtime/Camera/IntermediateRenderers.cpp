/*
 * Keeps renderers in two parallel arrays, scene nodes and world bounds, with one index for both,
 * and deletes them from a given index on.
 */
#include "Runtime/Camera/IntermediateRenderers.h"

#include "Runtime/Camera/BaseRenderer.h"

void IntermediateRenderers::Add(BaseRenderer& renderer)
{
    SceneNode& node = m_Nodes.push_back();
    node = SceneNode();
    node.renderer = &renderer;
    node.layer = renderer.RendererLayer();
    // A copy: later changes to the renderer's bounds don't reach it.
    m_Bounds.push_back(renderer.GetWorldAABB());
}

void IntermediateRenderers::Clear(size_t first)
{
    const size_t count = m_Nodes.size();
    if (first >= count)
        return;
    for (size_t i = first; i < count; ++i)
        delete m_Nodes[i].renderer;
    if (first == 0)
    {
        m_Nodes.clear();
        m_Bounds.clear();
        return;
    }
    m_Nodes.resize_uninitialized(first);
    m_Bounds.resize_uninitialized(first);
}
