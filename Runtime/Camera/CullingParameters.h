#pragma once
// The records one camera cull is driven by: what the camera asks for (CameraCullingParameters),
// what the culling jobs read (SceneCullingParameters with the renderer lists of the five
// renderer types) and one prepared entry per visible renderer (VisibleNode).
#include <cstdint>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CullingOutput.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/Vector3.h"

class Camera;
class Shader;

enum RendererCullType : int32_t
{
    kStaticSceneRenderers = 0,
    kDynamicSceneRenderers = 1,
    kSceneIntermediateRenderers = 2,
    kCameraIntermediateRenderers = 3,
    kTerrainRenderers = 4,
};

enum CameraCullingFlags : int32_t
{
    kCullEvenWhenInactive = 1,
    kCullWithOcclusion = 2,
    kCullLightsAndShadows = 4,
};

enum LayerCullMode : int32_t
{
    kLayerCullNone = 0,
    kLayerCullPlanar = 1,
    kLayerCullSpherical = 2,
};

struct CameraCullingParameters
{
    Camera* camera = nullptr;
    Shader* replacementShader = nullptr;
    int32_t replacementTag = -1;
    int32_t cullingFlags = 0;
    uint64_t singlePartOcclusion = 0;
    int32_t occlusionOption = 0;
};

/// One renderer type's input: indices produced by culling are relative to these pointers.
struct RendererCullData
{
    const AABB* bounds = nullptr;
    const SceneNode* nodes = nullptr;
    uint64_t count = 0;
};

/// What a LOD data set gives one camera: one active-level mask and one fade per LOD group.
struct LODDataRecord
{
    const uint8_t* masks = nullptr;
    const float* fades = nullptr;
    uint64_t count = 0;
};

/// Filters the block's list further in place.
typedef void (*CustomCullCallback)(const SceneNode* nodes, const AABB* bounds, IndexList& list,
                                   void* userData);

constexpr int kMaxCullingPlanes = 10;
/// Ten planes padded to twelve: three groups of four transposed planes.
constexpr int kCullingPlaneSimdFloats = 3 * 16;

struct SceneCullingParameters
{
    bool isOrthographic = false;
    Vector3f lodPosition;
    float fieldOfView = 60.0f;
    float orthographicSize = 5.0f;
    int32_t cameraPixelHeight = 0;
    Plane cullingPlanes[kMaxCullingPlanes];
    int32_t cullingPlaneCount = 0;
    uint32_t cullingMask = 0xFFFFFFFFu;
    float layerCullDistances[32] = {};
    int32_t layerCullMode = kLayerCullNone;
    Vector3f sweepDirection;
    alignas(16) float cullingPlanesSimd[kCullingPlaneSimdFloats] = {};
    Matrix4x4f worldToClipMatrix;
    Vector3f position;
    RendererCullData rendererLists[CullingOutput::kRendererTypeCount];
    const LODDataRecord* lodData = nullptr;
    bool forwardPathFlag = false;
    bool cullLights = false;
    int32_t renderingPath = 1;
    int32_t stereoEyeSelector = 0;
    CullingOutput* cullingOutput = nullptr;
    const void* occlusionData = nullptr;
    void* staticVisibility = nullptr;
    uint64_t singlePartOcclusion = 0;
    int32_t occlusionOption = 0;
    CustomCullCallback customCullCallback = nullptr;
    void* customCullUserData = nullptr;

    /// The padded plane count that cullingPlanesSimd holds.
    int GetSimdPlaneCount() const { return (cullingPlaneCount + 3) & ~3; }
};

/// Stores count planes (at most 10) and their transposed form.
void SetCullingPlanes(SceneCullingParameters& parameters, const Plane* planes, int count);

/// The renderer's cached transform as culling saw it, with its LOD fade for this camera.
struct VisibleNode : CachedTransformData
{
    BaseRenderer* renderer = nullptr;
    float lodFade = 0.0f;
    /// Set by the per-object light jobs: the renderer's lights include off-screen ones.
    bool litByOffScreenLight = false;
};
