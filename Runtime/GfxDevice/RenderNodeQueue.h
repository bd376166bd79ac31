#pragma once
// The render loops' queue of nodes to draw, as far as the device-side draw callbacks read it,
// and the renderer scene's current camera.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"
#include "Runtime/GfxDevice/GfxDevice.h"

class DrawableMesh;
class RenderNodeQueue;

typedef void (*RenderNodeBatchDraw)(RenderNodeQueue& queue, const int* nodeIndices, int count,
                                    const ShaderChannelBindings& bindings);
typedef void (*RenderNodeSingleDraw)(RenderNodeQueue& queue, int nodeIndex, const ShaderChannelBindings& bindings,
                                     int subMeshIndex);
typedef void (*RenderNodeCleanup)(RenderNodeQueue& queue, int nodeIndex);

/// The mesh-renderer part of a node: the mesh it draws and the shared data it holds.
struct MeshRenderNodeData
{
    DrawableMesh* mesh = nullptr;
    DrawableMesh* additionalStreams = nullptr;
    /// Mesh data, optional additional-stream data and two more; released after the frame.
    ThreadSharedObject* sharedData[4] = {};
};

struct RenderNode
{
    Matrix4x4f worldMatrix;
    int32_t subMeshIndex = 0;
    TransformType transformType = kNoScaleTransform;
    uint32_t flags = 0;
    const ShaderPropertySheet* properties = nullptr;
    uint32_t dataOffset = 0; ///< into the queue's shared block: a MeshRenderNodeData for meshes
    RenderNodeBatchDraw batchDraw = nullptr;
    RenderNodeSingleDraw singleDraw = nullptr;
    RenderNodeCleanup cleanup = nullptr;
};

class RenderNodeQueue
{
public:
    RenderNodeQueue() : m_Nodes(kMemTempAlloc), m_Data(kMemTempAlloc) {}
    dynamic_array<RenderNode>& GetNodes() { return m_Nodes; }
    RenderNode& GetNode(int index) { return m_Nodes[index]; }
    dynamic_array<uint8_t>& GetData() { return m_Data; }
    template <typename T>
    T& GetNodeData(int index)
    {
        return *reinterpret_cast<T*>(m_Data.data() + m_Nodes[index].dataOffset);
    }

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

/// RenderManager::GetCurrentCamera: null while no camera renders. The render manager sets it.
RenderCamera* GetCurrentRenderCamera();
void SetCurrentRenderCamera(RenderCamera* camera);
