#pragma once
// The per-light shadow-caster lists of one cull and the camera-side shadow record that the
// caster tests read.
#include <cstdint>

#include "Runtime/Camera/CullingOutput.h"
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Core/Jobs/JobTypes.h"

/// One per active light that casts shadows this cull; its caster lists are TempAlloc blocks.
struct alignas(16) ShadowCasterCullRecord
{
    int32_t activeLightIndex = -1;
    IndexList casterLists[CullingOutput::kRendererTypeCount];
    JobGroupHandle cullingFence;
    SceneCullingParameters lightCullingParameters;
    void* occlusionQuery = nullptr;
};

/// The camera's shadow volume for one cull.
struct ShadowCullData
{
    Matrix4x4f worldToClip;
    Vector3f cameraPosition;
    Vector3f viewDirection;
    float nearPlane = 0.0f;
    float shadowDistance = 0.0f;
    /// Planar layer distances are measured along the shadow far plane, offset by this.
    float forwardOffset = 0.0f;
    Plane shadowFarPlane;
    float layerCullDistances[32] = {};
    bool layerCullSpherical = false;
    /// Stable fit culls against the sphere, close fit against the shadow far plane.
    bool stableFit = false;
    Vector3f cullingSphereCenter;
    float cullingSphereRadius = 0.0f;
};
