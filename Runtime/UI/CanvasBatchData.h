#pragma once
// What a canvas's batch build produced. The build itself comes with the batcher; until then
// it records what it was asked to build, so the canvas's own rules can be checked.
#include <cstdint>

#include "Runtime/Math/AABB.h"

struct CanvasRenderData;

struct CanvasBatchData
{
    int32_t builtElementCount = -1; ///< -1 before the first build
    int32_t vertexCount = 0;
    int32_t indexCount = 0;
    bool screenSpace = false;
    float alpha = 1;
    int32_t buildCount = 0;
    MinMaxAABB bounds;
};

void BuildCanvasBatches(CanvasBatchData& batches, const CanvasRenderData& renderData, int elementCount,
                        int vertexTotal, int indexTotal, bool screenSpace, float alpha);
/// Waits for the canvas's batch jobs and its geometry job.
void WaitForCanvasBatchJobs(CanvasBatchData& batches);
void ReleaseCanvasBatchData(CanvasBatchData& batches);
