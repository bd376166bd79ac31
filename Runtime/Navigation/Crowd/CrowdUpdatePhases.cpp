/*
 * Moves the active agents on by one time step through passes that RunUpdatePhases runs in a fixed
 * order. Paths are checked and requested again first; then neighbours are gathered, a desired
 * velocity is steered, an avoiding velocity is planned, and positions are integrated, pushed
 * apart, bound to the navmesh and carried over off-mesh links. The sliced jobs write to their own
 * slice's agents while reading others, so a change that others would see waits in data.arrivals or
 * for a later pass. Work on state shared by the whole crowd happens between the jobs.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Navigation/Carving/ObstacleSlices.h"
#include "Runtime/Navigation/Crowd/CrowdManager.h"
#include "Runtime/Navigation/HeightMeshQuery.h"
#include "Runtime/Navigation/NavMesh.h"
#include "Runtime/Navigation/NavMeshGeometry.h"
#include "Runtime/Navigation/NavMeshVector.h"

namespace nav
{
namespace
{
// How many polygons from the front of the corridor RepairPath tests. A repaired corridor shorter
// than this may also ask for a new path.
constexpr int kCheckLookAhead = 8;
// How many polygons past the first blocked one are tried as the place to rejoin the old path.
constexpr int kRepairSearchAhead = 20;
// A repair search gets one call with this limit and is not carried over to the next update.
constexpr int kRepairIterations = 128;
constexpr int kRepairMaxPath = 128;
// Size of the id buffer for one agent's grid query, and so the most items CrowdGetNeighbours looks
// at.
constexpr int kMaxGridItems = 64;
constexpr float kTopologyDelay = 0.5f;

float Len(const float* v)
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

float Len2D(const float* v)
{
    return std::sqrt(v[0] * v[0] + v[2] * v[2]);
}

/// Unit xz vector from a to b, zero when they meet.
void Direction2D(const float* a, const float* b, float* dir)
{
    dir[0] = b[0] - a[0];
    dir[1] = 0;
    dir[2] = b[2] - a[2];
    const float l = Len2D(dir);
    // Points closer than this give a zero direction instead of a division by almost nothing.
    if (l > 1e-6f)
    {
        dir[0] /= l;
        dir[2] /= l;
    }
    else
        dir[0] = dir[2] = 0;
}

bool Passes(const CrowdJobData& data, const dtQueryFilter& filter, NavPolyRef ref)
{
    // A ref of 0 fails before the mesh is asked for its flags, so callers may pass one without
    // checking.
    return ref != 0 && filter.passFilter(data.mesh->polyFlagsOf(ref));
}

/// The share of a push or a sidestep this agent takes against a neighbour of other priority.
float PriorityShare(uint8_t own, uint8_t other)
{
    // The two shares of a pair add up to 1: half each for equal priorities, otherwise everything
    // for the agent with the lower number. Own 10 against other 50 gives 1, and the reverse gives
    // 0.
    if (own == other)
        return 0.5f;
    return other > own ? 1.0f : 0.0f;
}

void SetZero(float* v)
{
    v[0] = v[1] = v[2] = 0;
}

// Puts a lost agent into an idle state with nothing left of its old path. If a polygon is known,
// the corridor restarts there at the agent's position; otherwise it is invalidated.
void LoseAgent(CrowdAgent& a, NavPolyRef agentRef)
{
    if (agentRef)
        a.corridor.Reset(agentRef, a.position);
    else
        a.corridor.Invalidate();
    // The replan bit makes RunUpdatePhases request the destination again later in the same update.
    // Unless the pending bit is set again by then, CrowdPathRequests::Update drops the agent's old
    // list entry.
    a.flags = uint8_t((a.flags | kCrowdAgentReplan) & ~kCrowdAgentRequestPending);
    a.boundary.Reset();
    a.cornerCount = 0;
    a.neighbourCount = 0;
    a.destinationRef = 0;
    a.moveState = kCrowdMoveIdle;
    a.remainingDistance = -1;
    SetZero(a.desiredVelocity);
}

/// Repairs the corridor of one agent; false when the agent is lost.
bool RepairPath(CrowdAgent& a, const dtQueryFilter& filter, dtNavMeshQuery& query, const CrowdJobData& data,
                NavPolyRef& agentRef)
{
    // The corridor is kept up to its last good polygon, a short search bridges the blocked part,
    // and the remainder of the old path is appended. agentRef is filled even when the repair
    // fails, because LoseAgent restarts the corridor from it.
    CrowdCorridor& c = a.corridor;
    agentRef = c.FirstPoly();
    if (!Passes(data, filter, agentRef))
    {
        NavPolyRef nearest = 0;
        float point[3];
        query.findNearestPoly(a.position, data.extents, filter, &nearest, point);
        agentRef = nearest;
        if (!nearest)
            return false;
        // The agent itself is moved, since its own polygon is gone or no longer passes the filter.
        // If nothing is found within the extents, it is lost.
        VCopy(a.position, point);
    }
    const NavPolyRef* path = c.Path();
    const int npath = c.Count();
    const int look = std::min(npath, kCheckLookAhead);
    int i = 0;
    while (i < look && Passes(data, filter, path[i]))
        i++;
    // All tested polygons pass, so the corridor stays untouched. An empty corridor does not count
    // as good and goes on to be rebuilt towards its target.
    if (npath > 0 && i == look)
        return true;
    // With 12 polygons and path[3] blocked, i is 3, lastGood is 2 and limit is min(24, 12) = 12,
    // so the loop looks for a place to rejoin from path[4] to path[11].
    const int lastGood = std::max(i - 1, 0);
    const int limit = std::min(i + kRepairSearchAhead + 1, npath);
    int k = -1;
    for (int j = i + 1; j < limit; j++)
        if (Passes(data, filter, path[j]))
        {
            k = j;
            break;
        }
    NavPolyRef endRef = 0;
    float endPos[3];
    if (k < 0)
    {
        // The path goes on beyond the polygons tried, so there is no known place to rejoin. The
        // corridor is left as it is while at least path[1] is still good; with lastGood at 0 the
        // agent is lost.
        if (i + kRepairSearchAhead + 1 < npath)
            return lastGood != 0;
        float point[3];
        // The polygons tried reached the end of the path, so the tail is unusable and the repair
        // aims at the passable polygon nearest to the target.
        query.findNearestPoly(c.Target(), data.extents, filter, &endRef, point);
        if (!endRef)
            return lastGood != 0;
        VCopy(endPos, point);
    }
    else
    {
        endRef = path[k];
        VCopy(endPos, c.Target());
    }

    NavPolyRef startRef = agentRef;
    float startPos[3];
    VCopy(startPos, a.position);
    // The search starts at the last good polygon and not at the agent, which keeps the good part
    // of the path. The start point must then lie on that polygon, hence the projection.
    if (lastGood >= 1)
    {
        startRef = path[lastGood];
        float projected[3];
        if (NavStatusSucceeded(query.projectToPoly(startRef, a.position, projected)))
            VCopy(startPos, projected);
    }
    const bool partial = c.IsPartial();
    // Start and end share a polygon, so there is nothing to search and the corridor shrinks to
    // that one polygon.
    if (startRef == endRef)
    {
        c.SetCorridor(endPos, query, &endRef, 1, partial);
        return true;
    }
    query.beginPathSearch(startRef, endRef, startPos, endPos, filter);
    int done = 0;
    query.continuePathSearch(kRepairIterations, &done);
    int found = 0;
    const NavStatus status = query.finishPathSearch(&found);
    // A partial result would not reach the polygon where the old path resumes, so joining the two
    // would leave a gap. It counts as a failure.
    if (NavStatusFailed(status) || (status & kNavPartialResult))
        return false;
    NavPolyRef buffer[kRepairMaxPath];
    found = 0;
    if (NavStatusFailed(query.copyPath(buffer, &found, kRepairMaxPath)) || found < 1)
        return false;
    // Built apart from the corridor because path still points into the corridor's own storage. In
    // the example above this gives agentRef, path[1], path[2], the bridge without its first
    // polygon, then path[5] onwards.
    std::vector<NavPolyRef> spliced;
    spliced.reserve(size_t(lastGood + found + npath));
    spliced.push_back(agentRef);
    for (int j = 1; j <= lastGood; j++)
        spliced.push_back(path[j]);
    // buffer[0] is the start polygon, which is already in the list, so copying begins at 1. The
    // bridge ends on path[k], which is why the old tail resumes at k + 1.
    for (int j = 1; j < found; j++)
        spliced.push_back(buffer[j]);
    if (k >= 0)
        for (int j = k + 1; j < npath; j++)
            spliced.push_back(path[j]);
    // A short corridor that now ends on another polygon asks for a full path. The comparison needs
    // the old last polygon, so it has to come before SetCorridor replaces it.
    if (spliced.size() < size_t(kCheckLookAhead) && (a.updateFlags & kCrowdUpdateAutoRepath) &&
        spliced.back() != c.LastPoly())
        a.flags |= kCrowdAgentReplan;
    c.SetCorridor(endPos, query, spliced.data(), int(spliced.size()), partial);
    return true;
}

/// Estimated time to collision, +infinity when neither can close the gap.
float TimeToCollision(float gap, float speed)
{
    // An overlap has a negative gap and so a negative time, which sorts it ahead of neighbours
    // still to be reached. A gap of 3 closed at a speed of 1.5 gives 2.
    if (speed > 0)
        return gap / speed;
    return gap > 0 ? std::numeric_limits<float>::infinity() : 0.0f;
}

// Keeps the neighbours sorted by time to collision, soonest first. Equal times stay in order of
// arrival, because the search steps back past strictly later ones.
void InsertNeighbour(CrowdAgent& a, int index, float time)
{
    int at = a.neighbourCount;
    while (at > 0 && a.neighbours[at - 1].time > time)
        at--;
    // The list is full and each entry in it comes as soon as or sooner than this one, so the
    // newcomer is dropped.
    if (at >= CrowdAgent::kMaxNeighbours)
        return;
    // With a full list the last entry is overwritten by the shift; otherwise the list grows by
    // one. Inserting 0.5 into 0.2, 0.9 gives at = 1 and moves 0.9 to index 2.
    const int last = std::min(a.neighbourCount, CrowdAgent::kMaxNeighbours - 1);
    for (int j = last; j > at; j--)
        a.neighbours[j] = a.neighbours[j - 1];
    a.neighbours[at] = {int32_t(index), time};
    a.neighbourCount = std::min(a.neighbourCount + 1, CrowdAgent::kMaxNeighbours);
}

// Refreshes the corners and, from them, the remaining distance, so that the two agree. Steering
// calls it before choosing a direction and CrowdJobMoveAlongSurface once the agent has moved.
void FindCornersOf(CrowdAgent& a, dtNavMeshQuery& query, NavStatus* status)
{
    int count = 0;
    const NavStatus s = a.corridor.FindCorners(a.corners, a.cornerFlags, a.cornerRefs, &count,
                                               CrowdCorridor::kMaxCorners, query);
    a.cornerCount = count;
    a.remainingDistance = CrowdRemainingDistance(a.position, count, a.cornerFlags, a.corners, a.corridor);
    if (status)
        *status = s;
}

float RayCost(dtNavMeshQuery& query, NavPolyRef start, const float* from, const float* to,
              const dtQueryFilter& filter)
{
    // Zeroed so that the cost reads 0 if the cast leaves the hit untouched. The visited polygons
    // are not wanted, hence the null buffers and the size of 0.
    NavRaycastHit hit = {};
    query.castRay(start, from, to, filter, &hit, nullptr, nullptr, 0);
    return hit.pathCost;
}

// Tries to straighten the corridor towards what the agent can see. It changes the corridor but not
// the corners found just before, so the current update still steers by those.
void OptimizeCorners(CrowdAgent& a, const dtQueryFilter& filter, dtNavMeshQuery& query, NavStatus status)
{
    if (a.cornerCount == 1)
    {
        // A single corner from a partial corner search marks the corridor invalid.
        // CrowdJobCheckPathValidity then requests a new path in the next update if the agent
        // repaths automatically.
        if (status & kNavPartialResult)
            a.corridor.SetValid(false);
        else if (VDistSqr2D(a.position, a.corners) >= 1e-4f)
            a.corridor.OptimizePathVisibility(a.corners, query, filter);
    }
    else if (a.cornerCount >= 2 && VDistSqr2D(a.position, a.corners + 3) >= 1e-4f)
    {
        const float direct = RayCost(query, a.corridor.FirstPoly(), a.position, a.corners + 3, filter);
        if (direct < 1)
            return;
        // A corner takes three floats, so corners + 3 is the second one. Going straight to it
        // replaces the way past the first corner when the filter's costs make it cheaper, not
        // merely when it is visible.
        const float viaCorner = RayCost(query, a.corridor.FirstPoly(), a.position, a.corners, filter) +
                                RayCost(query, a.cornerRefs[0], a.corners, a.corners + 3, filter);
        if (direct < viaCorner)
            a.corridor.OptimizePathVisibility(a.corners + 3, query, filter);
    }
}

void MoveToward(float* v, const float* target, float maxDelta)
{
    float d[3] = {target[0] - v[0], target[1] - v[1], target[2] - v[2]};
    const float l = Len(d);
    // This also covers a target equal to v, so the division below does not see a zero length.
    if (l <= maxDelta)
    {
        VCopy(v, target);
        return;
    }
    // From (0, 0, 0) towards (3, 0, 4) with maxDelta 1, the length is 5 and s is 0.2, giving (0.6,
    // 0, 0.8).
    const float s = maxDelta / l;
    v[0] += d[0] * s;
    v[1] += d[1] * s;
    v[2] += d[2] * s;
}

// Carries a job body and its data through the job queue's single untyped pointer. It lives on the
// stack of RunJobs, which therefore has to wait for the group before returning.
struct JobCall
{
    void (*body)(CrowdJobData&, int);
    CrowdJobData* data;
};

void RunJobCall(void* user, unsigned index)
{
    JobCall* call = static_cast<JobCall*>(user);
    call->body(*call->data, int(index));
}
} // namespace

void CrowdJobCheckPathValidity(CrowdJobData& data, int slice)
{
    // A search in progress keeps its state in the query between calls, so each slice uses the one
    // for its own number and must not share it.
    dtNavMeshQuery& query = *CrowdJobQuery(slice);
    const CrowdSlice& s = data.slices[slice];
    for (int n = s.begin; n < s.end; n++)
    {
        const int index = data.activeAgents[n];
        CrowdAgent& a = data.agents[index];
        // TraverseOffMeshLinks places an agent that is crossing a link, and its position need not
        // lie on any polygon of the corridor.
        if (a.moveState == kCrowdMoveOnLink)
            continue;
        const dtQueryFilter& filter = data.filters[index];
        NavPolyRef agentRef = 0;
        if (!RepairPath(a, filter, query, data, agentRef))
            LoseAgent(a, agentRef);

        if ((a.flags & kCrowdAgentDestinationSet) && (a.updateFlags & kCrowdUpdateAutoRepath))
        {
            // Besides an invalid corridor, a partial one is retried once it is stale and the agent
            // stands within its radius of the end corner. Retrying a partial path before that
            // would repeat a search with the same outcome in sight.
            bool replan = !a.corridor.IsValid();
            if (!replan && a.corridor.IsPartial() && a.corridor.IsStale() && a.cornerCount > 0 &&
                (a.cornerFlags[0] & kNavCornerEnd) && VDistSqr2D(a.position, a.corners) < a.radius * a.radius)
                replan = true;
            if (replan)
                a.flags |= kCrowdAgentReplan;
        }
    }
}

/// An obstacle as a neighbour: its vertical span is y +- extents.y, its radius the length of
/// its extents in x and z.
static void ConsiderObstacle(CrowdAgent& a, int id, const CrowdObstacle& o, float desiredLength, float predictionTime)
{
    if (o.position[1] - o.extents[1] > a.position[1] + a.height || o.position[1] + o.extents[1] < a.position[1])
        return;
    const float radius = std::sqrt(o.extents[0] * o.extents[0] + o.extents[2] * o.extents[2]);
    const float diff[3] = {o.position[0] - a.position[0], 0, o.position[2] - a.position[2]};
    if (desiredLength > 0.01f)
    {
        // Distance to the obstacle along the desired direction, negative when it lies behind. With
        // radii of 0.5 and 1, an obstacle more than 1.5 behind is ignored.
        const float along = (diff[0] * a.desiredVelocity[0] + diff[2] * a.desiredVelocity[2]) / desiredLength;
        if (along < -(a.radius + radius))
            return;
    }
    // Assumes that both head straight for each other at the agent's top speed, which gives the
    // earliest possible contact rather than the likely one.
    const float time = TimeToCollision(Len2D(diff) - radius - a.radius, a.maxSpeed + Len(o.velocity));
    if (time > predictionTime)
        return;
    InsertNeighbour(a, id, time);
}

// Collects what the agent could touch within the prediction time. Neighbours are stored by grid
// id: below activeAgentCount it is a position in activeAgents, and from there on a position in
// activeObstacles after subtracting the count. With 10 agents, id 12 is activeObstacles[2].
void CrowdGetNeighbours(CrowdAgent& a, int self, const CrowdJobData& data)
{
    a.neighbourCount = 0;
    // The farthest the agent's edge can get in the prediction time: radius 0.5, top speed 3 and a
    // time of 2 give 6.5.
    const float range = a.radius + a.maxSpeed * data.predictionTime;
    uint16_t ids[kMaxGridItems];
    const int count = data.grid->QueryItems(a.position[0] - range, a.position[2] - range,
                                            a.position[0] + range, a.position[2] + range, ids, kMaxGridItems);
    // Steering has not run yet in this update, so this is the desired velocity left by an earlier
    // one.
    const float desiredLength = Len(a.desiredVelocity);
    for (int j = 0; j < count; j++)
    {
        const int id = ids[j];
        if (id == self)
            continue;
        if (id >= data.activeAgentCount)
        {
            if (id - data.activeAgentCount < data.activeObstacleCount)
                ConsiderObstacle(a, id, data.obstacles[data.activeObstacles[id - data.activeAgentCount]],
                                 desiredLength, data.predictionTime);
            continue;
        }
        const CrowdAgent& other = data.agents[data.activeAgents[id]];
        // An agent with a lower number is expected to give way, so it is not listed at all and has
        // no effect on this agent's steering, avoidance or collision push.
        if (other.priority < a.priority)
            continue;
        if (other.position[1] > a.position[1] + a.height || other.position[1] + other.height < a.position[1])
            continue;
        const float diff[3] = {other.position[0] - a.position[0], 0, other.position[2] - a.position[2]};
        if (desiredLength > 0.01f)
        {
            const float along =
                (diff[0] * a.desiredVelocity[0] + diff[2] * a.desiredVelocity[2]) / desiredLength;
            if (along < -(a.radius + other.radius))
                continue;
        }
        const float gap = Len2D(diff) - other.radius - a.radius;
        const float time = TimeToCollision(gap, a.maxSpeed + Len(other.velocity));
        if (time > data.predictionTime)
            continue;
        InsertNeighbour(a, id, time);
    }
}

void CrowdJobNeighboursAndBoundary(CrowdJobData& data, int slice)
{
    dtNavMeshQuery& query = *CrowdJobQuery(slice);
    const CrowdSlice& s = data.slices[slice];
    for (int n = s.begin; n < s.end; n++)
    {
        CrowdAgent& a = data.agents[data.activeAgents[n]];
        const bool avoiding = a.moveState != kCrowdMoveOnLink && (a.updateFlags & kCrowdUpdateAvoidance);
        if (!avoiding)
        {
            a.neighbourCount = 0;
            continue;
        }
        // The loop position n is passed as self because the grid uses positions in the active
        // list, not agent record indices.
        CrowdGetNeighbours(a, n, data);
        const CrowdCorridor& c = a.corridor;
        if (c.Count() == 0 || c.FirstPoly() == c.LastPoly() ||
            (a.cornerCount > 0 && (a.cornerFlags[0] & (kNavCornerEnd | kNavCornerOffMeshEntry))))
        {
            a.boundary.Reset();
            continue;
        }
        // Grows with the current speed, so a fast agent gathers walls from farther ahead.
        const float range = a.radius + data.predictionTime * Len(a.velocity);
        // The stored boundary is reused until the agent has moved a quarter of the range from its
        // centre. With a range of 2 that is 0.5, compared as squares.
        if (VDistSqr2D(a.position, a.boundary.Centre()) >= (range * 0.25f) * (range * 0.25f))
            a.boundary.Update(c.FirstPoly(), a.position, query, data.filters[data.activeAgents[n]], range);
    }
}

// Chooses where the agent wants to go and how fast, then bends that away from close neighbours.
// Other slices read a.position during this job, so an agent that reaches its end records the new
// place in its arrival and RunUpdatePhases applies it afterwards.
void CrowdJobSteering(CrowdJobData& data, int slice)
{
    dtNavMeshQuery& query = *CrowdJobQuery(slice);
    const CrowdSlice& s = data.slices[slice];
    const float dt = data.dt;
    for (int n = s.begin; n < s.end; n++)
    {
        const int index = data.activeAgents[n];
        CrowdAgent& a = data.agents[index];
        CrowdArrival& arrival = data.arrivals[index];
        // Cleared even for agents that are not walking, so an earlier arrival is not applied again
        // after the job.
        arrival.arrived = false;
        if (a.moveState == kCrowdMoveWalking)
        {
            NavStatus status = 0;
            FindCornersOf(a, query, &status);
            OptimizeCorners(a, data.filters[index], query, status);
        }
        a.flags = uint8_t(a.flags & ~kCrowdAgentBraking);
        if (a.moveState != kCrowdMoveWalking)
        {
            a.desiredSpeed = 0;
            SetZero(a.desiredVelocity);
            continue;
        }
        const CrowdCorridor& c = a.corridor;
        float dir[3] = {0, 0, 0};
        if (a.cornerCount > 0)
            Direction2D(a.position, a.corners, dir);
        else if (c.Count() > 0)
            Direction2D(a.position, c.Target(), dir);

        a.desiredSpeed = (a.flags & kCrowdAgentStopped) ? 0.0f : a.maxSpeed;
        // Inside the stopping distance the agent halts. Without corners and with no more than one
        // polygon, the remaining distance is not relied on.
        if (a.remainingDistance < a.stoppingDistance && (a.cornerCount > 0 || c.Count() > 1))
            a.desiredSpeed = 0;

        // Separation below measures from this point. It switches to the arrival position once the
        // agent has been put on its target.
        const float* own = a.position;
        if (a.updateFlags & kCrowdUpdateAutoBraking)
        {
            const float g = 2.0f * a.radius;
            const float h =
                CrowdDistanceToCornerEnd(a.position, a.cornerCount, a.cornerFlags, a.corners, c, g);
            const float speed = Len(a.velocity);
            // The distance covered in this step at the current speed.
            const float u = dt * speed;
            // The agent arrives if this step would reach the end. With radius 0.5, g is 1; at
            // speed 3 and dt 0.1, u is 0.3, so an end 0.2 away counts as reached. When one step is
            // longer than g, the distance is measured again with u as the limit, or a fast agent
            // could overshoot.
            const bool arrives = (h < g && h < u + 1e-4f) ||
                                 (g < u && CrowdDistanceToCornerEnd(a.position, a.cornerCount, a.cornerFlags,
                                                                    a.corners, c, u) < u);
            if (arrives)
            {
                a.desiredSpeed = 0;
                a.corridor.JumpToTarget();
                arrival.arrived = true;
                VCopy(arrival.position, a.corridor.Position());
                SetZero(arrival.velocity);
                own = arrival.position;
                // The stored segments were gathered around the old position, which the agent has
                // just left.
                a.boundary.Reset();
                // Braking makes CrowdJobIntegrate take the lower speed at once, without the
                // acceleration limit.
                a.flags |= kCrowdAgentBraking;
            }
            else if (h < g && h * a.maxSpeed < g * speed)
            {
                // Never below 0: a negative speed would turn the agent around short of its end.
                a.desiredSpeed = std::max(speed - dt * speed * speed / (2.0f * h), 0.0f);
                // Braking sets in when speed is a larger share of maxSpeed than h is of g. With h
                // 0.5, g 1, maxSpeed 4 and speed 3, 2 < 3 holds, and the speed becomes 3 - 0.1 * 9
                // / 1 = 2.1 for a dt of 0.1.
                a.boundary.Reset();
                a.flags |= kCrowdAgentBraking;
            }
        }
        for (int i = 0; i < 3; i++)
            a.desiredVelocity[i] = dir[i] * a.desiredSpeed;

        // Separation reaches 2.5 radii from centre to centre and counts agents only; obstacles are
        // left to avoidance and collision.
        const float r = 2.5f * a.radius;
        float sum[3] = {0, 0, 0};
        int contributors = 0;
        for (int j = 0; j < a.neighbourCount; j++)
        {
            if (a.neighbours[j].index >= data.activeAgentCount)
                continue;
            const CrowdAgent& other = data.agents[data.activeAgents[a.neighbours[j].index]];
            const float diff[3] = {own[0] - other.position[0], 0, own[2] - other.position[2]};
            const float d2 = diff[0] * diff[0] + diff[2] * diff[2];
            // Nearly coincident agents have no usable direction to push along, and dividing by
            // their distance would blow up. ResolveCollisions deals with them.
            if (d2 < 1e-5f || d2 > r * r)
                continue;
            const float d = std::sqrt(d2);
            // Dividing by d turns diff into a direction, and the push fades to 0 at r. With radius
            // 0.4, r is 1; at d = 0.5 and equal priorities w is 1.05, which makes a push of 0.525.
            const float w =
                (1.0f - d2 / (r * r)) * 0.7f * 2.0f * PriorityShare(a.priority, other.priority) / d;
            sum[0] += diff[0] * w;
            sum[2] += diff[2] * w;
            contributors++;
        }
        if (contributors > 0)
        {
            a.desiredVelocity[0] += sum[0] / float(contributors);
            a.desiredVelocity[2] += sum[2] / float(contributors);
            const float l2 = a.desiredVelocity[0] * a.desiredVelocity[0] +
                             a.desiredVelocity[1] * a.desiredVelocity[1] +
                             a.desiredVelocity[2] * a.desiredVelocity[2];
            // Separation may turn the agent but not speed it up. When desiredSpeed is 0 the scale
            // is 0 too, so neighbours cannot set a stopped or arrived agent moving.
            if (l2 > a.desiredSpeed * a.desiredSpeed)
            {
                const float scale = a.desiredSpeed * a.desiredSpeed / l2;
                for (float& v : a.desiredVelocity)
                    v *= scale;
            }
        }
    }
}

// Picks newVelocity by sampling around the desired velocity against neighbours and walls. It reads
// positions and velocities of agents in other slices, so it writes nothing they read and leaves
// the movement to CrowdJobIntegrate.
void CrowdJobPlan(CrowdJobData& data, int slice)
{
    CrowdAvoidance sampler;
    const CrowdSlice& s = data.slices[slice];
    for (int n = s.begin; n < s.end; n++)
    {
        CrowdAgent& a = data.agents[data.activeAgents[n]];
        if (a.moveState == kCrowdMoveOnLink)
            continue;
        if (!(a.updateFlags & kCrowdUpdateAvoidance))
        {
            VCopy(a.newVelocity, a.desiredVelocity);
            continue;
        }
        sampler.Reset(a.position, a.radius, a.height);
        for (int j = 0; j < a.neighbourCount; j++)
        {
            const int id = a.neighbours[j].index;
            if (id >= data.activeAgentCount)
            {
                const CrowdObstacle& o = data.obstacles[data.activeObstacles[id - data.activeAgentCount]];
                if (o.kind == kCrowdObstacleCapsule)
                    sampler.AddCapsuleObstacle(o.position, o.size, o.axes + 3, o.velocity);
                else if (o.kind == kCrowdObstacleBox)
                    sampler.AddBoxObstacle(o.position, o.size, o.axes, o.axes + 3, o.axes + 6, o.velocity);
                continue;
            }
            const CrowdAgent& other = data.agents[data.activeAgents[id]];
            // If the other agent does not list this one, it will not swerve, and this agent takes
            // the whole sidestep. If both list each other, neither was skipped for its priority,
            // so the priorities are equal and each takes 0.5.
            float weight = 1.0f;
            for (int m = 0; m < other.neighbourCount; m++)
                if (other.neighbours[m].index == n)
                {
                    weight = PriorityShare(a.priority, other.priority);
                    break;
                }
            sampler.AddCircle(other.position, other.velocity, other.radius, weight);
        }
        for (int j = 0; j < a.boundary.SegmentCount(); j++)
            sampler.AddSegment(a.boundary.Segment(j).s);
        // A type past the end of the table uses the last entry instead of reading outside it.
        const int type = a.avoidanceType < kCrowdAvoidanceTypes ? a.avoidanceType : kCrowdAvoidanceTypes - 1;
        sampler.SampleVelocity(a.velocity, a.desiredVelocity, a.newVelocity, data.avoidance[type],
                               a.desiredSpeed, data.predictionTime);
    }
}

void CrowdJobIntegrate(CrowdJobData& data, int slice)
{
    const CrowdSlice& s = data.slices[slice];
    const float dt = data.dt;
    for (int n = s.begin; n < s.end; n++)
    {
        CrowdAgent& a = data.agents[data.activeAgents[n]];
        if (a.moveState == kCrowdMoveOnLink)
            continue;
        // The position advances with the velocity from before this step, and the velocity changes
        // afterwards. An arrived agent therefore stays put, since its velocity was set to 0 before
        // this pass.
        for (int i = 0; i < 3; i++)
            a.position[i] += dt * a.velocity[i];
        const float maxDelta = a.maxAcceleration * dt;
        if (!(a.flags & kCrowdAgentBraking))
            MoveToward(a.velocity, a.newVelocity, maxDelta);
        else if (Len(a.desiredVelocity) <= Len(a.velocity))
        {
            VCopy(a.velocity, a.desiredVelocity);
            VCopy(a.newVelocity, a.desiredVelocity);
        }
        else
        {
            // Even while braking, the desired speed can exceed the current one, and then the
            // acceleration limit applies. The desired and new velocities are set to what was
            // actually reached.
            MoveToward(a.velocity, a.desiredVelocity, maxDelta);
            VCopy(a.desiredVelocity, a.velocity);
            VCopy(a.newVelocity, a.velocity);
        }
    }
}

void CrowdJobPlanAndIntegrate(CrowdJobData& data, int slice)
{
    if (data.integrating)
        CrowdJobIntegrate(data, slice);
    else
        CrowdJobPlan(data, slice);
}

// Brings the freely moved position back onto the navmesh and refreshes the corners.
// TriggerOffMeshLinks needs them right after this job, and the neighbour job of the next update
// uses them too.
void CrowdJobMoveAlongSurface(CrowdJobData& data, int slice)
{
    dtNavMeshQuery& query = *CrowdJobQuery(slice);
    const CrowdSlice& s = data.slices[slice];
    for (int n = s.begin; n < s.end; n++)
    {
        const int index = data.activeAgents[n];
        CrowdAgent& a = data.agents[index];
        if (a.moveState == kCrowdMoveOnLink)
        {
            // Infinity keeps a test such as remainingDistance < stoppingDistance false during the
            // crossing.
            a.remainingDistance = std::numeric_limits<float>::infinity();
            continue;
        }
        a.corridor.MovePosition(a.position, query, data.filters[index]);
        VCopy(a.position, a.corridor.Position());
        // An idle agent has no path to keep, so its corridor is cut to the polygon it stands on.
        if (a.moveState == kCrowdMoveIdle)
            a.corridor.Reset(a.corridor.FirstPoly(), a.position);
        FindCornersOf(a, query, nullptr);
        // The height is looked up last because it depends on the final x and z. If no ground is
        // found, the navmesh height stays.
        if (data.heightSurfaces)
        {
            Vector3f p(a.position[0], a.position[1], a.position[2]);
            if (data.heightQuery->GetGroundHeight(p))
                a.position[1] = p.y;
        }
    }
}

void CrowdManager::RunJobs(void (*body)(CrowdJobData&, int), CrowdJobData& data)
{
    // With one slice or no job queue the bodies run in order on the calling thread. Either way the
    // slices are done on return, which the following phases rely on.
    if (data.jobCount <= 1 || !GetJobQueue())
    {
        for (int i = 0; i < data.jobCount; i++)
            body(data, i);
        return;
    }
    JobCall call = {body, &data};
    JobGroupHandle handle;
    ScheduleParallelForJob(handle, &RunJobCall, &call, data.jobCount);
    WaitForJobGroup(handle);
}

// Improves one corridor per update, that of the agent that has waited longest, to bound the cost.
// With timers at 0.6, 0.9 and 0.7, the one at 0.9 is served and starts again from 0.
void CrowdManager::OptimizeTopology(float dt)
{
    int best = -1;
    float bestTime = kTopologyDelay;
    for (int n = 0; n < m_ActiveAgentCount; n++)
    {
        CrowdAgent& a = m_Agents[m_ActiveAgents[n]];
        // The timer stands still for agents that are not walking or have too short a corridor, and
        // keeps its value until they qualify again.
        if (a.moveState != kCrowdMoveWalking || a.corridor.Count() < 3)
            continue;
        a.topologyTimer += dt;
        if (a.topologyTimer > bestTime)
        {
            bestTime = a.topologyTimer;
            best = m_ActiveAgents[n];
        }
    }
    if (best < 0)
        return;
    m_Agents[best].corridor.OptimizePathTopology(*m_Query, m_Filters[best]);
    m_Agents[best].topologyTimer = 0;
}

namespace
{
/// Adds the push out of an obstacle the agent's cylinder penetrates; answers 1 when it did.
float PushOutOfObstacle(CrowdAgent& a, const CrowdObstacle& o)
{
    const Vector3f position(a.position);
    const float top = a.position[1] + a.height;
    float depth = 0;
    bool penetrates = false;
    if (o.kind == kCrowdObstacleBox)
    {
        Vector3f corners[8];
        OrientedBoxCorners(corners[0].GetPtr(), o.position, o.size, o.axes, o.axes + 3, o.axes + 6);
        penetrates = BoxSlicePenetration(depth, corners, position, a.radius, a.position[1], top);
    }
    else if (o.kind == kCrowdObstacleCapsule)
        penetrates = CapsulePenetration(depth, Vector3f(o.position), Vector3f(o.size), Vector3f(o.axes + 3), position,
                                        a.radius, a.position[1], top);
    if (!penetrates)
        return 0.0f;
    float dir[3] = {a.position[0] - o.position[0], 0, a.position[2] - o.position[2]};
    const float d = Len2D(dir);
    // At the obstacle's centre there is no way out to prefer, so the push goes along +x.
    if (d < 1e-4f)
    {
        dir[0] = 1;
        dir[2] = 0;
    }
    else
    {
        dir[0] /= d;
        dir[2] /= d;
    }
    // Part of the depth is removed per iteration and the remainder is left to the next: a depth of
    // 0.2 moves the agent 0.14 before averaging.
    a.displacement[0] += dir[0] * depth * 0.7f;
    a.displacement[2] += dir[2] * depth * 0.7f;
    return 1.0f;
}
} // namespace

// Pushes overlapping agents apart in repeated rounds. Each round works out every displacement from
// the same positions and applies them in a second loop; moving agents straight away would make the
// result depend on their order. The neighbour lists come from earlier in the update and are not
// rebuilt between rounds.
void CrowdManager::ResolveCollisions()
{
    for (int iteration = 0; iteration < kCollisionIterations; iteration++)
    {
        for (int n = 0; n < m_ActiveAgentCount; n++)
        {
            const int index = m_ActiveAgents[n];
            CrowdAgent& a = m_Agents[index];
            if (a.moveState == kCrowdMoveOnLink)
                continue;
            SetZero(a.displacement);
            float count = 0;
            for (int j = 0; j < a.neighbourCount; j++)
            {
                const int id = a.neighbours[j].index;
                if (id >= m_ActiveAgentCount)
                {
                    count += PushOutOfObstacle(a, m_Obstacles[m_ActiveObstacles[id - m_ActiveAgentCount]]);
                    continue;
                }
                const int otherIndex = m_ActiveAgents[id];
                const CrowdAgent& other = m_Agents[otherIndex];
                const float diff[3] = {a.position[0] - other.position[0], 0,
                                       a.position[2] - other.position[2]};
                const float d = Len2D(diff);
                const float reach = a.radius + other.radius;
                if (d > reach)
                    continue;
                if (d < 1e-4f)
                {
                    // Agents on the same spot sidestep at right angles to their desired velocity,
                    // and the record index decides the side. If both want to go along +x, the
                    // higher index moves towards +z and the lower towards -z.
                    const float side = otherIndex < index ? 1.0f : -1.0f;
                    a.displacement[0] += -side * a.desiredVelocity[2] * 0.01f;
                    a.displacement[2] += side * a.desiredVelocity[0] * 0.01f;
                }
                else
                {
                    // Radii of 0.5 each at a distance of 0.8 overlap by 0.2; with equal priorities
                    // each agent moves 0.2 * 0.5 * 0.7 = 0.07.
                    const float w = (reach - d) * PriorityShare(a.priority, other.priority) * 0.7f / d;
                    a.displacement[0] += diff[0] * w;
                    a.displacement[2] += diff[2] * w;
                }
                count += 1;
            }
            // Averaging keeps an agent hemmed in by many neighbours from being thrown by the sum
            // of their pushes.
            if (count > 1e-4f)
                for (float& v : a.displacement)
                    v /= count;
        }
        for (int n = 0; n < m_ActiveAgentCount; n++)
        {
            CrowdAgent& a = m_Agents[m_ActiveAgents[n]];
            if (a.moveState == kCrowdMoveOnLink)
                continue;
            for (int i = 0; i < 3; i++)
                a.position[i] += a.displacement[i];
        }
    }
}

// Starts a link crossing for agents close to a link entry. Such an agent is marked blocked first
// and becomes a traveller only if the link is free and the corridor can be moved over it.
void CrowdManager::TriggerOffMeshLinks(float dt)
{
    for (int n = 0; n < m_ActiveAgentCount; n++)
    {
        const int index = m_ActiveAgents[n];
        CrowdAgent& a = m_Agents[index];
        if (a.moveState == kCrowdMoveOnLink)
            continue;
        const int last = a.cornerCount - 1;
        const bool atLink = last >= 0 && (a.cornerFlags[last] & kNavCornerOffMeshEntry);
        float d = 0;
        if (atLink)
            d = std::sqrt(VDistSqr2D(a.position, &a.corners[last * 3]));
        // Close enough means within 2.25 radii or within this step's travel; the second test
        // catches a fast agent that would otherwise step past the entry.
        if (!atLink || (d >= 2.25f * a.radius && d >= Len(a.velocity) * dt))
        {
            // The agent is no longer at a link, for example after being pushed away or given a new
            // path, so it may walk again.
            if (a.moveState == kCrowdMoveBlocked)
                a.moveState = kCrowdMoveWalking;
            continue;
        }
        a.moveState = kCrowdMoveBlocked;
        const NavPolyRef link = a.cornerRefs[last];
        // One agent at a time uses a link. The others stay blocked and try again in the next
        // update.
        if (m_OccupiedLinks.count(link))
            continue;
        CrowdOffMeshAnimation& anim = m_Animations[index];
        float start[3], end[3];
        if (!a.corridor.MoveOverOffMeshLink(link, start, end, *m_Query))
        {
            a.corridor.SetValid(false);
            continue;
        }
        m_OccupiedLinks.insert(link);
        VCopy(anim.initPos, a.position);
        VCopy(anim.startPos, start);
        VCopy(anim.endPos, end);
        anim.ref = link;
        anim.t = 0;
        // The horizontal length of the link, which makes anim.t a distance travelled and not a
        // time.
        anim.tmax = std::sqrt(VDistSqr2D(start, end));
        a.moveState = kCrowdMoveOnLink;
        // The corners and neighbours belong to the place the agent is leaving, and the passes that
        // would refresh them treat an agent on a link separately.
        a.cornerCount = 0;
        a.neighbourCount = 0;
    }
}

// Moves agents along their link in two stages: from where they were caught to the link's start,
// then from start to end. It runs right after TriggerOffMeshLinks, so a new crossing takes its
// first step in the same update.
void CrowdManager::TraverseOffMeshLinks(float dt)
{
    for (int n = 0; n < m_ActiveAgentCount; n++)
    {
        const int index = m_ActiveAgents[n];
        CrowdAgent& a = m_Agents[index];
        CrowdOffMeshAnimation& anim = m_Animations[index];
        if ((a.flags & kCrowdAgentStopped) || !anim.ref || !(a.updateFlags & kCrowdUpdateAutoTraverse))
            continue;
        anim.t += 2.0f * a.maxSpeed * dt;
        // Length of the first stage. With radius 0.5 and tmax 4 it is min(1.125, 0.6) = 0.6; at
        // top speed 3 and dt 0.1, t grows by 0.6 per update, so the first step lands on the start
        // point.
        const float ta = std::min(2.25f * a.radius, 0.15f * anim.tmax);
        float dir[3];
        if (anim.t < ta)
        {
            VLerp(a.position, anim.initPos, anim.startPos, ta > 0 ? anim.t / ta : 1.0f);
            Direction2D(anim.initPos, anim.startPos, dir);
        }
        else
        {
            // A link with no horizontal length has tmax and ta both at 0. Going straight to the
            // end avoids the division by zero.
            const float u = anim.tmax > ta ? (anim.t - ta) / (anim.tmax - ta) : 1.0f;
            VLerp(a.position, anim.startPos, anim.endPos, u);
            if (anim.t < anim.tmax)
                Direction2D(anim.startPos, anim.endPos, dir);
            else
            {
                EndTraversal(index);
                a.remainingDistance = -1;
                // The link is behind the agent, so its position is bound to the corridor again
                // before normal movement resumes.
                a.corridor.MovePosition(a.position, *m_Query, m_Filters[index]);
                VCopy(a.position, a.corridor.Position());
                Direction2D(anim.endPos, a.position, dir);
            }
        }
        for (int i = 0; i < 3; i++)
            a.velocity[i] = a.newVelocity[i] = dir[i] * a.maxSpeed;
    }
}

// The order matters: each phase uses what the earlier ones left in the agents. Between jobs the
// loops here apply results that the slices could not write or request themselves.
void CrowdManager::RunUpdatePhases(CrowdJobData& data, float dt)
{
    RunJobs(&CrowdJobCheckPathValidity, data);

    for (int n = 0; n < m_ActiveAgentCount; n++)
    {
        const int index = m_ActiveAgents[n];
        CrowdAgent& a = m_Agents[index];
        if (!(a.flags & kCrowdAgentReplan))
            continue;
        // The bit is cleared before the request, so a replan flagged during the call would survive
        // to the next update.
        a.flags = uint8_t(a.flags & ~kCrowdAgentReplan);
        // A local copy, so that the argument does not point into the agent's own destination
        // field.
        const float destination[3] = {a.destination[0], a.destination[1], a.destination[2]};
        RequestMoveTarget(index, destination);
    }

    // Runs after the replans, so requests made just now can already be served in this update.
    UpdatePathRequests();
    OptimizeTopology(dt);
    // Rebuilt after the path check, which may have moved agents, and before the neighbour job that
    // queries it.
    UpdateProximityGrid();
    RunJobs(&CrowdJobNeighboursAndBoundary, data);

    RunJobs(&CrowdJobSteering, data);
    for (int n = 0; n < m_ActiveAgentCount; n++)
    {
        const int index = m_ActiveAgents[n];
        if (!m_Arrivals[index].arrived)
            continue;
        // Applied once all slices have finished steering. Writing the position inside the job
        // would let another slice read either the old or the new one, depending on timing.
        VCopy(m_Agents[index].position, m_Arrivals[index].position);
        VCopy(m_Agents[index].velocity, m_Arrivals[index].velocity);
        m_Arrivals[index].arrived = false;
    }

    // Every slice plans from the velocities of the frame's start before any integrates.
    data.integrating = false;
    RunJobs(&CrowdJobPlanAndIntegrate, data);
    data.integrating = true;
    RunJobs(&CrowdJobPlanAndIntegrate, data);

    // Separation moves agents without regard to the navmesh, so it has to come before the surface
    // pass that binds them to it again.
    ResolveCollisions();
    RunJobs(&CrowdJobMoveAlongSurface, data);
    TriggerOffMeshLinks(dt);
    TraverseOffMeshLinks(dt);
}
} // namespace nav
