/*
 * Tears down the results of one cull and resets the light counters. Destruction keeps one order:
 * the fences first, because jobs behind them may still use the lists, then the occlusion queries,
 * then the index lists and the shadow record.
 */
#include "Runtime/Camera/CullResults.h"

#include "Runtime/Camera/CullingJobs.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/OcclusionCulling.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Player/ModuleInterfaces.h"

CullResults::CullResults()
{
    for (auto& list : rendererTypeLists)
        list.set_memory_label(kMemTempJobAlloc);
}

CullResults::~CullResults()
{
    WaitForCulling();
    WaitForJobGroup(rendererCullingFence);
    WaitForJobGroup(nodePreparationFence);
    // The service may be absent by now; the query pointers are then only cleared.
    IOcclusionCulling* service = GetIOcclusionCulling();
    if (cullingOutput.occlusionQuery && service)
        service->ReleaseQuery(cullingOutput.occlusionQuery);
    cullingOutput.occlusionQuery = nullptr;
    for (ShadowCasterCullRecord& record : shadowedLights)
    {
        for (IndexList& list : record.casterLists)
            FreeCullingList(list);
        if (record.occlusionQuery && service)
            service->ReleaseQuery(record.occlusionQuery);
        record.occlusionQuery = nullptr;
    }
    for (IndexList& list : cullingOutput.visible)
        FreeCullingList(list);
    if (shadowCullData)
        ORVEX_DELETE(shadowCullData, kMemTempAlloc);
    shadowCullData = nullptr;
}

void CullResults::WaitForCulling()
{
    WaitForJobGroup(occlusionFence);
    WaitForJobGroup(objectLightFence);
    WaitForJobGroup(shadowCullingFence);
    for (ShadowCasterCullRecord& record : shadowedLights)
        WaitForJobGroup(record.cullingFence);
}

ActiveLights::~ActiveLights()
{
    // Records without light data are legal and are skipped here.
    for (ActiveLight& light : records)
        if (light.lightData)
            light.lightData->Release(kMemVertexData);
}

void ActiveLights::ResetCounts()
{
    // Only the flags and counts go back to their start values; records and spheres keep their
    // contents.
    hasMainLight = false;
    directionalCount = visibleSpotCount = visiblePointCount = offScreenSpotCount = offScreenPointCount = 0;
    directionalShadows = false;
}
