#pragma once
// One frame's immediate draw submissions: a camera's draw queue or the renderer scene's list
// for all cameras. The list owns its renderers.
#include <cstddef>

#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/AABB.h"

class IntermediateRenderers
{
public:
    IntermediateRenderers() = default;
    IntermediateRenderers(const IntermediateRenderers&) = delete;
    IntermediateRenderers& operator=(const IntermediateRenderers&) = delete;
    ~IntermediateRenderers() { Clear(0); }

    void Add(BaseRenderer& renderer);
    /// Destroys every renderer from index first on; the first entries stay untouched.
    void Clear(size_t first);

    const dynamic_array<SceneNode>& GetNodes() const { return m_Nodes; }
    const dynamic_array<AABB>& GetBounds() const { return m_Bounds; }
    size_t GetCount() const { return m_Nodes.size(); }

private:
    dynamic_array<SceneNode> m_Nodes;
    dynamic_array<AABB> m_Bounds;
};
