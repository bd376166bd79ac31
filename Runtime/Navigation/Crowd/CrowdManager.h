#pragma once
// Every navigation agent of the loaded navmesh simulated together: the agent and obstacle
// records with their free lists, the destinations and their path requests, and the update that
// advances all agents through twelve phases, the per-agent ones as jobs over slices of the
// active agents and the ones that touch shared state on the main thread between them.
#include <cstdint>
#include <set>

#include "Runtime/Navigation/Crowd/CrowdAvoidance.h"
#include "Runtime/Navigation/Crowd/CrowdBoundary.h"
#include "Runtime/Navigation/Crowd/CrowdCorridor.h"
#include "Runtime/Navigation/Crowd/CrowdGrid.h"
#include "Runtime/Navigation/Crowd/CrowdPathRequests.h"

class HeightMeshQuery;

namespace nav
{
/// updateFlags bits.
constexpr uint8_t kCrowdUpdateAvoidance = 1;
constexpr uint8_t kCrowdUpdateAutoTraverse = 2;
constexpr uint8_t kCrowdUpdateAutoBraking = 4;
constexpr uint8_t kCrowdUpdateAutoRepath = 8;

/// Agent flag bits beside in-use and request-pending.
constexpr uint8_t kCrowdAgentBraking = 2;
constexpr uint8_t kCrowdAgentStopped = 8;
constexpr uint8_t kCrowdAgentDestinationSet = 16;
constexpr uint8_t kCrowdAgentReplan = 32;

/// moveState values.
constexpr uint8_t kCrowdMoveIdle = 0;
constexpr uint8_t kCrowdMoveWalking = 1;
constexpr uint8_t kCrowdMoveOnLink = 2;
constexpr uint8_t kCrowdMoveBlocked = 3;

/// Obstacle kinds.
constexpr int32_t kCrowdObstacleFree = 0;
constexpr int32_t kCrowdObstacleCapsule = 1;
constexpr int32_t kCrowdObstacleBox = 2;

struct CrowdAgentParams
{
    float radius;
    float height;
    float maxAcceleration;
    float maxSpeed;
    float stoppingDistance;
    uint32_t walkableMask;
    uint8_t priority;
    uint8_t updateFlags;
    uint8_t avoidanceType;
};

struct CrowdNeighbour
{
    int32_t index; ///< position in the active lists; obstacles follow the agents
    float time;
};

struct CrowdAgent
{
    static constexpr int kMaxNeighbours = 8;

    CrowdCorridor corridor;
    CrowdBoundary boundary;
    float radius, height, maxAcceleration, maxSpeed, stoppingDistance;
    uint32_t walkableMask;
    uint8_t priority;
    uint8_t updateFlags;
    uint8_t avoidanceType;
    CrowdNeighbour neighbours[kMaxNeighbours];
    int32_t neighbourCount; ///< the next free record while the record is free
    NavPolyRef cornerRefs[CrowdCorridor::kMaxCorners];
    float corners[CrowdCorridor::kMaxCorners * 3];
    uint8_t cornerFlags[CrowdCorridor::kMaxCorners];
    int32_t cornerCount;
    float position[3];
    float displacement[3];
    float desiredVelocity[3];
    float velocity[3];
    float newVelocity[3];
    float remainingDistance;
    float topologyTimer;
    float desiredSpeed;
    float destination[3];
    NavPolyRef destinationRef;
    uint8_t requestState;
    uint8_t moveState;
    uint8_t flags;
};

struct CrowdOffMeshAnimation
{
    float initPos[3];
    float startPos[3];
    float endPos[3];
    NavPolyRef ref;
    float t;
    float tmax;
};

struct CrowdObstacle
{
    float position[3];
    float velocity[3];
    float size[3];
    float extents[3];
    float axes[9];
    int32_t kind;
    int32_t next;
};

/// World half sizes of an oriented box and of a capsule along axes (x, y, z, 9 floats).
void GetBoxHalfExtents(const float* size, const float* axes, float* out);
void GetCapsuleHalfExtents(const float* size, const float* axes, float* out);

struct CrowdSlice
{
    int begin, end; ///< positions in the active agent list
};

constexpr int kCrowdMaxJobs = 16;
constexpr int kCrowdAgentsPerJob = 50;
constexpr int kCrowdJobQueryNodes = 500;

/// Job i's query of the program-wide table; null before InitNavMesh.
dtNavMeshQuery* CrowdJobQuery(int job);

/// 1 when workers + 1 <= 1 or fewer than 50 agents, else min(4 (workers + 1), 16, agents / 50).
int CrowdJobCount(int activeAgents, int workers);
/// Cuts count agents into jobs contiguous slices, later ones at most one larger.
void CrowdSliceAgents(int count, int jobs, CrowdSlice* slices);

/// An arrival's position and velocity, kept out of sight of the other slices until the
/// steering phase has ended.
struct CrowdArrival
{
    float position[3];
    float velocity[3];
    bool arrived;
};

/// What the job phases read and write.
struct CrowdJobData
{
    const dtNavMesh* mesh;
    const HeightMeshQuery* heightQuery;
    bool heightSurfaces;
    const CrowdAvoidanceParams* avoidance;
    const CrowdGrid* grid;
    const dtQueryFilter* filters;
    CrowdAgent* agents;
    const CrowdObstacle* obstacles;
    const int32_t* activeAgents;
    int activeAgentCount;
    const int32_t* activeObstacles;
    int activeObstacleCount;
    float predictionTime;
    float dt;
    float extents[3];
    CrowdArrival* arrivals;
    const CrowdSlice* slices;
    int jobCount;
    bool integrating; ///< phase 8's second pass
};

void CrowdJobCheckPathValidity(CrowdJobData& data, int slice);
/// The nearest agents of one agent by estimated time to collision.
void CrowdGetNeighbours(CrowdAgent& agent, int self, const CrowdJobData& data);
void CrowdJobNeighboursAndBoundary(CrowdJobData& data, int slice);
void CrowdJobSteering(CrowdJobData& data, int slice);
/// Obstacle avoidance: writes newVelocity only.
void CrowdJobPlan(CrowdJobData& data, int slice);
/// Velocity and position, after every slice has planned.
void CrowdJobIntegrate(CrowdJobData& data, int slice);
/// Planning, or with data.integrating the integration pass.
void CrowdJobPlanAndIntegrate(CrowdJobData& data, int slice);
void CrowdJobMoveAlongSurface(CrowdJobData& data, int slice);

class CrowdManager : private CrowdRequestAgents
{
public:
    static constexpr int kMaxQueryNodes = 512;
    static constexpr int kCollisionIterations = 4;

    CrowdManager();
    ~CrowdManager();
    CrowdManager(const CrowdManager&) = delete;
    CrowdManager& operator=(const CrowdManager&) = delete;

    bool Init(int maxAgents);
    void SetObstacleAvoidanceParams(int index, const CrowdAvoidanceParams& params);
    CrowdAvoidanceParams GetObstacleAvoidanceParams(int index) const;
    bool InitNavMesh(const dtNavMesh* mesh, const HeightMeshQuery* heightQuery, int maxPathQueueNodes,
                     float maxAgentRadius);
    void Purge();
    void SetPredictionTime(float t) { m_PredictionTime = t; }
    void SetPathIterationBudget(int budget);

    bool AddAgent(int32_t& handle, const float* position, const CrowdAgentParams& params);
    void RemoveAgent(int32_t& handle);
    void MoveAgent(int32_t handle, const float* position);
    void UpdateAgentParameters(int32_t handle, const CrowdAgentParams& params);
    void SetAgentAreaCosts(int32_t handle, const float* costs, int count);
    bool SetAgentDestination(int32_t handle, const float* position)
    {
        return RequestMoveTarget(handle, position);
    }
    bool RequestMoveTarget(int32_t handle, const float* target);
    void ResetAgentPath(int32_t handle);
    void SetAgentStopped(int32_t handle, bool stopped);
    void SetAgentVelocity(int32_t handle, const float* velocity);
    bool AgentHasPath(int32_t handle) const;
    /// Null for a handle that names no agent. Inline: the write-back asks it of every agent.
    const CrowdAgent* GetAgent(int32_t handle) const { return IsAgent(handle) ? &m_Agents[handle] : nullptr; }
    const CrowdOffMeshAnimation* GetAgentAnimation(int32_t handle) const;
    void SetAgentLinkRef(int32_t handle, NavPolyRef ref);
    const dtQueryFilter* GetAgentFilter(int32_t handle) const;

    bool AddObstacle(int32_t& handle);
    void RemoveObstacle(int32_t& handle);
    void SetObstacleMotion(int32_t handle, const float* position, const float* velocity);
    void SetObstacleCapsule(int32_t handle, const float* size, const float* axes);
    void SetObstacleBox(int32_t handle, const float* size, const float* axes);
    const CrowdObstacle* GetObstacle(int32_t handle) const;

    void Update(float dt);
    void UpdatePathRequests();
    void ResizeProximityGrid();
    void UpdateProximityGrid();

    /// Runs every update with n jobs (0: the worker rule), so runs can be compared.
    void ForceJobCount(int n) { m_ForcedJobCount = n; }
    int LastJobCount() const { return m_LastJobCount; }

    int AgentCapacity() const { return m_AgentCapacity; }
    int ObstacleCapacity() const { return m_ObstacleCapacity; }
    int ActiveAgentCount() const { return m_ActiveAgentCount; }
    const int32_t* ActiveAgents() const { return m_ActiveAgents; }
    const float* QueryExtents() const { return m_Extents; }
    const CrowdPathRequests& PathRequests() const { return m_Requests; }
    const std::set<NavPolyRef>& OccupiedLinks() const { return m_OccupiedLinks; }
    const CrowdGrid& Grid() const { return m_Grid; }

private:
    CrowdRequestAgent RequestAgent(int index) override;
    bool IsAgent(int32_t handle) const
    {
        return handle >= 0 && handle < m_AgentCapacity && (m_Agents[handle].flags & kCrowdAgentInUse);
    }
    bool GrowAgents(int capacity);
    bool GrowObstacles(int capacity);
    void QueueMoveRequest(int index, NavPolyRef ref, const float* point);
    void EndTraversal(int index);
    void RunUpdatePhases(CrowdJobData& data, float dt);
    void RunJobs(void (*body)(CrowdJobData&, int), CrowdJobData& data);
    void OptimizeTopology(float dt);
    void ResolveCollisions();
    void TriggerOffMeshLinks(float dt);
    void TraverseOffMeshLinks(float dt);

    int32_t m_AgentCapacity = 0;
    int32_t m_FreeAgent = 0;
    CrowdAgent* m_Agents = nullptr;
    dtQueryFilter* m_Filters = nullptr;
    CrowdOffMeshAnimation* m_Animations = nullptr;
    CrowdArrival* m_Arrivals = nullptr;
    dtQueryFilter m_DefaultFilter;
    CrowdAvoidanceParams m_Avoidance[kCrowdAvoidanceTypes];
    CrowdGrid m_Grid;
    CrowdPathRequests m_Requests;
    dtNavMeshQuery* m_Query = nullptr;
    const dtNavMesh* m_Mesh = nullptr;
    const HeightMeshQuery* m_HeightQuery = nullptr;
    float m_Extents[3] = {0, 0, 0};
    float m_PredictionTime = 2.0f;
    int m_PathBudget = CrowdPathRequests::kIterationBudget;
    std::set<NavPolyRef> m_OccupiedLinks;
    int32_t m_ObstacleCapacity = 0;
    int32_t m_FreeObstacle = 0;
    CrowdObstacle* m_Obstacles = nullptr;
    int32_t* m_ActiveAgents = nullptr;
    int m_ActiveAgentCount = 0;
    int32_t* m_ActiveObstacles = nullptr;
    int m_ActiveObstacleCount = 0;
    int m_ForcedJobCount = 0;
    int m_LastJobCount = 0;
};
} // namespace nav
