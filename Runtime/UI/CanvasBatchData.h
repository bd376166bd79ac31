#pragma once
// What a canvas's batch build produces: draw groups of batches, each batch a draw range with
// its own small property sheet, over one vertex and one index buffer per canvas. The build
// runs as a chain of worker jobs (records, sort, batches) and a geometry job that writes the
// transformed vertices; readers wait for both first.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/AABB.h"

struct CanvasRenderElement;
class GfxBuffer;
class ShaderPropertySheet;
struct VertexDeclaration;

/// The canvas vertex: one stream of position, normal, colour, uv0, uv1 and tangent.
constexpr uint32_t kCanvasVertexChannels = 159;
constexpr uint32_t kCanvasVertexStride = 60;
/// Every batch's indices are 16-bit relative to its base vertex.
constexpr uint32_t kMaxCanvasBatchVertices = 65535;
/// Elements per record job, at least.
constexpr int kCanvasRecordsPerJob = 1024;
/// Canvas units per side of a depth-grid cell.
constexpr float kCanvasDepthCellSize = 120.0f;

struct CanvasDrawGroup
{
    bool nested = false; ///< stands for the next nested canvas
    int32_t material = 0;
    int32_t firstBatch = 0;
    int32_t batchCount = 0;
};

struct CanvasBatch
{
    ShaderPropertySheet* properties = nullptr; ///< "_MainTex", "_TextureSampleAdd", "_UseClipRect", "_ClipRect"
    DrawBuffersRange range;
};

struct CanvasBatchData
{
    dynamic_array<CanvasDrawGroup> drawGroups;
    /// Entries and their sheets stay from one build to the next.
    dynamic_array<CanvasBatch> batches;
    int32_t usedBatchCount = 0;
    MinMaxAABB bounds; ///< canvas space, of every batched record
    GfxBuffer* vertexBuffer = nullptr;
    GfxBuffer* indexBuffer = nullptr;
    uint32_t vertexStride = 0;
    VertexDeclaration* vertexDeclaration = nullptr;
    JobGroupHandle batchJob;
    uint32_t geometryFence = 0;
};

/// Resolves the four batch property names; the canvas class's initialisation runs it.
void InitializeCanvasBatchPropertyNames();

/// Resets the batch data and schedules the build; returns at once. Elements must not change
/// until the batch job group is done.
void BuildCanvasBatches(CanvasBatchData& batches, int elementCount, const CanvasRenderElement* elements,
                        int vertexTotal, int indexTotal, bool screenSpace, float alpha);
/// Creates the buffers and declaration on first use; grows a buffer too small. Never shrinks.
void EnsureCanvasBuffers(CanvasBatchData& batches, int vertexTotal, int indexTotal);
/// Waits for the batch jobs and completes the geometry job.
void WaitForCanvasBatchJobs(CanvasBatchData& batches);
/// Waits, then frees the sheets, the buffers and both arrays.
void ReleaseCanvasBatchData(CanvasBatchData& batches);

