/*
 * Feeds the agents' move requests to the single path queue and writes the answers into their
 * corridors. Queue appends an agent index to m_List and marks the agent as waiting; Update turns a
 * waiting entry into a searching one, spends the budget on it, and on success calls DeliverResult
 * before removing it. m_Current holds the handle of the search in the queue and is 0 when there is
 * none. Reserve must make room beforehand, because Queue does not grow the list.
 */
#include "Runtime/Navigation/Crowd/CrowdPathRequests.h"

#include <cstring>

#include "Runtime/Navigation/NavMeshAlloc.h"

namespace nav
{
CrowdPathRequests::~CrowdPathRequests()
{
    NavFree(m_List);
    NavFree(m_Temp);
}

bool CrowdPathRequests::Init(const dtNavMesh* mesh, int maxNodes)
{
    m_Count = 0;
    m_Current = 0;
    if (!m_Queue.Init(kPathStep, maxNodes, mesh))
        return false;
    return m_TempCapacity >= kPathStep || GrowTemp(kPathStep);
}

bool CrowdPathRequests::Reserve(int agentCapacity)
{
    if (agentCapacity <= m_Capacity)
        return true;
    int32_t* grown = static_cast<int32_t*>(NavRealloc(m_List, sizeof(int32_t) * size_t(agentCapacity)));
    if (!grown)
        return false;
    m_List = grown;
    m_Capacity = agentCapacity;
    return true;
}

bool CrowdPathRequests::GrowTemp(int n)
{
    return NavGrowInSteps(m_Temp, m_TempCapacity, n, kPathStep);
}

int CrowdPathRequests::Find(int index) const
{
    for (int i = 0; i < m_Count; i++)
        if (m_List[i] == index)
            return i;
    return -1;
}

// The path queue is cleared together with the entry, so this suits the entry being served. Remove
// can also hit an entry that is still waiting, and therefore clears the queue only when its agent
// was searching.
void CrowdPathRequests::RemoveEntry(int at, const CrowdRequestAgent& agent)
{
    *agent.flags = uint8_t(*agent.flags & ~kCrowdAgentRequestPending);
    m_Queue.Clear();
    m_Current = 0;
    std::memmove(&m_List[at], &m_List[at + 1], sizeof(int32_t) * size_t(m_Count - at - 1));
    m_Count--;
}

bool CrowdPathRequests::Queue(int index, const CrowdRequestAgent& agent, NavPolyRef ref, const float* point)
{
    uint8_t& state = *agent.requestState;
    if (state == kCrowdRequestSearching)
    {
        // Asking again for the same polygon keeps the running search and the iterations already
        // spent on it.
        if (ref == *agent.destinationRef)
            return true;
        const int at = Find(index);
        if (at >= 0)
            RemoveEntry(at, agent);
        else
        {
            m_Queue.Clear();
            m_Current = 0;
        }
        state = kCrowdRequestNone;
    }
    else if (state == kCrowdRequestWaiting)
    {
        *agent.destinationRef = ref;
        // The entry keeps its place in the list. When its turn comes, Update looks up the polygon
        // nearest to the agent's destination afresh.
        return true;
    }
    else if (agent.corridor->Retarget(ref, point))
        return true;

    if (m_Count >= m_Capacity)
        return false;
    m_List[m_Count++] = index;
    *agent.destinationRef = ref;
    state = kCrowdRequestWaiting;
    *agent.flags = uint8_t(*agent.flags | kCrowdAgentRequestPending);
    return true;
}

void CrowdPathRequests::Remove(int index, const CrowdRequestAgent& agent)
{
    if (*agent.requestState != kCrowdRequestNone)
    {
        const int at = Find(index);
        if (at >= 0)
        {
            const bool searching = *agent.requestState == kCrowdRequestSearching;
            std::memmove(&m_List[at], &m_List[at + 1], sizeof(int32_t) * size_t(m_Count - at - 1));
            m_Count--;
            if (searching)
            {
                m_Queue.Clear();
                m_Current = 0;
            }
        }
    }
    *agent.requestState = kCrowdRequestNone;
}

void CrowdPathRequests::DeliverResult(const CrowdRequestAgent& agent, const dtNavMeshQuery& query)
{
    CrowdCorridor& corridor = *agent.corridor;
    // A failed growth keeps the buffer; the result is then cut to it.
    GrowTemp(m_Queue.GetPathResultSize(m_Current));
    int n = 0;
    float end[3];
    int32_t stamp = 0;
    // The result size has to be read before this call, which frees the slot and makes m_Current an
    // unknown handle.
    const NavStatus status = m_Queue.GetPathResult(m_Current, m_Temp, &n, end, &stamp, m_TempCapacity);
    corridor.SetStamp(stamp);
    // The search began at the corridor's polygon of that time. If the corridor's last polygon has
    // changed since, the two cannot be joined.
    if (n < 1 || corridor.LastPoly() != m_Temp[0])
        return;
    if (corridor.Count() >= 2)
    {
        // The corridor's last polygon is also the result's first, so the prefix leaves it out: [A,
        // B, C] and [C, D, E] give a prefix of 2 and a final n of 5.
        int prefix = corridor.Count() - 1;
        if (prefix > m_TempCapacity)
            prefix = m_TempCapacity;
        if (prefix + n > m_TempCapacity)
            n = m_TempCapacity - prefix;
        // The result moves up first, with memmove because the ranges can overlap. Copying the
        // prefix first would overwrite it.
        std::memmove(m_Temp + prefix, m_Temp, sizeof(NavPolyRef) * size_t(n));
        std::memcpy(m_Temp, corridor.Path(), sizeof(NavPolyRef) * size_t(prefix));
        n += prefix;
    }
    // A partial or cut path stops short of the destination, so the end point is projected onto the
    // last polygon it does reach.
    if (m_Temp[n - 1] != *agent.destinationRef)
    {
        float projected[3];
        if (NavStatusSucceeded(query.projectToPoly(m_Temp[n - 1], end, projected)))
            std::memcpy(end, projected, sizeof(end));
    }
    corridor.SetCorridor(end, query, m_Temp, n, (status & kNavPartialResult) != 0);
}

int CrowdPathRequests::Update(CrowdRequestAgents& agents, const dtNavMeshQuery& query, const float* extents)
{
    int budget = m_Budget;
    int at = 0;
    while (at < m_Count)
    {
        const CrowdRequestAgent agent = agents.RequestAgent(m_List[at]);
        uint8_t& state = *agent.requestState;
        CrowdCorridor& corridor = *agent.corridor;
        bool done = true;
        // An agent that is no longer in use, or whose pending bit was cleared, gives up its entry
        // without a search.
        if ((*agent.flags & (kCrowdAgentInUse | kCrowdAgentRequestPending)) !=
            (kCrowdAgentInUse | kCrowdAgentRequestPending))
            state = kCrowdRequestNone;
        else
        {
            if (state == kCrowdRequestWaiting)
            {
                NavPolyRef ref = 0;
                float nearest[3];
                query.findNearestPoly(agent.destination, extents, *agent.filter, &ref, nearest);
                *agent.destinationRef = ref;
                const NavPolyRef start = corridor.FirstPoly();
                m_Current = ref && start
                                ? m_Queue.Request(start, ref, corridor.Position(), nearest, *agent.filter)
                                : 0;
                if (m_Current)
                {
                    state = kCrowdRequestSearching;
                    // The agent heads for the destination inside its polygon while it waits.
                    corridor.SetCorridor(nearest, query, &start, 1, false);
                }
                else
                    state = kCrowdRequestNone;
            }
            if (state == kCrowdRequestSearching)
            {
                int used = 0;
                m_Queue.Update(budget, &used);
                // Iterations left over go to the next entry: with a budget of 100 and 40 used
                // here, it may spend 60.
                budget -= used;
                const NavStatus status = m_Queue.GetRequestStatus(m_Current);
                if (NavStatusFailed(status))
                {
                    corridor.SetValid(false);
                    state = kCrowdRequestNone;
                }
                else if (NavStatusSucceeded(status))
                {
                    DeliverResult(agent, query);
                    state = kCrowdRequestNone;
                }
                else
                    done = false;
            }
        }
        // Removal shifts the next entry into this position, so at advances only past an entry that
        // stays.
        if (done)
            RemoveEntry(at, agent);
        else
            at++;
        if (budget <= 0)
            break;
    }
    return m_Budget - budget;
}
} // namespace nav
