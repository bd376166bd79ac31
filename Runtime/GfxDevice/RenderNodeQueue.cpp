/*
 * Stores draw nodes in one array and their variable-sized data in a shared byte array. Nodes refer
 * to that data by offset, because growing the array can move it. Cleanup gives back what the nodes
 * hold before both arrays go.
 */
#include "Runtime/GfxDevice/RenderNodeQueue.h"

#include <algorithm>

#include "Runtime/Shaders/ShaderPropertySheet.h"

int RenderNodeQueue::AppendNode()
{
    const int index = static_cast<int>(m_Nodes.size());
    m_Nodes.push_back(RenderNode());
    return index;
}

uint32_t RenderNodeQueue::AllocateCustomData(uint32_t size)
{
    const size_t offset = m_Data.size();
    const size_t needed = offset + size;
    // At least doubling the capacity keeps many small allocations from copying the data each time.
    if (needed > m_Data.capacity())
        m_Data.reserve(std::max(m_Data.capacity() * 2, needed));
    m_Data.resize_uninitialized(needed);
    return static_cast<uint32_t>(offset);
}

void RenderNodeQueue::Cleanup()
{
    for (size_t i = 0; i < m_Nodes.size(); ++i)
    {
        RenderNode& node = m_Nodes[i];
        // The callback runs first, while the node's properties, materials and custom data are
        // still in place.
        if (node.cleanup)
            node.cleanup(*this, static_cast<int>(i));
        if (node.properties)
            const_cast<ShaderPropertySheet*>(node.properties)->ReleaseAndDelete();
        node.properties = nullptr;
        RenderNodeMaterial* materials = GetCustomData<RenderNodeMaterial>(node.materialsOffset);
        for (int32_t m = 0; m < node.materialCount; ++m)
            if (materials[m].sharedMaterialData)
                materials[m].sharedMaterialData->Release(kMemMaterial);
        node.materialCount = 0;
    }
    m_Nodes = dynamic_array<RenderNode>(m_Nodes.get_memory_label());
    m_Data = dynamic_array<uint8_t>(m_Data.get_memory_label());
}
