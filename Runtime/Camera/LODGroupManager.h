#pragma once
// Level-of-detail selection: one record per LOD group and, per camera, the mask of the levels
// each group shows and its cross-fade value. A camera's culling step updates its masks
// (GetCameraLODData); the culling jobs keep a renderer only when its LOD mask meets the mask
// of its group, and every visible renderer gets its fade from CalculateLODFade.
#include <cstdint>

#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/Vector3.h"

class Camera;

constexpr int kMaximumLODLevels = 8;
/// Fade settings other than a positive band width, as bit patterns.
constexpr uint32_t kLODFadePercentage = 0x80000000u; ///< -0.0
constexpr uint32_t kLODFadeAnimated = 0x80000001u;
constexpr uint32_t kLODFadeAnimatedTwoWay = 0x80000003u; ///< also animates towards the finer level

/// Distances are size values: 2 tan(half the vertical field of view) / LOD bias times the
/// camera distance (perspective), or 2 × orthographic size / LOD bias.
struct LODGroupData
{
    Vector3f referencePoint;
    float level0Start = 0.0f;
    float cullLimit = 0.0f;
    int32_t levelCount = 0;
    float levelLimits[kMaximumLODLevels] = {};
    uint32_t levelFadeSettings[kMaximumLODLevels] = {};
    int32_t forcedMask = 0;
};

struct LODCameraData
{
    Camera* camera;
    double lastUpdate;
    dynamic_array<uint8_t> masks;
    dynamic_array<float> fades;

    /// Both arrays of groupCount entries, zero.
    LODCameraData(Camera* forCamera, size_t groupCount, MemLabelIdentifier label);
    bool IsStale(double now, double seconds) const { return now - lastUpdate > seconds; }
    /// Fills the record; true (and stamped with now) when more than 0.001 s passed since the last stamp.
    bool GetData(double now, LODDataRecord& out);
};

class LODGroupManager
{
public:
    typedef double (*Clock)();

    explicit LODGroupManager(int32_t index);
    ~LODGroupManager();
    LODGroupManager(const LODGroupManager&) = delete;
    LODGroupManager& operator=(const LODGroupManager&) = delete;

    LODDataRecord GetCameraLODData(const SceneCullingParameters& parameters, Camera* camera, float deltaTime);
    void ComputeLODs(const SceneCullingParameters& parameters, uint8_t* masks, float* fades,
                     float fadeStep) const;
    /// Drops camera data unused for longer than the fade duration.
    void RemoveStaleCameraData();
    void RemoveCamera(Camera* camera);

    static float CalculateLODFade(int groupIndex, uint32_t rendererMask, const uint8_t* masks,
                                  const float* fades);

    int32_t GetIndex() const { return m_Index; }
    float GetLODBias() const { return m_LODBias; }
    void SetLODBias(float bias) { m_LODBias = bias; }
    int32_t GetMaximumLODLevel() const { return m_MaximumLODLevel; }
    void SetMaximumLODLevel(int32_t level) { m_MaximumLODLevel = level; }
    float GetFadeDuration() const { return m_FadeDuration; }
    /// Entry 0 is the reserved all-zero group. Whoever adds groups resizes the camera data too.
    dynamic_array<LODGroupData>& GetGroups() { return m_Groups; }
    dynamic_array<LODCameraData*>& GetCameraData() { return m_CameraData; }
    /// The engine clock (GetSecondsSinceStartup) unless another is given; null restores it.
    void SetClock(Clock clock);

private:
    double Now() const { return m_Clock(); }
    template <typename Drop> void DropCameraData(Drop drop);

    int32_t m_Index;
    dynamic_array<LODGroupData> m_Groups;
    float m_LODBias = 1.0f;
    int32_t m_MaximumLODLevel = 0;
    float m_FadeDuration = 0.5f;
    dynamic_array<LODCameraData*> m_CameraData;
    Clock m_Clock;
};

/// One group's update: level a and its bit m are where the walk starts (the maximum LOD level).
void SelectLODForGroup(const LODGroupData& group, int level, uint32_t bit, uint8_t& mask, float& fade,
                       float size, float fadeStep);
/// True when it handled the group.
bool UpdateAnimatedCrossFade(uint32_t setting, uint32_t bit, uint8_t& mask, float& fade, float fadeStep);

/// Null before start-up and after clean-up.
LODGroupManager* GetLODGroupManager();
void CreateLODGroupManager();
void DestroyLODGroupManager();
/// Sizes the list to the LOD data sets given out (new entries null) and puts the manager at 0;
/// flags bit 0 leaves out the terrain service's managers (none exist here).
void CollectLODGroupManagers(Camera* camera, dynamic_array<LODGroupManager*>& list, uint32_t flags);
