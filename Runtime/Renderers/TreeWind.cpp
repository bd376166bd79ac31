/*
 * Steps the wind of trees through time and turns it into shader vectors. UpdateTreeWindForPlayer,
 * hooked into the player loop at start-up, passes the current time to TreeWindManager::Update,
 * which sums the directional zones once per time value, gives flagged models a direction and
 * strength, then advances them. A model eases toward those targets, adds gusts drawn from one
 * shared random generator, samples its parameter curves at the resulting strength and writes its
 * vectors. SetDirectionAndStrength has to come before Advance, because it starts its transitions
 * at the time of the previous step. The zone list and the manager live between StartTreeWind and
 * StopTreeWind.
 */
#include "Runtime/Renderers/TreeWind.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Utilities/MemoryPool.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

// The order must match TreeWindVector, since one index picks both the name and the vector. The
// last name has no vector, so the layout hashes leave it out.
const char* const kTreeWindPropertyNames[kTreeWindNameCount] = {
    "_ST_WindVector",      "_ST_WindGlobal",       "_ST_WindBranch",           "_ST_WindBranchTwitch",
    "_ST_WindBranchWhip",  "_ST_WindBranchAnchor", "_ST_WindBranchAdherences", "_ST_WindTurbulences",
    "_ST_WindLeaf1Ripple", "_ST_WindLeaf1Tumble",  "_ST_WindLeaf1Twitch",      "_ST_WindLeaf2Ripple",
    "_ST_WindLeaf2Tumble", "_ST_WindLeaf2Twitch",  "_ST_WindFrondRipple",      "_ST_WindAnimation",
};

namespace
{
FastPropertyName s_WindNames[kTreeWindNameCount];
FastPropertyName s_WindEnabled;
int32_t s_FullLayoutHash = 0;
int32_t s_ReducedLayoutHash = 0;
TreeWindManager* s_Manager = nullptr;
dynamic_array<WindZone*>* s_WindZones = nullptr;

// A summed wind this short counts as calm, so zones that cancel out do not yield a direction made
// of rounding noise.
constexpr float kMinWindLength = 1e-6f;
// Curve samples below this count as zero before something is divided by them.
constexpr float kMinCurveValue = 1.1920929e-7f;

// A zero vector stays zero instead of turning into NaNs; callers use that result as "no
// direction".
Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 0.0f ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
}

Vector3f Lerp3(const Vector3f& a, const Vector3f& b, float t)
{
    return a + (b - a) * t;
}

// A NaN comes out as 0, because std::max(0.0, v) keeps its first argument when the comparison
// fails.
double Clamp01(double v)
{
    return std::min(1.0, std::max(0.0, v));
}

// The exponent is 6 − 12g, so the curve is 0.5 at g = 0.5 but only comes close to its ends: about
// 0.0025 at g = 0 and 0.9975 at g = 1.
double Sigmoid(double g)
{
    return 1.0 / (std::exp(-(6.0 * g - 6.0 * (1.0 - g))) + 1.0);
}

/// A scratch sheet with "_WindEnabled" and the given vectors, for its hash alone.
int32_t LayoutHash(const int* vectors, int count)
{
    ShaderPropertySheet sheet;
    sheet.SetFloat(s_WindEnabled.index, 0, 0.0f);
    for (int i = 0; i < count; ++i)
        sheet.SetVector(s_WindNames[vectors[i]].index, Vector4f(), 0);
    return sheet.ComputeHash();
}

/// The frame direction and strength a wind is given: the unit vector and its length, or no
/// strength (toward the target it had) when there is practically no wind.
Vector4f DirectionAndStrength(const Vector3f& wind, const TreeWindModel& model)
{
    const float length = Magnitude(wind);
    if (length > kMinWindLength)
    {
        const Vector3f unit = wind / length;
        return Vector4f(unit.x, unit.y, unit.z, length);
    }
    // Repeating the old target direction means SetDirectionAndStrength sees no turn, so the wind
    // dies down without swinging round.
    return Vector4f(model.targetDirection.x, model.targetDirection.y, model.targetDirection.z, 0.0f);
}

void StartTreeWind(void*)
{
    // The names need their indices before LayoutHash runs, because it adds the properties by
    // index.
    for (int i = 0; i < kTreeWindNameCount; ++i)
        s_WindNames[i].Init(kTreeWindPropertyNames[i]);
    s_WindEnabled.Init(kWindEnabledPropertyName);
    int full[kTreeWindVectorCount];
    for (int i = 0; i < kTreeWindVectorCount; ++i)
        full[i] = i;
    const int reduced[] = {kWindVector, kWindGlobal, kWindBranchAdherences};
    s_FullLayoutHash = LayoutHash(full, kTreeWindVectorCount);
    s_ReducedLayoutHash = LayoutHash(reduced, 3);
    if (!s_WindZones)
        s_WindZones = ORVEX_NEW(dynamic_array<WindZone*>, kMemRenderer)();
    if (!s_Manager)
        s_Manager = ORVEX_NEW(TreeWindManager, kMemRenderer)();
    GetPlayerLoopHooks().speedTreeWindUpdate = &UpdateTreeWindForPlayer;
}

void StopTreeWind(void*)
{
    // The hook goes first, and only if it is still ours, so the player loop cannot call into a
    // deleted manager. Nulling the pointers afterwards makes GetWindZoneList fall back to its
    // empty list. The zones themselves are not deleted, just the list of pointers.
    if (GetPlayerLoopHooks().speedTreeWindUpdate == &UpdateTreeWindForPlayer)
        GetPlayerLoopHooks().speedTreeWindUpdate = nullptr;
    ORVEX_DELETE(s_Manager, kMemRenderer);
    s_Manager = nullptr;
    ORVEX_DELETE(s_WindZones, kMemRenderer);
    s_WindZones = nullptr;
}

InitCleanupRegistrar s_TreeWindRegistrar(&StartTreeWind, &StopTreeWind, 1);
} // namespace

int GetTreeWindPropertyID(int nameIndex)
{
    // nameIndex has to lie in 0 to 15; there is no check.
    return s_WindNames[nameIndex].index;
}

int GetWindEnabledPropertyID()
{
    return s_WindEnabled.index;
}

int32_t GetTreeWindFullLayoutHash()
{
    return s_FullLayoutHash;
}

int32_t GetTreeWindReducedLayoutHash()
{
    return s_ReducedLayoutHash;
}

// ---- random numbers ----

float TreeWindRandom::Value()
{
    // The oldest state word is mixed with the newest one, and the other words move down a place.
    const uint32_t t = m_X ^ (m_X << 11);
    m_X = m_Y;
    m_Y = m_Z;
    m_Z = m_W;
    m_W = m_W ^ (m_W >> 19) ^ t ^ (t >> 8);
    // The low 23 bits times 2^-23: the largest result is 8388607 / 8388608, just under 1.
    return float(m_W & 0x7FFFFFu) * 1.192093e-7f;
}

float TreeWindRandom::Range(float a, float b)
{
    const float r = Value();
    // A draw of 0 gives b and draws near 1 approach a: Range(2, 4) with a draw of 0.25 gives 0.5 +
    // 3 = 3.5.
    return a * r + b * (1.0f - r);
}

TreeWindRandom& GetTreeWindRandom()
{
    // One sequence serves all winds, so the gusts a wind gets depend on how many draws other winds
    // made before it.
    static TreeWindRandom s_Random;
    return s_Random;
}

// ---- wind zones ----

dynamic_array<WindZone*>& GetWindZoneList()
{
    // Outside the module's life an empty list stands in, so queries find nothing.
    static dynamic_array<WindZone*> s_None;
    if (!s_WindZones)
    {
        s_None.clear();
        return s_None;
    }
    return *s_WindZones;
}

bool GetWindZoneContribution(const WindZone& zone, const AABB& bounds, Vector4f& out)
{
    const Transform* transform = zone.gameObject ? zone.gameObject->GetTransformPtr() : nullptr;
    if (!transform)
        return false;
    Vector3f direction;
    if (zone.mode == kWindZoneSpherical)
    {
        const Vector3f position = transform->GetPosition();
        const float sqrDistance = SqrDistancePointAABB(position, bounds);
        // Reach test: with radius 10, a distance of 6 leaves 1 − 0.36 = 0.64 and the zone counts,
        // while a distance of 10 leaves 0 and it does not. The negated form also rejects the NaN
        // of a zero radius at zero distance. The value decides reach alone; the strength handed
        // out is the zone's own.
        if (!(1.0f - sqrDistance / (zone.radius * zone.radius) > 0.0f))
            return false;
        // A spherical zone blows from its position toward a point above the centre of the bounds,
        // by half the vertical extent.
        const Vector3f target(bounds.m_Center.x, bounds.m_Center.y + bounds.m_Extent.y * 0.5f,
                              bounds.m_Center.z);
        direction = NormalizeOrZero(target - position);
    }
    else
    {
        direction = NormalizeOrZero(transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f)));
    }
    out = Vector4f(direction.x, direction.y, direction.z, zone.strength);
    return true;
}

Vector3f SumWindZones(const AABB& bounds, int mode)
{
    // Winds add as vectors: strength 3 along +X and strength 1 along −X leave 2 along +X.
    Vector3f sum(0.0f, 0.0f, 0.0f);
    for (const WindZone* zone : GetWindZoneList())
    {
        Vector4f contribution;
        if (zone->mode == mode && GetWindZoneContribution(*zone, bounds, contribution))
            sum = sum + Vector3f(contribution.x, contribution.y, contribution.z) * contribution.w;
    }
    return sum;
}

// ---- the wind model ----

void TreeWindModel::SetDirectionAndStrength(const Vector4f& directionAndStrength)
{
    const double t0 = lastTime;
    const Vector3f newDirection(directionAndStrength.x, directionAndStrength.y, directionAndStrength.z);
    // An unchanged target leaves a running transition alone; restarting it at each call would keep
    // stretching it out.
    if (newDirection.x != targetDirection.x || newDirection.y != targetDirection.y ||
        newDirection.z != targetDirection.z)
    {
        targetDirection = newDirection;
        // e is 0 for the same direction, 0.5 for a right angle and 1 for a reversal. The turn
        // takes directionResponse × (0.5 + 0.5e), so with a response of 2 a right angle takes 1.5
        // and a reversal 2.
        const float e = 1.0f - (Dot(direction, newDirection) + 1.0f) * 0.5f;
        directionStartTime = t0;
        directionEndTime = t0 + directionResponse * e + directionResponse * 0.5f * (1.0f - e);
        previousDirection = direction;
        // Waypoint for Advance. For exactly opposite directions it is the zero vector, so the wind
        // holds its old direction and flips around halfway instead of sweeping round.
        middleDirection = NormalizeOrZero((direction + newDirection) * 0.5f);
    }
    const float s = directionAndStrength.w;
    if (s != targetStrength)
    {
        strengthStartTime = t0;
        // Same rule as for turning, by the size of the change: from 0.2 to 0.8 with a response of
        // 4 takes 2.4 + 0.8 = 3.2.
        const float f = std::fabs(s - strength);
        strengthEndTime = t0 + strengthResponse * f + strengthResponse * 0.5f * (1.0f - f);
        previousStrength = strength;
        targetStrength = s;
    }
}

float TreeWindModel::SampleCurve(int index, float s) const
{
    // Ten entries span nine intervals: s = 0.5 gives 4.5, halfway between entries 4 and 5.
    const float scaled = 9.0f * s;
    const float entry = std::floor(scaled);
    // At s = 1 the entry is 9, which has no right-hand neighbour, so the last value is returned
    // without interpolating.
    if (entry > 8.0f)
        return parameters[index + 9];
    // Catches negative strengths and NaN before the conversion to int.
    if (!(entry >= 0.0f))
        return parameters[index];
    const int e = int(entry);
    const float f = scaled - entry;
    return (1.0f - f) * parameters[index + e] + f * parameters[index + e + 1];
}

void TreeWindModel::UpdateGust(double time, double dt)
{
    const float* P = parameters;
    TreeWindRandom& random = GetTreeWindRandom();
    // A gust may begin once the previous one has died down or while it holds, but not while it
    // rises or falls.
    const bool mayStart = time > gustFallEnd || (gustRiseEnd < time && time < gustHoldEnd);
    // With dt cancelled out, P[322] is a percentage per eligible step: 5 asks for 1 − r < 0.05.
    // Keeping dt on both sides prevents a start when no time has passed, since 0 < 0 is false.
    if (mayStart && dt * (1.0 - random.Value()) < P[322] * dt * 0.01)
    {
        gustStartTime = time;
        // Rising from the present value lets a gust that interrupts a hold continue without a
        // jump.
        gustStartValue = gust;
        // Capped so that gust and current strength together stay within 1.
        gustTarget = std::min<double>(random.Range(P[323], P[324]), 1.0 - strength);
        const double f = std::fabs(gustTarget - strength);
        // With a response of 4, a target of 0.5 and a strength of 0.25, T is 1 + 1.5 = 2.5: the
        // rise then takes 2.5 to 5 times k and the fall 5 to 7.5 times P[328].
        const double T = strengthResponse * f + strengthResponse * 0.5 * (1.0 - f);
        const double k = gustTarget > gust ? P[327] : P[328];
        gustRiseEnd = time + k * random.Range(float(T), float(2.0 * T));
        gustHoldEnd = gustRiseEnd + random.Range(P[325], P[326]);
        gustFallEnd = gustHoldEnd + P[328] * random.Range(float(2.0 * T), float(3.0 * T));
    }
    double value = gust;
    if (time < gustRiseEnd)
    {
        const double g = (time - gustStartTime) / (gustRiseEnd - gustStartTime);
        const double sigma = Sigmoid(g);
        value = gustTarget * sigma + gustStartValue * (1.0 - sigma);
    }
    else if (time > gustHoldEnd && 0.0 < gustFallEnd && gustHoldEnd < gustFallEnd)
    {
        // Past gustFallEnd g exceeds 1, the value turns negative and the clamp below holds the
        // gust at 0 until another one starts.
        const double g = (time - gustHoldEnd) / (gustFallEnd - gustHoldEnd);
        const double h = g * 0.5 + Sigmoid(g) * 0.5;
        value = gustTarget * (1.0 - h);
    }
    gust = float(Clamp01(value));
}

void TreeWindModel::Advance(bool enabled, double time)
{
    // The first step has no earlier time, so it counts as zero length; otherwise the accumulators
    // would jump by the whole clock.
    const double dt = lastTime == -1.0 ? 0.0 : time - lastTime;
    lastTime = time;
    Vector4f* v = vectors;
    // The accumulators and transitions stay as they are, and lastTime has already moved on, so a
    // later enabled step does not cover the idle time.
    if (!enabled)
    {
        for (int i = 0; i < kTreeWindVectorCount; ++i)
            v[i] = Vector4f();
        v[kWindVector].x = 1.0f;
        v[kWindGlobal].z = v[kWindGlobal].w = 1.0f;
        v[kWindLeaf1Ripple].z = 1.0f;
        v[kWindLeaf2Ripple].z = 1.0f;
        v[kWindFrondRipple].w = 1.0f;
        return;
    }
    if (gusting)
        UpdateGust(time, dt);

    // Equal start and end times mean there is no turn to run, so the target applies at once and
    // nothing is divided by zero.
    double u = directionStartTime == directionEndTime
                   ? 1.0
                   : Clamp01((time - directionStartTime) / (directionEndTime - directionStartTime));
    u = u * 0.5 + u * u * (3.0 - 2.0 * u) * 0.5;
    // The turn runs in two legs through the middle direction, each normalised, so a wide turn does
    // not pass close to the zero vector.
    direction = NormalizeOrZero(u < 0.5 ? Lerp3(previousDirection, middleDirection, float(2.0 * u))
                                        : Lerp3(middleDirection, targetDirection, float(2.0 * (u - 0.5))));

    const double d = strengthStartTime == strengthEndTime
                         ? 0.0
                         : Clamp01((time - strengthStartTime) / (strengthEndTime - strengthStartTime));
    // Smoothstep: after a quarter of the time, 0.0625 × 2.5 = 0.156 of the change is done.
    const double b = d * d * (3.0 - 2.0 * d);
    strength = float(targetStrength * b + previousStrength * (1.0 - b));

    // The clamp is still needed although gusts are capped when they start, because the strength
    // can rise while a gust holds.
    const float S = std::min(1.0f, std::max(0.0f, gust + strength));
    const auto L = [this, S](int i) { return SampleCurve(i, S); };
    // Accumulators integrate the first ten curves over time, so a change in strength alters how
    // fast they grow, not the value they have reached.
    for (int k = 0; k < kAccumulatorCount; ++k)
        accumulators[k] += float(dt * L(10 * k));
    const float* P = parameters;
    const float* A = accumulators;

    const Vector3f lifted = NormalizeOrZero(direction + Vector3f(0.0f, anchorLift, 0.0f));
    const Vector3f anchor = Vector3f(P[329], P[330], P[331]) + lifted * (P[332] * anchorDistance);
    const float anchorLength = Magnitude(anchor);

    v[kWindVector] = Vector4f(direction.x, direction.y, direction.z, S);
    // A zero P[100] passes 1 on instead of an infinite reciprocal.
    v[kWindGlobal] = Vector4f(A[0], L(102), P[100] == 0.0f ? 1.0f : 1.0f / P[100], P[101]);
    v[kWindBranch] = Vector4f(A[1], L(122), A[2], L(155));
    v[kWindBranchTwitch] = Vector4f(P[153], P[154], P[186], P[187]);
    // Where lanes are set one by one, the remaining lanes keep what they held.
    v[kWindBranchWhip].x = L(142);
    v[kWindBranchWhip].y = L(175);
    v[kWindBranchAnchor] = anchorLength == 0.0f ? Vector4f()
                                                : Vector4f(anchor.x / anchorLength, anchor.y / anchorLength,
                                                           anchor.z / anchorLength, anchorLength);
    v[kWindBranchAdherences].x = L(112);
    v[kWindBranchAdherences].y = L(132) * (adherenceScaleA ? P[332] : 1.0f);
    v[kWindBranchAdherences].z = L(165) * (adherenceScaleB ? P[332] : 1.0f);
    v[kWindTurbulences].x = P[152];
    v[kWindTurbulences].y = P[185];
    v[kWindLeaf1Ripple].x = A[3];
    v[kWindLeaf1Ripple].y = L(188);
    v[kWindLeaf1Ripple].z = P[243];
    v[kWindLeaf1Tumble] = Vector4f(A[4], L(198), L(208), L(218));
    // This is the curve that drives accumulator 5, so the twitch value below is divided by the
    // rate at which A[5] grows; curve 80 and A[8] pair up likewise for the second leaf.
    const float leaf1 = L(50);
    v[kWindLeaf1Twitch].x = L(228);
    v[kWindLeaf1Twitch].y = leaf1 < kMinCurveValue ? 0.0f : 10.0f * P[238] / leaf1;
    v[kWindLeaf1Twitch].z = A[5];
    v[kWindLeaf2Ripple].x = A[6];
    v[kWindLeaf2Ripple].y = L(244);
    v[kWindLeaf2Ripple].z = P[299];
    v[kWindLeaf2Tumble] = Vector4f(A[7], L(254), L(264), L(274));
    const float leaf2 = L(80);
    v[kWindLeaf2Twitch].x = L(284);
    v[kWindLeaf2Twitch].y = leaf2 < kMinCurveValue ? 0.0f : 10.0f * P[294] / leaf2;
    v[kWindLeaf2Twitch].z = A[8];
    v[kWindFrondRipple] = Vector4f(A[9], L(300), P[310], P[311]);
}

// ---- the manager ----

TreeWindManager::TreeWindManager()
    : m_Pool(ORVEX_NEW(MemoryPool, kMemRenderer)(false, "SpeedTreeLocalWind", int(sizeof(SpeedTreeLocalWind)),
                                                 64 * 1024, kMemRenderer, 16)),
      m_GlobalWindTime(std::numeric_limits<float>::quiet_NaN())
{
}

TreeWindManager::~TreeWindManager()
{
    // The winds were built by placement new in pool blocks, so their destructors are run by hand
    // before the pool goes. Models from AddModel belong to others and are left alone.
    for (SpeedTreeLocalWind* wind : m_LocalWinds)
        wind->~SpeedTreeLocalWind();
    m_LocalWinds.clear();
    ORVEX_DELETE(m_Pool, kMemRenderer);
}

void TreeWindManager::AddModel(TreeWindModel& model)
{
    m_Entries.push_back(Entry{&model, 1});
}

void TreeWindManager::RemoveModel(TreeWindModel& model)
{
    // Drops every entry of the model. An owner must call this before its model dies, since Update
    // follows the stored pointer.
    m_Entries.erase(std::remove_if(m_Entries.begin(), m_Entries.end(),
                                   [&model](const Entry& entry) { return entry.model == &model; }),
                    m_Entries.end());
}

SpeedTreeLocalWind* TreeWindManager::CreateLocalWind(const AABB& bounds)
{
    void* block = m_Pool->Allocate();
    if (!block)
        return nullptr;
    auto* wind = new (block) SpeedTreeLocalWind();
    wind->bounds = bounds;
    wind->needsUpdate = 1;
    m_LocalWinds.push_back(wind);
    return wind;
}

void TreeWindManager::DestroyLocalWind(SpeedTreeLocalWind* wind)
{
    auto it = std::find(m_LocalWinds.begin(), m_LocalWinds.end(), wind);
    // A null or already removed pointer ends here, before anything is destroyed or returned to the
    // pool.
    if (it == m_LocalWinds.end())
        return;
    m_LocalWinds.erase(it, it + 1);
    wind->~SpeedTreeLocalWind();
    m_Pool->Deallocate(wind);
}

void TreeWindManager::Update(float time)
{
    // Computed once per frame time: the directional zones are the same for every wind.
    if (!(m_GlobalWindTime == time))
    {
        // Directional zones do not read the bounds, so an empty box will do.
        m_GlobalWind =
            SumWindZones(AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)), kWindZoneDirectional);
        m_GlobalWindTime = time;
    }
    for (Entry& entry : m_Entries)
    {
        TreeWindModel& model = *entry.model;
        if (!entry.needsUpdate)
        {
            // Keeping the time current means a wind flagged again later steps by one frame, not by
            // the whole pause.
            model.SetTime(time);
            continue;
        }
        model.SetDirectionAndStrength(DirectionAndStrength(m_GlobalWind, model));
        model.Advance(true, time);
        // One flag buys one step; it has to be set again for the next.
        entry.needsUpdate = 0;
    }
    for (SpeedTreeLocalWind* wind : m_LocalWinds)
    {
        if (!wind->needsUpdate)
        {
            wind->model.SetTime(time);
            continue;
        }
        const Vector3f local = m_GlobalWind + SumWindZones(wind->bounds, kWindZoneSpherical);
        wind->model.SetDirectionAndStrength(DirectionAndStrength(local, wind->model));
        wind->model.Advance(true, time);
        wind->needsUpdate = 0;
    }
    m_LastUpdateTime = time;
}

TreeWindManager* GetTreeWindManager()
{
    return s_Manager;
}

void UpdateTreeWindForPlayer()
{
    TimeManager* time = GetTimeManagerPtr();
    if (s_Manager && time)
        s_Manager->Update(float(time->GetCurTime()));
}
