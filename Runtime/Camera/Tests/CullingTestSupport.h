#pragma once
// Shared pieces of the culling tests: a job system of a chosen worker count for one test, a
// renderer that draws nothing, and scene-culling parameters for a simple frustum.
#include <cstdint>
#include <vector>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Core/Jobs/JobQueue.h"

/// Replaces the process's job system for the scope; none exists before or after.
class ScopedJobSystem
{
public:
    explicit ScopedJobSystem(int workers)
    {
        DestroyJobSystem();
        CreateJobSystem(workers);
    }
    ~ScopedJobSystem() { DestroyJobSystem(); }
    ScopedJobSystem(const ScopedJobSystem&) = delete;
    ScopedJobSystem& operator=(const ScopedJobSystem&) = delete;
};

class QuietRenderer : public BaseRenderer
{
public:
    explicit QuietRenderer(uint8_t type = 1) : BaseRenderer(type) {}
    void Render(int, const ChannelAssigns&) override {}
    uint32_t RendererLayer() const override { return 0; }
    int32_t MaterialSlotCount() const override { return 0; }
    PPtr<Material> MaterialInSlot(int) const override { return PPtr<Material>(); }
    void RefreshCachedTransform() override { ++refreshes; }
    int refreshes = 0;
};

/// A camera at the origin looking down -z: 60 degrees, square, near 1, far 50.
inline Matrix4x4f TestWorldToClip()
{
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.0f, 1.0f, 50.0f);
    return projection;
}

inline void SetTestFrustum(SceneCullingParameters& parameters)
{
    Plane planes[6];
    parameters.worldToClipMatrix = TestWorldToClip();
    ExtractFrustumPlanes(parameters.worldToClipMatrix, planes);
    SetCullingPlanes(parameters, planes, 6);
}

/// No LOD group component exists: tests fill the groups and keep every camera's arrays as long
/// as the group list, as a component would.
inline void FillLODGroups(LODGroupManager& manager, const std::vector<LODGroupData>& groups)
{
    for (const LODGroupData& group : groups)
        manager.GetGroups().push_back(group);
    for (LODCameraData* data : manager.GetCameraData())
    {
        data->masks.resize_initialized(manager.GetGroups().size(), 0);
        data->fades.resize_initialized(manager.GetGroups().size(), 0.0f);
    }
}
