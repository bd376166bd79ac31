#pragma once
// Lens flares: one entry per light with a flare asset, one brightness per entry for every
// camera whose FlareLayer is added, faded towards whether a ray from the camera reaches the
// light, and drawn as screen-facing quads along the line from the light to the view centre.
//
// Index of this file
//   1. Entries and the manager
//   2. Jobs (visibility, geometry) and their pure steps
#include <cstdint>
#include <map>
#include <set>

#include "Runtime/Camera/Flare.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

class Camera;
class IRaycast;
class Matrix4x4f;
class RenderSettings;
struct FlareGeometryJobData;
struct ShaderPassContext;
namespace Orvex
{
class Material;
}

// ---------------------------------------------------------------------------------------
// 1. Entries and the manager

struct FlareEntry
{
    ColorRGBAf color{0, 0, 0, 0}; ///< the light's colour × intensity (gamma space)
    Vector3f position{0, 0, 0};   ///< world position, or a directional light's forward axis
    PPtr<Flare> flare;
    uint32_t layerMask = ~0u;
    uint32_t ignoreLayers = ~0u; ///< layers the occlusion ray passes through
    float brightness = 0;
    float fadeSpeed = 3;
    bool directional = false;
    bool inUse = true;
};

constexpr int kFlareEntriesPerVisibilityJob = 10;
constexpr int kFlareElementsPerGeometryJob = 64;
constexpr uint32_t kFlareVertexStride = 24;

class FlareManager
{
public:
    /// A free slot (its brightness 0 for every camera) or a new one.
    int AddFlare();
    void UpdateFlare(int slot, PPtr<Flare> flare, const Vector3f& position, bool directional,
                     const ColorRGBAf& color, uint32_t layerMask, uint32_t ignoreLayers, float brightness,
                     float fadeSpeed);
    /// The slot and its brightness values stay for reuse.
    void RemoveFlare(int slot);
    /// Creates or empties the camera's brightness array, one zero per entry.
    void AddCamera(Camera& camera);
    void RemoveCamera(Camera& camera);

    /// The visibility and fade pass for the render manager's current camera, over the
    /// frame's delta time.
    void Update();
    /// The same pass for a camera and a time step; the occlusion rays go through the
    /// physics module's raycast, and without one nothing is occluded.
    void UpdateCamera(const Camera& camera, float deltaTime);
    /// Update, then draw the current camera's visible flares.
    void RenderFlares();

    const dynamic_array<FlareEntry>& GetEntries() const { return m_Entries; }
    /// Null when the camera is not added.
    const dynamic_array<float>* GetBrightness(const Camera& camera) const;

    /// The elements of every drawable flare (in use, brightness above 0, flare and texture
    /// resolving) into geometry jobs of at most 64, in entry order; `jobs` and `drawn` have
    /// room for one per entry. A flare of more than 64 elements draws its first 64 and warns
    /// once. `m` is twice the near plane: where directional flares sit. Answers the job count.
    int GroupElements(const dynamic_array<float>& brightness, const Matrix4x4f& view, float m,
                      const RenderSettings* settings, bool linear, FlareGeometryJobData* jobs,
                      const FlareEntry** drawn, int& drawnCount);

private:
    Orvex::Material* GetMaterial();

    std::map<const Camera*, dynamic_array<float>> m_Cameras;
    dynamic_array<FlareEntry> m_Entries{kMemRenderer};
    int32_t m_MaterialID = 0;
    bool m_MaterialTried = false;
    std::set<int32_t> m_WarnedOversized; ///< flares already told they hold too many elements
};

/// Made on first use; destroyed at engine clean-up.
FlareManager& GetFlareManager();
FlareManager* GetFlareManagerPtr();
void DestroyFlareManager();

// ---------------------------------------------------------------------------------------
// 2. Jobs and their pure steps

/// One job's flares: at most ten, each with its viewport point and this camera's brightness.
struct FlareVisibilityJobData
{
    struct Item
    {
        const FlareEntry* entry;
        float* brightness;
        Vector3f viewport; ///< x, y across the view, z the depth
    };
    Item items[kFlareEntriesPerVisibilityJob];
    int count = 0;
    float farClip = 0;
    Vector3f cameraPosition{0, 0, 0};
    float deltaTime = 0;
    IRaycast* raycast = nullptr;
};
void FlareVisibilityJob(void* data);

/// One element to draw: the flare's element with what the flare gives it.
struct FlareGeometryItem
{
    const FlareElement* element;
    float brightness; ///< E: this camera's brightness × the entry's, fog applied
    ColorRGBAf entryColor;
    int32_t layout;
    Vector3f viewPosition;
    Vector2f halfTexel;
};
struct FlareGeometryJobData
{
    FlareGeometryItem items[kFlareElementsPerGeometryJob];
    int count = 0;
    bool linear = false;
};
/// Writes four vertices per element; called with its `GeometryJobInstruction`.
void FlareGeometryJob(void* instruction);

struct FlareTextureRect
{
    float uMin, uMax, vMin, vMax;
};
/// The cell of the image in the texture layout, before the flip of v.
FlareTextureRect GetFlareTextureRect(int layout, int image, const Vector2f& halfTexel);
/// The element's vertex colour at brightness E.
ColorRGBA32 FlareElementColor(const FlareElement& element, const ColorRGBAf& entryColor, float brightness,
                              bool linear);
