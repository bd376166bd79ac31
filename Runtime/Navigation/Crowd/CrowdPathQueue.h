#pragma once
// One path search at a time for the whole crowd, spread over as many updates as its iteration
// budget needs, with its own navmesh query. Requests are named by handles that never repeat
// until the 32-bit counter wraps, and never 0.
#include <cstdint>

#include "Runtime/Navigation/NavMeshQuery.h"

namespace nav
{
/// The handle after h: h + 1, wrapping through the negative numbers and skipping 0.
int32_t NextCrowdPathHandle(int32_t h);

class CrowdPathQueue
{
public:
    static constexpr int kPathStep = 32;
    static constexpr int kMaxNodes = 4096;

    CrowdPathQueue() = default;
    ~CrowdPathQueue();
    CrowdPathQueue(const CrowdPathQueue&) = delete;
    CrowdPathQueue& operator=(const CrowdPathQueue&) = delete;

    /// A query of maxNodes nodes over mesh and a result buffer of pathStep entries; false when
    /// either cannot be made.
    bool Init(int pathStep, int maxNodes, const dtNavMesh* mesh);
    /// The new request's handle, or 0 while the slot is busy.
    int32_t Request(NavPolyRef startRef, NavPolyRef endRef, const float* startPos, const float* endPos,
                    const dtQueryFilter& filter);
    /// Runs the slot's search for at most maxIterations; a finished slot is freed on the third
    /// update after it ended.
    void Update(int maxIterations, int* iterationsUsed);
    /// The slot's status for its handle, failure for any other.
    NavStatus GetRequestStatus(int32_t handle) const;
    int GetPathResultSize(int32_t handle) const;
    /// Takes the result and frees the slot; the stamp is 0 when the search ran out of nodes.
    NavStatus GetPathResult(int32_t handle, NavPolyRef* refs, int* count, float* endPos, int32_t* stamp,
                            int max);
    /// A running search's result will be stale.
    void MarkStale(int32_t handle);
    void Clear();

    bool IsBusy() const { return m_Slot.ref != 0; }
    const dtNavMeshQuery* Query() const { return m_Query; }

private:
    struct Slot
    {
        int32_t ref = 0;
        float startPos[3] = {0, 0, 0}, endPos[3] = {0, 0, 0};
        NavPolyRef startRef = 0, endRef = 0;
        NavPolyRef* path = nullptr;
        int32_t count = 0, capacity = 0;
        NavStatus status = 0;
        int32_t keepAlive = 0;
        int32_t stamp = 0;
        dtQueryFilter filter;
    };
    void Release();

    Slot m_Slot;
    int32_t m_NextHandle = 1;
    int32_t m_PathStep = kPathStep;
    dtNavMeshQuery* m_Query = nullptr;
    const dtNavMesh* m_Mesh = nullptr;
};
} // namespace nav
