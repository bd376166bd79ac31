/*
 * Holds one path search from request to pickup. Request fills the slot and gives it a handle,
 * Update begins the search, continues it over later calls and copies the finished path into the
 * slot's buffer, and GetPathResult hands that path out and frees the slot. A non-zero ref marks
 * the slot as taken, while status tells Update which stage comes next: 0 for not begun, then in
 * progress, then ended. Init has to succeed before Update can search.
 */
#include "Runtime/Navigation/Crowd/CrowdPathQueue.h"

#include <cstring>

#include "Runtime/Navigation/NavMeshAlloc.h"
#include "Runtime/Navigation/NavMeshVector.h"

namespace nav
{
int32_t NextCrowdPathHandle(int32_t h)
{
    // The addition is unsigned because signed overflow is undefined: 2147483647 is followed by
    // -2147483648, and -1 by 1, since 0 stands for no request.
    const uint32_t next = uint32_t(h) + 1u;
    return next == 0 ? 1 : int32_t(next);
}

CrowdPathQueue::~CrowdPathQueue()
{
    Release();
}

void CrowdPathQueue::Release()
{
    DestroyNavMeshQuery(m_Query);
    m_Query = nullptr;
    NavFree(m_Slot.path);
    m_Slot.path = nullptr;
    m_Slot.capacity = 0;
    m_Slot.count = 0;
}

bool CrowdPathQueue::Init(int pathStep, int maxNodes, const dtNavMesh* mesh)
{
    Release();
    m_Mesh = mesh;
    m_Query = CreateNavMeshQuery(mesh, maxNodes);
    if (!m_Query || pathStep <= 0)
        return false;
    m_PathStep = pathStep;
    Clear();
    m_Slot.path = static_cast<NavPolyRef*>(NavAlloc(sizeof(NavPolyRef) * size_t(pathStep)));
    if (!m_Slot.path)
        return false;
    m_Slot.capacity = pathStep;
    return true;
}

void CrowdPathQueue::Clear()
{
    // The path, its count and endPos are left as they are; GetPathResult still reads them after
    // calling this.
    m_Slot.ref = 0;
    m_Slot.status = 0;
}

int32_t CrowdPathQueue::Request(NavPolyRef startRef, NavPolyRef endRef, const float* startPos,
                                const float* endPos, const dtQueryFilter& filter)
{
    if (m_Slot.ref != 0)
        return 0;
    m_Slot.ref = m_NextHandle;
    m_NextHandle = NextCrowdPathHandle(m_NextHandle);
    VCopy(m_Slot.startPos, startPos);
    VCopy(m_Slot.endPos, endPos);
    m_Slot.startRef = startRef;
    m_Slot.endRef = endRef;
    m_Slot.status = 0;
    m_Slot.count = 0;
    m_Slot.keepAlive = 0;
    m_Slot.filter = filter;
    return m_Slot.ref;
}

void CrowdPathQueue::Update(int maxIterations, int* iterationsUsed)
{
    *iterationsUsed = 0;
    Slot& s = m_Slot;
    if (s.ref == 0 || !m_Query)
        return;
    if (s.status & (kNavSuccess | kNavFailure))
    {
        // Kept for a few updates so that its requester can still collect it.
        if (s.keepAlive++ >= 2)
            Clear();
        return;
    }
    if (s.status == 0)
    {
        s.status = m_Query->beginPathSearch(s.startRef, s.endRef, s.startPos, s.endPos, s.filter);
        // Recording the change count at the start of the search lets the corridor that receives it
        // notice changes made while the search was running.
        s.stamp = m_Mesh ? int32_t(m_Mesh->offMeshChangeCount()) : 0;
    }
    if (s.status & kNavInProgress)
    {
        int done = 0;
        s.status = m_Query->continuePathSearch(maxIterations, &done);
        *iterationsUsed = done;
    }
    if (s.status & kNavSuccess)
    {
        // Finishing and copying each return a status of their own, so the search's detail bits are
        // saved here and merged back in below.
        const NavStatus detail = s.status & kNavDetailMask;
        int n = 0;
        NavStatus last = m_Query->finishPathSearch(&n);
        if (NavStatusSucceeded(last))
        {
            if (m_PathStep > 0)
                NavGrowInSteps(s.path, s.capacity, n, m_PathStep);
            last = m_Query->copyPath(s.path, &s.count, s.capacity);
        }
        s.status = detail | last;
    }
}

NavStatus CrowdPathQueue::GetRequestStatus(int32_t handle) const
{
    return handle != 0 && handle == m_Slot.ref ? m_Slot.status : kNavFailure;
}

int CrowdPathQueue::GetPathResultSize(int32_t handle) const
{
    return handle != 0 && handle == m_Slot.ref ? m_Slot.count : 0;
}

NavStatus CrowdPathQueue::GetPathResult(int32_t handle, NavPolyRef* refs, int* count, float* endPos,
                                        int32_t* stamp, int max)
{
    *count = 0;
    if (handle == 0 || handle != m_Slot.ref)
        return kNavFailure;
    const NavStatus status = m_Slot.status;
    Clear();
    int n = m_Slot.count < max ? m_Slot.count : max;
    // A negative max gives an empty result rather than a negative count.
    if (n < 0)
        n = 0;
    if (n > 0)
        std::memcpy(refs, m_Slot.path, sizeof(NavPolyRef) * size_t(n));
    *count = n;
    VCopy(endPos, m_Slot.endPos);
    *stamp = (status & kNavOutOfNodes) ? 0 : m_Slot.stamp;
    return (status & kNavDetailMask) | kNavSuccess;
}

void CrowdPathQueue::MarkStale(int32_t handle)
{
    // A request not yet begun has status 0 and is left alone, because Update gives it a fresh
    // stamp when it begins.
    if (handle != 0 && handle == m_Slot.ref && (m_Slot.status & kNavInProgress))
        m_Slot.stamp = 0;
}
} // namespace nav
