#pragma once
// Flat per-draw snapshots of renderers, built by the shadow, replacement and depth passes and
// drawn by the device-side draw callbacks; and the camera being rendered, as those callbacks
// ask for it.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector4.h"

class BaseRenderer;
class RenderNodeQueue;

typedef void (*RenderNodeBatchDraw)(RenderNodeQueue& queue, const int* nodeIndices, int count,
                                    const ShaderChannelBindings& bindings);
typedef void (*RenderNodeSingleDraw)(RenderNodeQueue& queue, int nodeIndex, const ShaderChannelBindings& bindings,
                                     int subMeshIndex);
typedef void (*RenderNodeCleanup)(RenderNodeQueue& queue, int nodeIndex);

/// One material slot of a node: the material's shared data (one reference held for the
/// node) and its value of the requested shader tag (-1 when absent or for an empty slot).
struct RenderNodeMaterial
{
    ThreadSharedObject* sharedMaterialData = nullptr;
    int32_t tagValue = -1;
};

struct RenderNode
{
    enum Flags : uint8_t
    {
        kCanBatch = 1 << 0,
        kTwoSidedShadows = 1 << 1,
        kReceiveShadows = 1 << 2,
    };

    int32_t rendererType = -1; ///< culling output list, -1 outside one
    int32_t sceneIndex = -1;
    Matrix4x4f worldMatrix;
    TransformType transformType = kNoScaleTransform;
    int32_t materialCount = 0;
    uint32_t customPropertyHash = 0;
    int32_t reserved[2] = {0, 0};
    Vector4f lightmapScaleOffset;
    Vector4f realtimeLightmapScaleOffset;
    uint32_t lightmapIndices = 0; ///< static index low 16 bits, realtime high 16 bits
    int32_t reflectionProbeUsage = 0;
    int64_t reflectionProbeData = -1;
    int32_t reflectionProbeIndex = -1;
    AABB worldBounds;
    uint32_t materialsOffset = 0; ///< RenderNodeMaterial entries in the queue's custom data
    uint32_t subsetIndicesOffset = 0; ///< int32 mesh subset per material
    int32_t dataOffset = -1; ///< special nodes: their own block in the custom data (the renderer's record)
    RenderNodeBatchDraw batchDraw = nullptr;
    RenderNodeSingleDraw singleDraw = nullptr;
    RenderNodeCleanup cleanup = nullptr;
    uint8_t flags = 0;
    int32_t rendererKind = 0;
    int32_t reserved2 = 0;
    BaseRenderer* renderer = nullptr;
    /// The renderer's custom properties; a reference is held for the node.
    const ShaderPropertySheet* properties = nullptr;
};

class RenderNodeQueue
{
public:
    explicit RenderNodeQueue(MemLabelIdentifier label = kMemTempAlloc) : m_Nodes(label), m_Data(label) {}
    ~RenderNodeQueue() { Cleanup(); }
    RenderNodeQueue(const RenderNodeQueue&) = delete;
    RenderNodeQueue& operator=(const RenderNodeQueue&) = delete;

    dynamic_array<RenderNode>& GetNodes() { return m_Nodes; }
    RenderNode& GetNode(int index) { return m_Nodes[index]; }
    size_t GetNodeCount() const { return m_Nodes.size(); }
    dynamic_array<uint8_t>& GetData() { return m_Data; }
    template <typename T>
    T& GetNodeData(int index)
    {
        return *reinterpret_cast<T*>(m_Data.data() + m_Nodes[index].dataOffset);
    }
    template <typename T>
    T* GetCustomData(uint32_t offset)
    {
        return reinterpret_cast<T*>(m_Data.data() + offset);
    }

    /// A default node at the end; its index is the previous count.
    int AppendNode();
    void Reserve(size_t nodeCount) { m_Nodes.reserve(nodeCount); }
    /// Appends size bytes and returns the previous end offset.
    uint32_t AllocateCustomData(uint32_t size);
    /// Runs each node's clean-up callback, drops its references and frees both arrays.
    void Cleanup();

private:
    dynamic_array<RenderNode> m_Nodes;
    dynamic_array<uint8_t> m_Data;
};

/// The camera being rendered, as far as the draw functions ask: its view and its pixels.
class RenderCamera
{
public:
    virtual ~RenderCamera() = default;
    virtual Matrix4x4f GetWorldToCameraMatrix() const = 0;
    virtual RectInt GetScreenViewportRectInt() const = 0;
    virtual bool IsRenderingToBackBuffer() const = 0;
};

/// The camera the render manager renders now; null while none does.
RenderCamera* GetCurrentRenderCamera();
void SetCurrentRenderCamera(RenderCamera* camera);
