/*
 * Agents and obstacles live in two growable record arrays, with free lists threaded through a
 * field of the free records; handles are indexes into the arrays. Init sizes them, InitNavMesh
 * then makes the queries, and AddAgent refuses while there is no query. Setters change records
 * between updates. Update gathers the records in use into active lists, picks a job count, fills
 * one CrowdJobData with pointers to the arrays and hands it to the phases. Growing replaces the
 * arrays, so a record pointer must not be kept across a call that adds a record.
 */
#include "Runtime/Navigation/Crowd/CrowdManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Navigation/HeightMeshQuery.h"
#include "Runtime/Navigation/NavMeshAlloc.h"
#include "Runtime/Navigation/NavMeshVector.h"

namespace nav
{
namespace
{
// One query per job, shared by every crowd of the program.
dtNavMeshQuery* g_JobQueries[kCrowdMaxJobs] = {};

// Empties the table for every crowd at once. The null entries are what tells another crowd's
// Update to make it again.
void ReleaseJobQueries()
{
    for (dtNavMeshQuery*& q : g_JobQueries)
    {
        DestroyNavMeshQuery(q);
        q = nullptr;
    }
}

// Replaces only the height, and only when the height query finds ground; otherwise p stays as it
// was.
void GroundHeight(const HeightMeshQuery* heights, float* p)
{
    if (!heights)
        return;
    Vector3f v(p[0], p[1], p[2]);
    if (heights->GetGroundHeight(v))
        p[1] = v.y;
}

// The memory is raw: no constructor runs, so the caller must construct or clear the records before
// use.
template <typename T> T* AllocArray(int n)
{
    return static_cast<T*>(NavAlloc(sizeof(T) * size_t(n)));
}

/// Chains the records old .. capacity - 1 in index order behind the free ones already
/// chained; a chain ends at the capacity it was made for.
template <typename T> void ChainNewRecords(int32_t& head, T* records, int32_t T::*link, int old, int capacity)
{
    for (int i = old; i < capacity; i++)
        records[i].*link = i + 1;
    // Walks the chain to the link that holds the old capacity, its end mark. With 4 records and
    // only 2 free, head is 2 and records[2] links to 4; after growing to 8 that same 4 is a real
    // record and leads on to 5, 6, 7 and the new end 8. A full array has head 4 and the walk stops
    // at once.
    int32_t* end = &head;
    while (*end != old)
        end = &(records[*end].*link);
    *end = old;
}

/// The table made for mesh; false when a query cannot be made.
bool MakeJobQueries(const dtNavMesh* mesh)
{
    ReleaseJobQueries();
    // Filled in order, so a failure leaves the later entries null. A last entry that is set
    // therefore stands for a full table, which Update relies on.
    for (dtNavMeshQuery*& q : g_JobQueries)
        if (!(q = CreateNavMeshQuery(mesh, kCrowdJobQueryNodes)))
            return false;
    return true;
}
} // namespace

dtNavMeshQuery* CrowdJobQuery(int job)
{
    // The index is not checked; it must be in 0 .. kCrowdMaxJobs - 1.
    return g_JobQueries[job];
}

void GetBoxHalfExtents(const float* size, const float* axes, float* out)
{
    // The reach along world axis i is the sum of what the three box axes contribute to it. With
    // half sizes of 1 and a turn of 45 degrees about y, x becomes 0.707 + 0.707 = 1.414.
    for (int i = 0; i < 3; i++)
        out[i] = std::fabs(axes[i]) * size[0] + std::fabs(axes[3 + i]) * size[1] +
                 std::fabs(axes[6 + i]) * size[2];
}

void GetCapsuleHalfExtents(const float* size, const float* axes, float* out)
{
    // size[1] is the half height with the cap included, so the core segment has half length
    // size[1] - r. Size (0.5, 2, 0.5) upright gives r = 0.5, half = 1.5 and a y extent of 2. A
    // height below the radius leaves a sphere.
    const float r = std::max(size[0], size[2]);
    const float half = std::max(size[1] - r, 0.0f);
    for (int i = 0; i < 3; i++)
        out[i] = r + half * std::fabs(axes[3 + i]);
}

int CrowdJobCount(int activeAgents, int workers)
{
    // Integer division below would give 0 jobs for fewer than 50 agents, so that case is settled
    // here.
    if (workers + 1 <= 1 || activeAgents < kCrowdAgentsPerJob)
        return 1;
    // 120 agents with 3 workers: min(16, 16) = 16, but 120 / 50 = 2 jobs. 1000 agents with 7
    // workers: 32 is cut to 16, and 1000 / 50 = 20 does not lower it, so 16.
    return std::min(std::min(4 * (workers + 1), kCrowdMaxJobs), activeAgents / kCrowdAgentsPerJob);
}

void CrowdSliceAgents(int count, int jobs, CrowdSlice* slices)
{
    int begin = 0;
    for (int i = 0; i < jobs; i++)
    {
        // Dividing what is left by the slices left spreads the remainder over the later slices and
        // makes the last one end at count: 10 agents in 3 jobs give 0 .. 3, 3 .. 6 and 6 .. 10.
        // jobs must be at least 1 for any agent to be covered.
        const int n = (count - begin) / (jobs - i);
        slices[i].begin = begin;
        slices[i].end = begin + n;
        begin += n;
    }
}

CrowdManager::CrowdManager()
{
    GetDefaultCrowdAvoidanceParams(m_Avoidance);
}

CrowdManager::~CrowdManager()
{
    Purge();
}

bool CrowdManager::Init(int maxAgents)
{
    // This also destroys the query made by InitNavMesh, so Init has to come before it. Every
    // handle given out earlier becomes invalid.
    Purge();
    const CrowdAvoidanceParams defaults = {0.7f, 0.2f, 0.1f, 2.0f, 7, 3, 3};
    for (CrowdAvoidanceParams& p : m_Avoidance)
        p = defaults;
    m_DefaultFilter = dtQueryFilter();
    if (!GrowAgents(maxAgents) || !GrowObstacles(maxAgents))
        return false;
    return true;
}

void CrowdManager::SetObstacleAvoidanceParams(int index, const CrowdAvoidanceParams& params)
{
    if (index >= 0 && index < kCrowdAvoidanceTypes)
        m_Avoidance[index] = params;
}

CrowdAvoidanceParams CrowdManager::GetObstacleAvoidanceParams(int index) const
{
    if (index >= 0 && index < kCrowdAvoidanceTypes)
        return m_Avoidance[index];
    return CrowdAvoidanceParams();
}

void CrowdManager::SetPathIterationBudget(int budget)
{
    // Kept here as well because InitNavMesh hands the budget to the requests again.
    m_PathBudget = budget;
    m_Requests.SetIterationBudget(budget);
}

bool CrowdManager::InitNavMesh(const dtNavMesh* mesh, const HeightMeshQuery* heightQuery,
                               int maxPathQueueNodes, float maxAgentRadius)
{
    m_Mesh = mesh;
    m_HeightQuery = heightQuery;
    m_Requests.SetIterationBudget(m_PathBudget);
    if (!m_Requests.Init(mesh, CrowdPathQueue::kMaxNodes))
        return false;
    DestroyNavMeshQuery(m_Query);
    // The caller's node count is only an upper wish; the query gets at most kMaxQueryNodes.
    m_Query = CreateNavMeshQuery(mesh, std::min(maxPathQueueNodes, kMaxQueryNodes));
    // Half sizes of the box in which positions and targets are matched to a polygon. A largest
    // radius of 0.5 searches 1 to each side and 0.75 up and down.
    m_Extents[0] = 2.0f * maxAgentRadius;
    m_Extents[1] = 1.5f * maxAgentRadius;
    m_Extents[2] = 2.0f * maxAgentRadius;
    return m_Query && MakeJobQueries(mesh);
}

void CrowdManager::Purge()
{
    // GrowAgents constructs records up to the capacity, so free ones are destroyed here too, not
    // just those in use.
    for (int i = 0; i < m_AgentCapacity; i++)
        m_Agents[i].~CrowdAgent();
    NavFree(m_Agents);
    NavFree(m_Filters);
    NavFree(m_Animations);
    NavFree(m_Arrivals);
    NavFree(m_ActiveAgents);
    NavFree(m_Obstacles);
    NavFree(m_ActiveObstacles);
    m_Agents = nullptr;
    m_Filters = nullptr;
    m_Animations = nullptr;
    m_Arrivals = nullptr;
    m_ActiveAgents = nullptr;
    m_Obstacles = nullptr;
    m_ActiveObstacles = nullptr;
    // With capacity 0 and both free heads at the capacity, handles fail their range check and the
    // next add has to grow. A second Purge, as from the destructor, finds nothing to free.
    m_AgentCapacity = m_FreeAgent = 0;
    m_ObstacleCapacity = m_FreeObstacle = 0;
    m_ActiveAgentCount = m_ActiveObstacleCount = 0;
    m_OccupiedLinks.clear();
    // The grid cannot be assigned, so it is destroyed and built again in place. Until the next
    // Init it has no buckets and queries return 0.
    m_Grid.~CrowdGrid();
    new (&m_Grid) CrowdGrid();
    DestroyNavMeshQuery(m_Query);
    m_Query = nullptr;
    // Takes the queries from other crowds as well; they make the table again in their next Update.
    ReleaseJobQueries();
}

bool CrowdManager::GrowAgents(int capacity)
{
    // Callers double the capacity, and twice 0 is still 0; at least one record is needed to get
    // going.
    capacity = std::max(capacity, 1);
    if (capacity <= m_AgentCapacity)
        return true;
    if (!m_Requests.Reserve(capacity))
        return false;
    CrowdAgent* agents = AllocArray<CrowdAgent>(capacity);
    dtQueryFilter* filters = AllocArray<dtQueryFilter>(capacity);
    CrowdOffMeshAnimation* animations = AllocArray<CrowdOffMeshAnimation>(capacity);
    CrowdArrival* arrivals = AllocArray<CrowdArrival>(capacity);
    int32_t* active = AllocArray<int32_t>(capacity);
    // Nothing of the old arrays has been touched yet, so after a failure the crowd goes on with
    // its old capacity.
    if (!agents || !filters || !animations || !arrivals || !active)
    {
        NavFree(agents);
        NavFree(filters);
        NavFree(animations);
        NavFree(arrivals);
        NavFree(active);
        return false;
    }
    const int old = m_AgentCapacity;
    // The records hold only owning pointers to their own buffers, so their bytes move as they are.
    if (old > 0)
    {
        std::memcpy(static_cast<void*>(agents), m_Agents, sizeof(CrowdAgent) * size_t(old));
        std::memcpy(static_cast<void*>(filters), m_Filters, sizeof(dtQueryFilter) * size_t(old));
        std::memcpy(animations, m_Animations, sizeof(CrowdOffMeshAnimation) * size_t(old));
        // Only the filled part of the active list has meaning.
        std::memcpy(active, m_ActiveAgents, sizeof(int32_t) * size_t(m_ActiveAgentCount));
    }
    // Arrivals are not carried over; they start cleared for old and new records alike.
    std::memset(arrivals, 0, sizeof(CrowdArrival) * size_t(capacity));
    for (int i = old; i < capacity; i++)
    {
        new (&agents[i]) CrowdAgent();
        new (&filters[i]) dtQueryFilter();
        std::memset(&animations[i], 0, sizeof(CrowdOffMeshAnimation));
    }
    // Must follow the copy, since the walk reads the links of the old free records out of the new
    // array.
    ChainNewRecords(m_FreeAgent, agents, &CrowdAgent::neighbourCount, old, capacity);
    // The old agents are freed without running destructors: their buffers now belong to the
    // copies, and destroying them would release those buffers twice.
    NavFree(m_Agents);
    NavFree(m_Filters);
    NavFree(m_Animations);
    NavFree(m_Arrivals);
    NavFree(m_ActiveAgents);
    m_Agents = agents;
    m_Filters = filters;
    m_Animations = animations;
    m_Arrivals = arrivals;
    m_ActiveAgents = active;
    m_AgentCapacity = capacity;
    // The pool depends on both capacities, so either kind of growth resizes it.
    ResizeProximityGrid();
    return true;
}

bool CrowdManager::GrowObstacles(int capacity)
{
    capacity = std::max(capacity, 1);
    if (capacity <= m_ObstacleCapacity)
        return true;
    CrowdObstacle* obstacles = AllocArray<CrowdObstacle>(capacity);
    int32_t* active = AllocArray<int32_t>(capacity);
    if (!obstacles || !active)
    {
        NavFree(obstacles);
        NavFree(active);
        return false;
    }
    const int old = m_ObstacleCapacity;
    if (old > 0)
    {
        std::memcpy(obstacles, m_Obstacles, sizeof(CrowdObstacle) * size_t(old));
        std::memcpy(active, m_ActiveObstacles, sizeof(int32_t) * size_t(m_ActiveObstacleCount));
    }
    // Zero is kCrowdObstacleFree, so the new records count as free before they are chained.
    std::memset(&obstacles[old], 0, sizeof(CrowdObstacle) * size_t(capacity - old));
    ChainNewRecords(m_FreeObstacle, obstacles, &CrowdObstacle::next, old, capacity);
    NavFree(m_Obstacles);
    NavFree(m_ActiveObstacles);
    m_Obstacles = obstacles;
    m_ActiveObstacles = active;
    m_ObstacleCapacity = capacity;
    ResizeProximityGrid();
    return true;
}

void CrowdManager::ResizeProximityGrid()
{
    // 100 agents and 100 obstacles get 1600 items; from 8192 slots on the limit of 65535 takes
    // over. Init also empties the grid, so it finds nothing until it is filled again.
    m_Grid.Init(
        std::min(kCrowdGridItemsPerSlot * (m_AgentCapacity + m_ObstacleCapacity), CrowdGrid::kMaxItems));
}

CrowdRequestAgent CrowdManager::RequestAgent(int index)
{
    CrowdAgent& a = m_Agents[index];
    // The result points into the record arrays and is stale once GrowAgents replaces them, so it
    // is built anew for each call.
    return {&a.corridor, &m_Filters[index], a.destination, &a.destinationRef, &a.requestState, &a.flags};
}

bool CrowdManager::AddAgent(int32_t& handle, const float* position, const CrowdAgentParams& params)
{
    handle = -1;
    if (!m_Query)
        return false;
    // The agent's own mask must be in the filter before the search, so that it starts on a polygon
    // it may walk on.
    dtQueryFilter filter = m_DefaultFilter;
    filter.setIncludeMask(params.walkableMask);
    NavPolyRef ref = 0;
    float nearest[3];
    m_Query->findNearestPoly(position, m_Extents, filter, &ref, nearest);
    if (!ref)
        return false;
    GroundHeight(m_HeightQuery, nearest);
    // A free head at the capacity means that no record is free. Growing comes before the reference
    // below is taken because it moves the records.
    if (m_FreeAgent >= m_AgentCapacity && !GrowAgents(2 * m_AgentCapacity))
        return false;
    const int index = m_FreeAgent;
    CrowdAgent& a = m_Agents[index];
    // While the record is free this field is its link; it is read here before it turns back into a
    // count.
    const int32_t next = a.neighbourCount;
    if (!a.corridor.Init(m_Mesh, CrowdCorridor::kDefaultCapacity))
        return false;
    // The record leaves the free list only now, so a corridor that fails to initialise leaves the
    // list as it was.
    m_Filters[index] = filter;
    m_FreeAgent = next;

    a.corridor.Reset(ref, nearest);
    a.boundary.Reset();
    // Has to precede UpdateAgentParameters, which ignores a record not marked in use. The two top
    // bits survive reuse of the record.
    a.flags = uint8_t((a.flags & 0xC0) | kCrowdAgentInUse);
    handle = index;
    // The filter already has this mask, so the call returns before it looks at the corner count
    // and request state left by the record's former user.
    UpdateAgentParameters(index, params);
    a.neighbourCount = 0;
    a.cornerCount = 0;
    VCopy(a.position, nearest);
    std::memset(a.displacement, 0, sizeof(a.displacement));
    std::memset(a.desiredVelocity, 0, sizeof(a.desiredVelocity));
    std::memset(a.velocity, 0, sizeof(a.velocity));
    std::memset(a.newVelocity, 0, sizeof(a.newVelocity));
    a.desiredSpeed = 0;
    a.topologyTimer = 0;
    // -1 stands in while no distance is known; MoveAgent and ResetAgentPath set it too.
    a.remainingDistance = -1;
    a.moveState = kCrowdMoveIdle;
    a.requestState = kCrowdRequestNone;
    a.destinationRef = 0;
    VCopy(a.destination, a.position);
    std::memset(&m_Animations[index], 0, sizeof(CrowdOffMeshAnimation));
    return true;
}

void CrowdManager::EndTraversal(int index)
{
    CrowdOffMeshAnimation& anim = m_Animations[index];
    if (!anim.ref)
        return;
    // Frees the link in the occupied set before the reference that names it is lost.
    m_OccupiedLinks.erase(anim.ref);
    anim.ref = 0;
    m_Agents[index].moveState = kCrowdMoveWalking;
}

void CrowdManager::RemoveAgent(int32_t& handle)
{
    if (!IsAgent(handle))
    {
        handle = -1;
        return;
    }
    CrowdAgent& a = m_Agents[handle];
    // Runs while the animation still names the link, so a removed agent does not keep it occupied.
    EndTraversal(handle);
    a.flags = uint8_t(a.flags & ~kCrowdAgentInUse);
    a.corridor.Release();
    if (a.requestState != kCrowdRequestNone)
        m_Requests.Remove(handle, RequestAgent(handle));
    a.requestState = kCrowdRequestNone;
    // From here on the field is the free list's link, and the record is the first to be reused.
    a.neighbourCount = m_FreeAgent;
    m_FreeAgent = handle;
    handle = -1;
}

void CrowdManager::MoveAgent(int32_t handle, const float* position)
{
    if (!IsAgent(handle))
        return;
    CrowdAgent& a = m_Agents[handle];
    VCopy(a.position, position);
    a.remainingDistance = -1;
    // An agent that is not idle keeps its corridor and gets only the new position.
    if (a.moveState != kCrowdMoveIdle)
        return;
    // The corridor is moved over the mesh first, then cut down to the polygon it ended on. Its
    // position can differ from the one asked for, so it is copied back to keep agent and corridor
    // in step.
    a.corridor.MovePosition(position, *m_Query, m_Filters[handle]);
    a.corridor.Reset(a.corridor.FirstPoly(), a.corridor.Position());
    VCopy(a.position, a.corridor.Position());
    a.cornerCount = 0;
}

void CrowdManager::UpdateAgentParameters(int32_t handle, const CrowdAgentParams& params)
{
    if (!IsAgent(handle))
        return;
    CrowdAgent& a = m_Agents[handle];
    a.radius = params.radius;
    a.height = params.height;
    a.maxAcceleration = params.maxAcceleration;
    a.maxSpeed = params.maxSpeed;
    a.stoppingDistance = params.stoppingDistance;
    a.walkableMask = params.walkableMask;
    a.priority = params.priority;
    a.updateFlags = params.updateFlags;
    a.avoidanceType = params.avoidanceType;
    dtQueryFilter& filter = m_Filters[handle];
    // Below this only a changed mask matters, so passing the same mask again leaves the corridor's
    // stamp and a running search alone.
    if (filter.getIncludeMask() == params.walkableMask)
        return;
    filter.setIncludeMask(params.walkableMask);
    // An agent with just its own polygon and no corners has no path that the new mask could
    // affect.
    if (a.cornerCount > 0 || a.corridor.Count() > 1 || a.corridor.IsPartial())
        a.corridor.SetStamp(0);
    if (a.requestState == kCrowdRequestSearching)
        m_Requests.MarkCurrentStale();
}

void CrowdManager::SetAgentAreaCosts(int32_t handle, const float* costs, int count)
{
    if (!IsAgent(handle) || count <= 0)
        return;
    // Areas beyond the given count keep the cost they had.
    const int n = std::min(count, kNavAreaCount);
    for (int i = 0; i < n; i++)
        m_Filters[handle].setAreaCost(unsigned(i), costs[i]);
}

bool CrowdManager::RequestMoveTarget(int32_t handle, const float* target)
{
    if (!IsAgent(handle))
        return false;
    CrowdAgent& a = m_Agents[handle];
    // The destination and its flag are set before the search, so they remain, with a reference of
    // 0, even when no polygon is near and false is returned.
    VCopy(a.destination, target);
    a.flags |= kCrowdAgentDestinationSet;
    NavPolyRef ref = 0;
    float nearest[3];
    m_Query->findNearestPoly(target, m_Extents, m_Filters[handle], &ref, nearest);
    if (!ref)
    {
        a.destinationRef = 0;
        return false;
    }
    QueueMoveRequest(handle, ref, nearest);
    // An agent on a link finishes the traversal first; its state must not be overwritten by a new
    // target.
    if (a.moveState != kCrowdMoveOnLink)
        a.moveState = kCrowdMoveWalking;
    return true;
}

void CrowdManager::QueueMoveRequest(int index, NavPolyRef ref, const float* point)
{
    m_Requests.Queue(index, RequestAgent(index), ref, point);
}

void CrowdManager::ResetAgentPath(int32_t handle)
{
    if (!IsAgent(handle))
        return;
    CrowdAgent& a = m_Agents[handle];
    // Comes before the state is set to idle below, because ending a traversal sets it to walking.
    EndTraversal(handle);
    a.cornerCount = 0;
    a.flags = uint8_t(a.flags & ~(kCrowdAgentRequestPending | kCrowdAgentStopped | kCrowdAgentDestinationSet |
                                  kCrowdAgentReplan));
    a.corridor.Reset(a.corridor.FirstPoly(), a.position);
    a.moveState = kCrowdMoveIdle;
    a.remainingDistance = -1;
    std::memset(a.desiredVelocity, 0, sizeof(a.desiredVelocity));
    a.destinationRef = 0;
    VCopy(a.destination, a.position);
}

void CrowdManager::SetAgentStopped(int32_t handle, bool stopped)
{
    if (!IsAgent(handle))
        return;
    CrowdAgent& a = m_Agents[handle];
    a.flags = stopped ? uint8_t(a.flags | kCrowdAgentStopped) : uint8_t(a.flags & ~kCrowdAgentStopped);
}

void CrowdManager::SetAgentVelocity(int32_t handle, const float* velocity)
{
    if (IsAgent(handle))
        VCopy(m_Agents[handle].velocity, velocity);
}

bool CrowdManager::AgentHasPath(int32_t handle) const
{
    if (!IsAgent(handle))
        return false;
    const CrowdAgent& a = m_Agents[handle];
    // An agent crossing a link counts as having a path even when its corridor is down to one
    // polygon.
    return a.cornerCount > 0 || a.corridor.Count() > 1 || m_Animations[handle].ref != 0;
}

const CrowdOffMeshAnimation* CrowdManager::GetAgentAnimation(int32_t handle) const
{
    return IsAgent(handle) ? &m_Animations[handle] : nullptr;
}

const dtQueryFilter* CrowdManager::GetAgentFilter(int32_t handle) const
{
    return IsAgent(handle) ? &m_Filters[handle] : nullptr;
}

void CrowdManager::SetAgentLinkRef(int32_t handle, NavPolyRef ref)
{
    if (!IsAgent(handle) || !m_Animations[handle].ref)
        return;
    // The old link leaves the occupied set before the new one enters. A reference of 0 ends the
    // occupation, but unlike EndTraversal it does not change moveState.
    m_OccupiedLinks.erase(m_Animations[handle].ref);
    m_Animations[handle].ref = ref;
    if (ref)
        m_OccupiedLinks.insert(ref);
}

bool CrowdManager::AddObstacle(int32_t& handle)
{
    handle = -1;
    if (m_FreeObstacle >= m_ObstacleCapacity && !GrowObstacles(2 * m_ObstacleCapacity))
        return false;
    const int index = m_FreeObstacle;
    CrowdObstacle& o = m_Obstacles[index];
    m_FreeObstacle = o.next;
    // Wipes what the former user left, so the obstacle has no size or motion until the setters are
    // called. The link was read above, since this clears it.
    std::memset(&o, 0, sizeof(o));
    // Any kind other than free marks the record as taken; the lookups and Update test nothing
    // else.
    o.kind = kCrowdObstacleCapsule;
    handle = index;
    return true;
}

void CrowdManager::RemoveObstacle(int32_t& handle)
{
    // The kind check keeps a second removal from chaining the record twice, which would give two
    // obstacles the same handle.
    if (handle >= 0 && handle < m_ObstacleCapacity && m_Obstacles[handle].kind != kCrowdObstacleFree)
    {
        m_Obstacles[handle].kind = kCrowdObstacleFree;
        m_Obstacles[handle].next = m_FreeObstacle;
        m_FreeObstacle = handle;
    }
    handle = -1;
}

const CrowdObstacle* CrowdManager::GetObstacle(int32_t handle) const
{
    return handle >= 0 && handle < m_ObstacleCapacity && m_Obstacles[handle].kind != kCrowdObstacleFree
               ? &m_Obstacles[handle]
               : nullptr;
}

void CrowdManager::SetObstacleMotion(int32_t handle, const float* position, const float* velocity)
{
    if (!GetObstacle(handle))
        return;
    VCopy(m_Obstacles[handle].position, position);
    VCopy(m_Obstacles[handle].velocity, velocity);
}

void CrowdManager::SetObstacleCapsule(int32_t handle, const float* size, const float* axes)
{
    if (!GetObstacle(handle))
        return;
    CrowdObstacle& o = m_Obstacles[handle];
    VCopy(o.size, size);
    std::memcpy(o.axes, axes, sizeof(o.axes));
    o.kind = kCrowdObstacleCapsule;
    // Extents are derived here once and stored, so size and axes must be changed through the shape
    // setters for the grid to follow.
    GetCapsuleHalfExtents(size, axes, o.extents);
}

void CrowdManager::SetObstacleBox(int32_t handle, const float* size, const float* axes)
{
    if (!GetObstacle(handle))
        return;
    CrowdObstacle& o = m_Obstacles[handle];
    VCopy(o.size, size);
    std::memcpy(o.axes, axes, sizeof(o.axes));
    o.kind = kCrowdObstacleBox;
    GetBoxHalfExtents(size, axes, o.extents);
}

void CrowdManager::UpdatePathRequests()
{
    if (m_Query)
        m_Requests.Update(*this, *m_Query, m_Extents);
}

void CrowdManager::UpdateProximityGrid()
{
    // Grid ids are 16 bits wide. Agents take ids first and obstacles get what is left: 65000
    // agents leave room for 535 obstacles.
    const int agents = std::min(m_ActiveAgentCount, 0xFFFF);
    const int obstacles = std::min(m_ActiveObstacleCount, 0xFFFF - agents);
    const float k = m_PredictionTime;
    CrowdGridCellSize cell;
    // The cell size is a mean over everything to be entered, so it takes a full pass before the
    // first item can go in.
    for (int i = 0; i < agents; i++)
    {
        const CrowdAgent& a = m_Agents[m_ActiveAgents[i]];
        cell.Add(a.velocity, a.radius, a.radius, k);
    }
    for (int j = 0; j < obstacles; j++)
    {
        const CrowdObstacle& o = m_Obstacles[m_ActiveObstacles[j]];
        cell.Add(o.velocity, o.extents[0], o.extents[2], k);
    }
    m_Grid.Clear(cell.Width(), cell.Depth());
    for (int i = 0; i < agents; i++)
    {
        const CrowdAgent& a = m_Agents[m_ActiveAgents[i]];
        // Agents are entered as squares of their radius; the y extent is not read by the swept
        // bounds.
        const float e[3] = {a.radius, 0, a.radius};
        m_Grid.AddItem(uint16_t(i), CrowdAgentSweptBounds(a.position, a.velocity, e, k));
    }
    for (int j = 0; j < obstacles; j++)
    {
        const CrowdObstacle& o = m_Obstacles[m_ActiveObstacles[j]];
        // Obstacle ids continue after the agents, as in CrowdNeighbour::index: with 30 active
        // agents, obstacle 2 has id 32.
        m_Grid.AddItem(uint16_t(m_ActiveAgentCount + j),
                       CrowdAgentSweptBounds(o.position, o.velocity, o.extents, k));
    }
}

void CrowdManager::Update(float dt)
{
    // The active list and the occupied links are rebuilt from the records each time, so agents
    // added or removed since the last update need no upkeep of either.
    m_ActiveAgentCount = 0;
    m_OccupiedLinks.clear();
    for (int i = 0; i < m_AgentCapacity; i++)
    {
        if (!(m_Agents[i].flags & kCrowdAgentInUse))
            continue;
        m_ActiveAgents[m_ActiveAgentCount++] = i;
        if (m_Animations[i].ref)
            m_OccupiedLinks.insert(m_Animations[i].ref);
    }
    // The lists above are up to date even when the update ends here, while the obstacle list and
    // the last job count keep their former values.
    if (m_ActiveAgentCount == 0 || !m_Query)
        return;
    // The table is the program's: another crowd may have released or remade it.
    const dtNavMeshQuery* table = CrowdJobQuery(kCrowdMaxJobs - 1);
    if ((!table || table->mesh() != m_Mesh) && !MakeJobQueries(m_Mesh))
        return;
    m_ActiveObstacleCount = 0;
    for (int i = 0; i < m_ObstacleCapacity; i++)
        if (m_Obstacles[i].kind != kCrowdObstacleFree)
            m_ActiveObstacles[m_ActiveObstacleCount++] = i;

    CrowdSlice slices[kCrowdMaxJobs];
    int jobs = m_ForcedJobCount > 0 ? std::min(m_ForcedJobCount, kCrowdMaxJobs)
                                    : CrowdJobCount(m_ActiveAgentCount, GetWorkerJobQueueThreadCount());
    // A forced count may exceed the agents; with this limit each slice gets at least one.
    jobs = std::min(jobs, m_ActiveAgentCount);
    CrowdSliceAgents(m_ActiveAgentCount, jobs, slices);
    m_LastJobCount = jobs;

    CrowdJobData data;
    data.mesh = m_Mesh;
    data.heightQuery = m_HeightQuery;
    // Asked once here so that the jobs need not ask again per agent.
    data.heightSurfaces = m_HeightQuery && m_HeightQuery->SurfaceCount() > 0;
    data.avoidance = m_Avoidance;
    data.grid = &m_Grid;
    data.filters = m_Filters;
    data.agents = m_Agents;
    data.obstacles = m_Obstacles;
    data.activeAgents = m_ActiveAgents;
    data.activeAgentCount = m_ActiveAgentCount;
    data.activeObstacles = m_ActiveObstacles;
    data.activeObstacleCount = m_ActiveObstacleCount;
    data.predictionTime = m_PredictionTime;
    data.dt = dt;
    VCopy(data.extents, m_Extents);
    data.arrivals = m_Arrivals;
    // The slices are on this call's stack, so no job may still be using data when RunUpdatePhases
    // returns.
    data.slices = slices;
    data.jobCount = jobs;
    data.integrating = false;
    RunUpdatePhases(data, dt);
}
} // namespace nav
