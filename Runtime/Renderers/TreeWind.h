#pragma once
// Wind for trees, evaluated on the CPU once per frame: wind models owned by tree renderers,
// local winds that also feel the spherical wind zones around their bounds, and the directional
// wind zones every wind feels. Each wind fills fifteen shader vectors ("_ST_Wind..."). Nothing
// in this engine creates winds or wind zones yet: the registry is there for whoever does.
// Main thread only.
//
// Index: shader names and layouts · the random generator · wind zones · TreeWindModel ·
// SpeedTreeLocalWind · TreeWindManager.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

namespace Orvex
{
class GameObject;
}

/// The shader vectors of a wind, in the order of the full layout.
enum TreeWindVector
{
    kWindVector,
    kWindGlobal,
    kWindBranch,
    kWindBranchTwitch,
    kWindBranchWhip,
    kWindBranchAnchor,
    kWindBranchAdherences,
    kWindTurbulences,
    kWindLeaf1Ripple,
    kWindLeaf1Tumble,
    kWindLeaf1Twitch,
    kWindLeaf2Ripple,
    kWindLeaf2Tumble,
    kWindLeaf2Twitch,
    kWindFrondRipple,
    kTreeWindVectorCount
};

/// "_ST_Wind..." names, the fifteen vectors then "_ST_WindAnimation".
constexpr int kTreeWindNameCount = 16;
extern const char* const kTreeWindPropertyNames[kTreeWindNameCount];
constexpr const char* kWindEnabledPropertyName = "_WindEnabled";

/// The property IDs of the sixteen names and of "_WindEnabled"; -1 before start-up.
int GetTreeWindPropertyID(int nameIndex);
int GetWindEnabledPropertyID();
/// Hashes of the full layout ("_WindEnabled" and the fifteen vectors) and of the reduced one
/// ("_WindEnabled", "_ST_WindVector", "_ST_WindGlobal", "_ST_WindBranchAdherences").
int32_t GetTreeWindFullLayoutHash();
int32_t GetTreeWindReducedLayoutHash();

/// xorshift-128 from the fixed seed state; values in [0, 1).
class TreeWindRandom
{
public:
    float Value();
    /// a × r + b × (1 − r) for a fresh r.
    float Range(float a, float b);

private:
    uint32_t m_X = 0, m_Y = 1, m_Z = 0x6C078966u, m_W = 0x714ACB3Fu;
};
/// The generator every wind draws from.
TreeWindRandom& GetTreeWindRandom();

// ---- wind zones ----

enum WindZoneMode
{
    kWindZoneDirectional = 0,
    kWindZoneSpherical = 1,
};

/// What the wind needs of a wind zone: the GameObject's Transform places and turns it.
struct WindZone
{
    Orvex::GameObject* gameObject = nullptr;
    int mode = kWindZoneDirectional;
    float radius = 0.0f;
    float strength = 0.0f;
};

/// The process's wind zones; empty outside the module's life.
dynamic_array<WindZone*>& GetWindZoneList();
/// Direction in xyz and strength in w; false when the zone does not reach the bounds or has
/// no Transform.
bool GetWindZoneContribution(const WindZone& zone, const AABB& bounds, Vector4f& out);
/// Sum of direction × strength over the contributing zones of the mode.
Vector3f SumWindZones(const AABB& bounds, int mode);

// ---- the wind model ----

class TreeWindModel
{
public:
    static constexpr int kParameterCount = 333;
    static constexpr int kAccumulatorCount = 10;

    /// Unit direction in xyz, strength in w: starts the transitions toward them.
    void SetDirectionAndStrength(const Vector4f& directionAndStrength);
    /// One step to the time; disabled writes the idle vectors and stops.
    void Advance(bool enabled, double time);
    void UpdateGust(double time, double dt);
    /// Moves the time on without a step.
    void SetTime(double time) { lastTime = time; }
    /// The ten entries of the curve starting at P[index] sampled at strength s (0 … 1).
    float SampleCurve(int index, float s) const;

    float strengthResponse = 0.0f;  ///< R_s
    float directionResponse = 0.0f; ///< R_d
    float anchorLift = 0.0f;
    float anchorDistance = 0.0f;
    float parameters[kParameterCount] = {};
    uint8_t adherenceScaleA = 0; ///< the second adherence value is scaled by P[332]
    uint8_t adherenceScaleB = 0; ///< the third likewise
    float strength = 0.0f;
    Vector3f direction = Vector3f(0.0f, 0.0f, 0.0f);
    double lastTime = -1.0; ///< −1: never advanced
    uint8_t gusting = 0;
    float gust = 0.0f;
    double gustTarget = 0.0;
    double gustRiseEnd = 0.0;
    double gustFallEnd = 0.0;
    double gustStartTime = 0.0;
    double gustStartValue = 0.0;
    double gustHoldEnd = 0.0;
    float targetStrength = 0.0f;
    double strengthStartTime = 0.0;
    double strengthEndTime = 0.0;
    float previousStrength = 0.0f;
    Vector3f targetDirection = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f middleDirection = Vector3f(0.0f, 0.0f, 0.0f);
    double directionStartTime = 0.0;
    double directionEndTime = 0.0;
    Vector3f previousDirection = Vector3f(0.0f, 0.0f, 0.0f);
    float accumulators[kAccumulatorCount] = {};
    Vector4f vectors[kTreeWindVectorCount] = {};
};

/// A wind with bounds of its own, held in the manager's pool.
struct SpeedTreeLocalWind
{
    AABB bounds;
    TreeWindModel model;
    uint8_t needsUpdate = 0;
};

class MemoryPool;

class TreeWindManager
{
public:
    struct Entry
    {
        TreeWindModel* model;
        uint8_t needsUpdate;
    };

    TreeWindManager();
    ~TreeWindManager();
    TreeWindManager(const TreeWindManager&) = delete;
    TreeWindManager& operator=(const TreeWindManager&) = delete;

    /// The model stays its owner's; the entry is flagged for the next update.
    void AddModel(TreeWindModel& model);
    void RemoveModel(TreeWindModel& model);
    dynamic_array<Entry>& GetEntries() { return m_Entries; }
    /// From the pool, registered and flagged for the next update; null when the pool has no block.
    SpeedTreeLocalWind* CreateLocalWind(const AABB& bounds);
    void DestroyLocalWind(SpeedTreeLocalWind* wind);
    const dynamic_array<SpeedTreeLocalWind*>& GetLocalWinds() const { return m_LocalWinds; }

    /// One frame at the time: flagged winds take the wind zones and advance, the others only
    /// move their time on.
    void Update(float time);
    const Vector3f& GetGlobalWind() const { return m_GlobalWind; }

private:
    dynamic_array<Entry> m_Entries;
    dynamic_array<SpeedTreeLocalWind*> m_LocalWinds;
    MemoryPool* m_Pool;
    Vector3f m_GlobalWind = Vector3f(0.0f, 0.0f, 0.0f);
    float m_GlobalWindTime;
    float m_LastUpdateTime = 0.0f;
};

/// Null outside the module's life.
TreeWindManager* GetTreeWindManager();
/// The player loop's hook: the manager's update at the time manager's current time.
void UpdateTreeWindForPlayer();
