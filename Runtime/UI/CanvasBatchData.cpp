#include "Runtime/UI/CanvasBatchData.h"

#include "Runtime/UI/CanvasRenderData.h"

void BuildCanvasBatches(CanvasBatchData& batches, const CanvasRenderData& renderData, int elementCount,
                        int vertexTotal, int indexTotal, bool screenSpace, float alpha)
{
    batches.builtElementCount = elementCount;
    batches.vertexCount = vertexTotal;
    batches.indexCount = indexTotal;
    batches.screenSpace = screenSpace;
    batches.alpha = alpha;
    batches.buildCount++;
    batches.bounds.Init();
    for (int i = 0; i < elementCount && size_t(i) < renderData.elements.size(); ++i)
    {
        const MinMaxAABB& b = renderData.elements[size_t(i)].canvasBounds;
        if (!b.IsValid())
            continue;
        batches.bounds.Encapsulate(b.m_Min);
        batches.bounds.Encapsulate(b.m_Max);
    }
}

void WaitForCanvasBatchJobs(CanvasBatchData&) {}

void ReleaseCanvasBatchData(CanvasBatchData& batches) { batches = CanvasBatchData(); }
