#pragma once
// The glow sprites of lights that draw a halo: one manager, a renderable at queue position
// 3000, draws every halo in front of the camera as one triangle strip built on the job queue.
#include <cstdint>

#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

class Light;
struct ShaderPassContext;
namespace Orvex
{
class Material;
}

struct HaloEntry
{
    Vector3f position{0, 0, 0};
    Vector3f viewPosition;
    ColorRGBA32 color{0, 0, 0, 255};
    float size = 1.0f;
    int32_t handle = 0;
    uint32_t layerMask = 1;
};

/// What one geometry job writes: up to 64 halos, 21 vertices each.
struct HaloJobData
{
    const HaloEntry* halos[64];
    int count = 0;
    bool linear = false;
};

constexpr int kHaloVerticesPerHalo = 21;
constexpr int kHalosPerJob = 64;
constexpr uint32_t kHaloVertexStride = 24;

class HaloManager : public Renderable
{
public:
    int AddHalo();
    void UpdateHalo(int handle, const Vector3f& position, const ColorRGBA32& color, uint32_t layerMask,
                    const Light* light, float size);
    void RemoveHalo(int handle);
    const dynamic_array<HaloEntry>& GetHalos() const { return m_Halos; }
    /// Made from "Hidden/Internal-Halo" on the first draw; null before or without that shader.
    Orvex::Material* GetMaterial() const { return m_Material; }

    int AddAsRenderNode(void* queue, int value) override;
    /// The current camera's halos.
    void Render(int nodeIndex) override;
    /// Halos in front of the camera and in its culling mask, grouped into jobs of 64; answers
    /// the number of jobs. Nothing with a replacement shader or without the halo material.
    int RenderHalos(const Matrix4x4f& worldToCamera, uint32_t cullingMask, bool replacement,
                    ShaderPassContext& context);

private:
    dynamic_array<HaloEntry> m_Halos{kMemDefault};
    Orvex::Material* m_Material = nullptr;
    bool m_MaterialTried = false;
};

/// Stores each halo's view position and groups those at least one size in front of the camera
/// and in its culling mask into jobs of 64, in entry order; `jobs` holds one per started 64.
/// Answers the job count; `total` receives the halo count.
int GroupVisibleHalos(dynamic_array<HaloEntry>& halos, const Matrix4x4f& worldToCamera, uint32_t cullingMask,
                      bool linear, HaloJobData* jobs, int& total);
/// Writes the strips of one job; called with its `GeometryJobInstruction`.
void HaloGeometryJob(void* instruction);
/// The colour a halo at view depth z and size s is drawn with.
ColorRGBA32 HaloNearFadeColor(const ColorRGBA32& color, float z, float size, bool linear);

void CreateHaloManager();
void DestroyHaloManager();
HaloManager* GetHaloManagerPtr();
