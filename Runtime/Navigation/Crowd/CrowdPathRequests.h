#pragma once
// The crowd's waiting list of path requests, served in arrival order through the single path
// queue within an iteration budget per update, and the splicing of each result into its
// agent's corridor. The agent records are the crowd's; this list reaches their request fields
// through CrowdRequestAgents.
#include <cstdint>

#include "Runtime/Navigation/Crowd/CrowdCorridor.h"
#include "Runtime/Navigation/Crowd/CrowdPathQueue.h"

namespace nav
{
/// Agent flag bits the request list reads and writes.
constexpr uint8_t kCrowdAgentInUse = 1;
constexpr uint8_t kCrowdAgentRequestPending = 4;

/// requestState values.
constexpr uint8_t kCrowdRequestNone = 0;
constexpr uint8_t kCrowdRequestWaiting = 1;
constexpr uint8_t kCrowdRequestSearching = 2;

/// The request fields of one agent record.
struct CrowdRequestAgent
{
    CrowdCorridor* corridor;
    const dtQueryFilter* filter;
    const float* destination;
    NavPolyRef* destinationRef;
    uint8_t* requestState;
    uint8_t* flags;
};

class CrowdRequestAgents
{
public:
    virtual CrowdRequestAgent RequestAgent(int index) = 0;

protected:
    ~CrowdRequestAgents() = default;
};

class CrowdPathRequests
{
public:
    static constexpr int kIterationBudget = 100;
    static constexpr int kPathStep = 32;

    CrowdPathRequests() = default;
    ~CrowdPathRequests();
    CrowdPathRequests(const CrowdPathRequests&) = delete;
    CrowdPathRequests& operator=(const CrowdPathRequests&) = delete;

    /// The path queue over mesh with maxNodes nodes; false when it cannot be made.
    bool Init(const dtNavMesh* mesh, int maxNodes = CrowdPathQueue::kMaxNodes);
    /// Room for one entry per agent record; false when memory runs out, keeping the list.
    bool Reserve(int agentCapacity);
    void SetIterationBudget(int budget) { m_Budget = budget; }

    /// Asks for a path of agent index to ref at point (the crowd's QueueMoveRequest): a waiting
    /// request takes the new polygon, a running search to another polygon is dropped and the
    /// request goes to the end of the list, and a current corridor already ending on ref only
    /// moves its target. False when the list has no room.
    bool Queue(int index, const CrowdRequestAgent& agent, NavPolyRef ref, const float* point);
    /// Takes the agent's entry out and drops its running search.
    void Remove(int index, const CrowdRequestAgent& agent);
    /// The running search's result will be stale (the agent's filter changed).
    void MarkCurrentStale() { m_Queue.MarkStale(m_Current); }

    /// Serves the list from its first entry until the budget is spent; query (the crowd's own)
    /// finds destination polygons within extents. Returns the iterations spent.
    int Update(CrowdRequestAgents& agents, const dtNavMeshQuery& query, const float* extents);

    int Count() const { return m_Count; }
    int Entry(int i) const { return m_List[i]; }
    int32_t CurrentRequest() const { return m_Current; }
    const CrowdPathQueue& PathQueue() const { return m_Queue; }

private:
    void RemoveEntry(int at, const CrowdRequestAgent& agent);
    int Find(int index) const;
    /// Splices the finished search into the corridor; a result that does not continue it is dropped.
    void DeliverResult(const CrowdRequestAgent& agent, const dtNavMeshQuery& query);
    bool GrowTemp(int n);

    CrowdPathQueue m_Queue;
    int32_t* m_List = nullptr;
    int m_Count = 0;
    int m_Capacity = 0;
    int32_t m_Current = 0;
    int m_Budget = kIterationBudget;
    NavPolyRef* m_Temp = nullptr;
    int m_TempCapacity = 0;
};
} // namespace nav
