#pragma once
// The polygon chain an agent follows from the polygon under it to its destination, with its
// position on the navmesh and the corridor's target. The crowd moves the position inside the
// corridor every frame instead of searching again, shortens the chain as the agent moves on
// and splices in what path searches and optimisations deliver.
#include <cstdint>

#include "Runtime/Navigation/NavMeshQuery.h"

namespace nav
{
constexpr uint8_t kCrowdCorridorValid = 1;
constexpr uint8_t kCrowdCorridorPartial = 2;

class CrowdCorridor
{
public:
    static constexpr int kDefaultCapacity = 32;
    static constexpr int kMaxCorners = 4;
    static constexpr int kMaxSlideVisited = 16;
    static constexpr int kMaxRayVisited = 32;
    static constexpr int kTopologyIterations = 8;
    static constexpr int kMaxTopologyPath = 8;

    CrowdCorridor() = default;
    ~CrowdCorridor() { Release(); }
    CrowdCorridor(const CrowdCorridor&) = delete;
    CrowdCorridor& operator=(const CrowdCorridor&) = delete;

    /// A path of capacity entries for mesh (capacity is also the growth step); false when the
    /// allocation fails.
    bool Init(const dtNavMesh* mesh, int capacity);
    void Release();
    /// path = {ref}; with ref 0 the corridor is not valid and keeps position and target.
    void Reset(NavPolyRef ref, const float* position);
    void Invalidate();
    /// The agent arrives: position := target, the path its last polygon alone.
    void JumpToTarget();
    /// The whole path; grows it in steps when n exceeds the capacity. When the growth fails the
    /// path holds its first capacity references. The stamp is the caller's.
    void SetCorridor(const float* target, const dtNavMeshQuery& query, const NavPolyRef* refs, int n,
                     bool partial);
    void SetValid(bool valid);
    void SetStale(bool stale);
    /// Planned before the mesh's off-mesh links last changed, or marked stale.
    bool IsStale() const;
    /// Moves the target on the last polygon of a current corridor.
    bool Retarget(NavPolyRef ref, const float* point);

    /// Slides the position toward p over the surface and drops the polygons passed.
    void MovePosition(const float* p, dtNavMeshQuery& query, const dtQueryFilter& filter);
    /// Cuts the path after the link and puts the position at the link's far end.
    bool MoveOverOffMeshLink(NavPolyRef link, float* start, float* end, const dtNavMeshQuery& query);
    /// The next corners (at most max), ending after the first off-mesh link corner.
    NavStatus FindCorners(float* points, uint8_t* flags, NavPolyRef* refs, int* count, int max,
                          const dtNavMeshQuery& query) const;
    /// Shortcuts the start of the path when next can be seen from the position.
    void OptimizePathVisibility(const float* next, const dtNavMeshQuery& query, const dtQueryFilter& filter);
    /// Searches the start of the path again for a few iterations and splices a better start in.
    bool OptimizePathTopology(dtNavMeshQuery& query, const dtQueryFilter& filter);

    const float* Position() const { return m_Position; }
    const float* Target() const { return m_Target; }
    const NavPolyRef* Path() const { return m_Path; }
    int Count() const { return m_Count; }
    int Capacity() const { return m_Capacity; }
    uint8_t Flags() const { return m_Flags; }
    bool IsValid() const { return (m_Flags & kCrowdCorridorValid) != 0; }
    bool IsPartial() const { return (m_Flags & kCrowdCorridorPartial) != 0; }
    int32_t Stamp() const { return m_Stamp; }
    void SetStamp(int32_t stamp) { m_Stamp = stamp; }
    NavPolyRef FirstPoly() const { return m_Count > 0 ? m_Path[0] : 0; }
    NavPolyRef LastPoly() const { return m_Count > 0 ? m_Path[m_Count - 1] : 0; }

private:
    int32_t CurrentStamp() const;

    float m_Position[3] = {0, 0, 0};
    float m_Target[3] = {0, 0, 0};
    const dtNavMesh* m_Mesh = nullptr;
    NavPolyRef* m_Path = nullptr;
    int32_t m_Count = 0;
    int32_t m_Capacity = 0;
    int32_t m_GrowthStep = 0;
    uint8_t m_Flags = 0;
    int32_t m_Stamp = 0;
};

/// Replaces the polygons a move passed by the ones it visited; returns the new count.
int MergeCorridorStartMoved(NavPolyRef* path, int count, int capacity, const NavPolyRef* visited,
                            int visitedCount);
/// Replaces the start of the path up to its furthest polygon in visited by the shortcut.
int MergeCorridorStartShortcut(NavPolyRef* path, int count, int capacity, const NavPolyRef* visited,
                               int visitedCount);

/// Length of the way along the corners; +infinity when the end is not among them.
float CrowdRemainingDistance(const float* position, int cornerCount, const uint8_t* cornerFlags,
                             const float* corners, const CrowdCorridor& corridor);
/// xz distance to the end when the corners reach it, capped at limit; limit otherwise.
float CrowdDistanceToCornerEnd(const float* position, int cornerCount, const uint8_t* cornerFlags,
                               const float* corners, const CrowdCorridor& corridor, float limit);
} // namespace nav
