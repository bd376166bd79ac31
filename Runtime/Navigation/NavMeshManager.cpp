/*
 * Keeps one run-time navigation mesh built from the baked tiles of NavMeshData assets, together
 * with the queries, crowd and carving that work on it. LoadData creates the mesh on first use and
 * adds each asset as a numbered surface; removing the last surface tears the mesh down through
 * UnloadAll, while crowd and carving objects stay for the next load. Update lands finished
 * carving, refreshes link refs and moves agents; LateUpdate syncs obstacles and schedules the next
 * carving. Carving works from the baked bytes behind m_Surfaces, so LoadData, RemoveSurface and
 * UnloadAll call ApplyCarving before they change anything.
 */
#include "Runtime/Navigation/NavMeshManager.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/WorkerJobQueue.h"
#include "Runtime/Core/Log/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Navigation/Carving/NavMeshCarving.h"
#include "Runtime/Navigation/Crowd/CrowdManager.h"
#include "Runtime/Navigation/HeightMeshQuery.h"
#include "Runtime/Navigation/NavMesh.h"
#include "Runtime/Navigation/NavMeshAlloc.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Navigation/NavMeshQuery.h"
#include "Runtime/Navigation/OffMeshLinkComponent.h"
#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
// Null before CreateNavMeshManager and after DestroyNavMeshManager. The player loop keeps its
// hooks when the manager goes, so the functions below test this pointer on each call.
NavMeshManager* s_Manager = nullptr;

// Installed by CreateNavMeshManager as the data unload function and detached again by
// DestroyNavMeshManager. It takes out the surfaces that still point into the given data.
void UnloadDestroyedData(NavMeshData& data)
{
    if (s_Manager)
        s_Manager->UnloadData(data);
}

void NavMeshUpdateHook()
{
    if (s_Manager)
        s_Manager->Update();
}
void NavMeshLateUpdateHook()
{
    if (s_Manager)
        s_Manager->LateUpdate();
}

/// Objects of the navigation code live in memory of its own hooks, so a failing hook fails
/// them like every other navigation allocation.
template <class T>
T* NewNavObject()
{
    void* memory = nav::NavAlloc(sizeof(T));
    // Null goes back to the caller without a constructor call, and the callers here turn it into a
    // failed load.
    return memory ? new (memory) T() : nullptr;
}
// Counterpart of NewNavObject: destroys the object and gives its memory back through the same
// hooks. The caller's pointer becomes null, which the creation code reads as not yet made.
template <class T>
void DeleteNavObject(T*& object)
{
    if (!object)
        return;
    object->~T();
    nav::NavFree(object);
    object = nullptr;
}

// Copies the header out of the raw tile bytes, so their alignment does not matter. Data shorter
// than a header gives false and leaves the output untouched.
bool ReadTileHeader(const NavMeshTileData& tile, nav::NavMeshTileHeader& header)
{
    if (tile.m_MeshData.size() < sizeof(header))
        return false;
    std::memcpy(&header, tile.m_MeshData.data(), sizeof(header));
    return true;
}
} // namespace

NavMeshManager::NavMeshManager()
{
    // Null puts back each default, replacing hooks left installed by anyone else.
    nav::SetNavAllocatorHooks(nullptr, nullptr, nullptr, nullptr, nullptr);
}

NavMeshManager::~NavMeshManager()
{
    // Must come first: it lands pending carving and detaches agents, obstacles and links while the
    // crowd and carving objects still exist.
    UnloadAll();
    // Waits for a batch in flight before the crowd and the mesh allocator go.
    DeleteNavObject(m_Carving);
    DeleteNavObject(m_Crowd);
    // Comes last because the deletes above still free through the hooks.
    nav::SetNavAllocatorHooks(nullptr, nullptr, nullptr, nullptr, nullptr);
}

// ---- loading ----

void NavMeshManager::AddSceneData(int sceneHandle, NavMeshData* data)
{
    if (!data)
        return;
    // An asset named by several scenes is loaded once. If scenes 1 and 2 both name it, scene 1
    // loads it, scene 2 only adds a reference, and it stays until both are unloaded.
    const bool named = std::any_of(m_SceneReferences.begin(), m_SceneReferences.end(),
                                   [&](const NavMeshSceneReference& r) { return r.data == data; });
    if (!named)
        LoadData(*data);
    // Kept also after a failed load, so that other scenes do not try the asset again.
    m_SceneReferences.push_back(NavMeshSceneReference{sceneHandle, data});
}

// Drops the scene's references first and only then looks for assets that no other scene names, so
// the search sees just the scenes that remain.
void NavMeshManager::OnSceneUnloaded(int sceneHandle)
{
    dynamic_array<NavMeshData*> released(kMemTempAlloc);
    // Compacts the list in place, keeping its order: kept never runs ahead of i, so no entry is
    // overwritten before it has been read.
    size_t kept = 0;
    for (size_t i = 0; i < m_SceneReferences.size(); i++)
    {
        if (m_SceneReferences[i].sceneHandle == sceneHandle)
            released.push_back(m_SceneReferences[i].data);
        else
            m_SceneReferences[kept++] = m_SceneReferences[i];
    }
    m_SceneReferences.resize_uninitialized(kept);
    for (NavMeshData* data : released)
    {
        // A scene that listed the same asset twice puts it in released twice; the second
        // UnloadData then finds no surface left to remove.
        const bool stillNamed = std::any_of(m_SceneReferences.begin(), m_SceneReferences.end(),
                                            [&](const NavMeshSceneReference& r) { return r.data == data; });
        if (!stillNamed)
            UnloadData(*data);
    }
}

// Returns the new surface's ID, or 0 on failure. Loading the same asset again through this call
// makes another surface with its own ID.
int32_t NavMeshManager::LoadData(NavMeshData& data)
{
    // Carving jobs look their baked tiles up in the surface map that a new surface changes.
    if (m_Carving && m_NavMesh)
        m_Carving->ApplyCarving();
    if (!m_NavMesh)
    {
        // Initialize reports its own errors and leaves m_NavMesh null on failure, so the pointer
        // serves as its result.
        Initialize(data);
        if (!m_NavMesh)
            return 0;
    }
    else if (!nav::AreNavMeshParamsCompatible(m_Params, data.GetNavMeshParams()))
    {
        // m_Params came from the first asset and holds for the whole mesh. An asset baked with
        // other settings is refused, and the surfaces already loaded stay as they are.
        ErrorString("Loading additional NavMesh failed. NavMeshes must be baked using identical bake settings.");
        return 0;
    }
    const int32_t surfaceID = AddSurface(data);
    if (surfaceID == 0)
    {
        // If the failed asset was to be the first surface, the mesh just made for it would stay
        // empty, so it is torn down. With other surfaces present the mesh is kept.
        if (m_Surfaces.empty())
            UnloadAll();
        return 0;
    }
    // By index: joining the crowd must not find the list moved under it.
    for (size_t i = 0; i < m_Agents.size(); i++)
        m_Agents[i]->EnsureInCrowd();
    return surfaceID;
}

// Builds the empty mesh and its helpers in dependency order: the query needs the mesh, and the
// crowd needs both the mesh and the height query. A failing step goes through ReportCreateFailure,
// which undoes the earlier ones. AddSurface inserts the tiles afterwards.
void NavMeshManager::Initialize(NavMeshData& data)
{
    UnloadAll();
    // An asset without tiles ends here without an error message; LoadData sees the null mesh and
    // returns 0.
    if (data.GetNavMeshTiles().empty())
        return;
    m_Params = data.GetNavMeshParams();
    m_NavMesh = nav::CreateNavMesh();
    if (!m_NavMesh)
        return ReportCreateFailure("Out of memory");
    if (nav::NavStatusFailed(m_NavMesh->init(m_Params)))
        return ReportCreateFailure("Initialization");
    m_Query = nav::CreateNavMeshQuery(m_NavMesh, kQueryNodes);
    if (!m_Query)
        return ReportCreateFailure("Query allocation");
    m_HeightQuery = NewNavObject<HeightMeshQuery>();
    if (!m_HeightQuery)
        return ReportCreateFailure("Height query allocation");
    // The climb height gets a margin of 5 percent: a walkableClimb of 0.4 is passed as 0.42.
    m_HeightQuery->Init(m_Params.walkableClimb * 1.05f, m_Params.cellSize);
    // The crowd's largest agent radius is ten times the baked one, so a walkableRadius of 0.5
    // allows agents up to 5.0.
    if (!InitializeCrowd(m_Params.walkableRadius * 10.0f))
        return ReportCreateFailure("Crowd initialization");
    // Obstacles registered before the mesh existed learn of it here; UnloadAll sends the matching
    // OnNavMeshCleanup.
    for (const ObstacleEntry& entry : m_Obstacles)
        entry.obstacle->OnNavMeshAdded();
    if (!InitializeCarving())
        return ReportCreateFailure("Carving initialization");
}

// UnloadAll leaves the carving object alive, so later loads reuse it. The allocation is written
// out because NewNavObject can only call a default constructor and this one takes the manager.
bool NavMeshManager::InitializeCarving()
{
    if (!m_Carving)
    {
        void* memory = nav::NavAlloc(sizeof(nav::NavMeshCarving));
        m_Carving = memory ? new (memory) nav::NavMeshCarving(*this) : nullptr;
    }
    return m_Carving != nullptr;
}

void NavMeshManager::ReportCreateFailure(const char* reason)
{
    if (reason)
        ErrorString(FormatString("Creating NavMesh failed: '%s'", reason).c_str());
    else
        ErrorString("Creating NavMesh failed");
    // Frees whatever Initialize had already built and sets m_NavMesh back to null.
    UnloadAll();
}

// Creates the crowd on the first load and reuses it afterwards. The settings and the binding to
// the mesh below the creation block are applied on each load, because the mesh and height query
// are new each time.
bool NavMeshManager::InitializeCrowd(float maxAgentRadius)
{
    if (!m_Crowd)
    {
        m_Crowd = NewNavObject<nav::CrowdManager>();
        if (!m_Crowd)
            return false;
        if (!m_Crowd->Init(kFirstCrowdAgents))
        {
            // Kept, it would be reused without its agent records by every later load.
            DeleteNavObject(m_Crowd);
            return false;
        }
        // Init leaves every set as set 0; the others get their own sampling.
        nav::CrowdAvoidanceParams sets[nav::kCrowdAvoidanceTypes];
        nav::GetDefaultCrowdAvoidanceParams(sets);
        for (int i = 1; i < nav::kCrowdAvoidanceTypes; i++)
            m_Crowd->SetObstacleAvoidanceParams(i, sets[i]);
    }
    // Initialize has just run UnloadAll, which put both of these values back to their defaults.
    m_Crowd->SetPredictionTime(m_CrowdPredictionTime);
    m_Crowd->SetPathIterationBudget(m_CrowdPathBudget);
    return m_Crowd->InitNavMesh(m_NavMesh, m_HeightQuery, kQueryNodes, maxAgentRadius);
}

// Inserts the asset's tiles, height data and baked links under a fresh surface ID and records them
// in m_Surfaces. It returns 0 if a tile is refused, with the tiles already inserted detached
// again.
int32_t NavMeshManager::AddSurface(NavMeshData& data)
{
    // IDs start at 1 because 0 means failure. The counter advances before any insert, so a failed
    // attempt uses up its ID: if surface 2 fails while 1 stays loaded, the next one is 3.
    const int32_t surfaceID = m_SurfaceCounter == 0 ? 1 : m_SurfaceCounter;
    m_SurfaceCounter = surfaceID + 1;

    Surface surface;
    NavMeshData::TileList& tiles = data.GetNavMeshTiles();
    for (size_t i = 0; i < tiles.size(); i++)
    {
        dynamic_array<uint8_t>& bytes = tiles[i].m_MeshData;
        if (bytes.empty())
            continue;
        nav::NavPolyRef tileRef = 0;
        // The flag value 0 leaves the bytes with the asset, unlike kNavTileFreeData in
        // AddCarvedTile. The asset's tile data must therefore outlive the surface.
        const nav::NavStatus status = m_NavMesh->insertTile(bytes.data(), bytes.size(), 0, surfaceID, &tileRef);
        if (nav::NavStatusFailed(status))
        {
            if (status & (nav::kNavWrongMagic | nav::kNavWrongVersion))
                ErrorString("Loading NavMesh failed - wrong format. Please rebake the NavMesh.");
            else if (status & nav::kNavOutOfMemory)
                ErrorString("Loading NavMesh failed - out of memory.");
            else
                ErrorString(FormatString("Loading NavMesh tile #%i failed. Error code: %x", int(i), status).c_str());
            // The tiles already in point into an asset no surface record will name.
            DetachTiles(surfaceID, surface.tileCells);
            return 0;
        }
        const nav::dtMeshTile* tile = m_NavMesh->tileFromRef(tileRef);
        // Cells are recorded instead of tile refs because carving can replace the tile in a cell,
        // after which the old ref would no longer name what stands there.
        surface.tileCells.push_back(std::make_pair(tile->header->x, tile->header->y));
    }

    m_HeightQuery->AddSurface(surfaceID, &data.GetHeightmaps(), &data.GetHeightMeshes());

    for (const AutoOffMeshLinkData& link : data.GetOffMeshLinks())
    {
        nav::OffMeshLinkParams params;
        std::memcpy(params.start, &link.m_Start, sizeof(params.start));
        std::memcpy(params.end, &link.m_End, sizeof(params.end));
        params.radius = link.m_Radius;
        params.costOverride = -1.0f;
        params.direction = link.m_LinkDirection;
        // One flag bit per area, with the remainder keeping the shift below 32: area 5 gives bit
        // 5, a value of 32, and area 37 gives the same bit.
        params.flags = 1u << (link.m_Area % 32);
        params.area = link.m_Area;
        params.linkType = link.m_LinkType;
        // UpdateOffMeshLinks skips user ID 0, so agents on baked links are not matched against
        // link components.
        params.userId = 0;
        // A link the mesh does not take is left out and the load goes on; only refs that are not 0
        // are kept for RemoveSurface.
        if (const nav::NavPolyRef ref = m_NavMesh->addOffMeshLink(params))
            surface.offMeshLinks.push_back(ref);
    }

    surface.data = &data;
    m_Surfaces[surfaceID] = std::move(surface);
    // Comes after the map entry is in place, because CollectTileInfos and FindBakedTile work from
    // m_Surfaces.
    if (m_Carving)
        m_Carving->MarkSurfaceAdded(surfaceID);
    return surfaceID;
}

// Detaches whatever tile stands in each cell; a cell that is empty now yields ref 0 and is passed
// over. It serves both the undo of a failed AddSurface and RemoveSurface.
void NavMeshManager::DetachTiles(int32_t surfaceID, const dynamic_array<std::pair<int32_t, int32_t>>& cells)
{
    for (const std::pair<int32_t, int32_t>& cell : cells)
        if (const nav::NavPolyRef ref = m_NavMesh->findTileRef(surfaceID, cell.first, cell.second))
            m_NavMesh->detachTile(ref, nullptr, nullptr);
}

void NavMeshManager::UnloadData(NavMeshData& data)
{
    // The IDs are collected first because RemoveSurface erases from m_Surfaces, which must not
    // happen while the map is being walked. One asset can stand behind several surfaces.
    dynamic_array<int32_t> surfaces(kMemTempAlloc);
    for (const auto& entry : m_Surfaces)
        if (entry.second.data == &data)
            surfaces.push_back(entry.first);
    for (int32_t surfaceID : surfaces)
        RemoveSurface(surfaceID);

    dynamic_array<int> scenes(kMemTempAlloc);
    for (const NavMeshSceneReference& reference : m_SceneReferences)
        if (reference.data == &data)
            scenes.push_back(reference.sceneHandle);
    size_t kept = 0;
    for (size_t i = 0; i < m_SceneReferences.size(); i++)
        if (std::find(scenes.begin(), scenes.end(), m_SceneReferences[i].sceneHandle) == scenes.end())
            m_SceneReferences[kept++] = m_SceneReferences[i];
    m_SceneReferences.resize_uninitialized(kept);
}

void NavMeshManager::RemoveSurface(int32_t surfaceID)
{
    // No carving job may still read the baked bytes about to go.
    if (m_Carving)
        m_Carving->ApplyCarving();
    SurfaceMap::iterator it = m_Surfaces.find(surfaceID);
    if (it == m_Surfaces.end())
        return;
    if (m_Surfaces.size() == 1)
    {
        // The mesh goes as a whole, with the carved tiles it owns: no tile needs unlinking first.
        m_Surfaces.erase(it);
        UnloadAll();
        return;
    }
    m_HeightQuery->RemoveSurface(surfaceID);
    // Whatever tile stands in a recorded cell now goes, baked or carved.
    DetachTiles(surfaceID, it->second.tileCells);
    for (nav::NavPolyRef ref : it->second.offMeshLinks)
        m_NavMesh->removeOffMeshLink(ref);
    // Erased last, since the cells and link refs used above live in this entry.
    m_Surfaces.erase(it);
    if (m_Surfaces.empty())
        UnloadAll();
}

// Takes down the mesh and all that hangs on it, and resets counter and crowd settings to their
// starting values. Agents, obstacles and links stay registered, and m_Crowd and m_Carving stay
// allocated, so a later load can pick them up again.
void NavMeshManager::UnloadAll()
{
    // The batch in flight reads tiles of the mesh about to go; its results land there first.
    if (m_Carving && m_NavMesh)
        m_Carving->ApplyCarving();
    // Agents, obstacles and links let go while the mesh and queries still exist; those are
    // destroyed only further down.
    for (size_t i = 0; i < m_Agents.size(); i++)
        m_Agents[i]->RemoveFromCrowdSystem();
    if (m_NavMesh)
        for (const ObstacleEntry& entry : m_Obstacles)
            entry.obstacle->OnNavMeshCleanup();
    for (size_t i = 0; i < m_OffMeshLinks.size(); i++)
        m_OffMeshLinks[i]->RemoveLink();
    // The query was created on the mesh, so it goes before the mesh does.
    nav::DestroyNavMeshQuery(m_Query);
    m_Query = nullptr;
    DeleteNavObject(m_HeightQuery);
    nav::DestroyNavMesh(m_NavMesh);
    m_NavMesh = nullptr;
    m_SurfaceCounter = 0;
    m_Surfaces.clear();
    m_CrowdPredictionTime = kPredictionTime;
    m_CrowdPathBudget = kPathBudget;
}

// The index is a position in the map's own order, not a surface ID, so removing a surface can
// shift it. Out of range gives 0.
int32_t NavMeshManager::GetSurfaceDataInstanceID(int index) const
{
    if (index < 0 || index >= int(m_Surfaces.size()))
        return 0;
    SurfaceMap::const_iterator it = m_Surfaces.begin();
    std::advance(it, index);
    return it->second.data ? it->second.data->GetInstanceID() : 0;
}

// ---- frame steps ----

void NavMeshManager::Update()
{
    // The query exists only while a mesh is loaded, so without one the whole step is skipped.
    if (!m_Query)
        return;
    // Lands the batch LateUpdate scheduled before links and crowd run, so both work on the updated
    // tiles.
    if (m_Carving)
        m_Carving->ApplyCarving();
    UpdateOffMeshLinks(IsPlaying());
    UpdateCrowd();
}

// Lets each link component refresh itself, then hands agents standing on a link its current ref.
// Upkeep may replace a link's ref, so the agents' links are noted by user ID beforehand, while
// their old refs can still be resolved.
void NavMeshManager::UpdateOffMeshLinks(bool playing)
{
    if (m_OffMeshLinks.empty())
        return;
    struct Traversal
    {
        NavMeshManagerAgent* agent;
        uint32_t userID;
    };
    dynamic_array<Traversal> traversals(kMemTempAlloc);
    for (NavMeshManagerAgent* agent : m_Agents)
    {
        const nav::NavPolyRef ref = agent->GetLinkRef();
        uint32_t userID = 0;
        if (ref != 0 && nav::NavStatusSucceeded(m_NavMesh->offMeshLinkUserId(ref, &userID)) && userID != 0)
            traversals.push_back(Traversal{agent, userID});
    }
    // By index: a link's upkeep must not find the list moved under it.
    for (size_t i = 0; i < m_OffMeshLinks.size(); i++)
    {
        if (playing)
            m_OffMeshLinks[i]->UpdatePerFrame();
        else
            m_OffMeshLinks[i]->UpdateLink();
    }
    // The user ID is the component's instance ID as unsigned, so the comparison casts too: -12
    // matches 4294967284. A link with ref 0 is not on the mesh, and its agent keeps the ref it
    // had.
    for (const Traversal& traversal : traversals)
        for (const OffMeshLinkComponent* link : m_OffMeshLinks)
            if (uint32_t(link->m_InstanceID) == traversal.userID && link->m_LinkRef != 0)
            {
                traversal.agent->SetLinkRef(link->m_LinkRef);
                break;
            }
}

// Splits count agents into contiguous, nearly equal ranges, about one per ten agents up to the
// cap. With 25 agents and a cap of at least 3, the ranges are 0-8, 8-16 and 16-25, each end
// exclusive.
int NavMeshManager::SliceAgents(int count, int* begins, int* ends)
{
    const int slices = std::min(count / 10 + 1, kMaxWriteBackSlices);
    int given = 0;
    for (int i = 0; i < slices; i++)
    {
        begins[i] = given;
        // Dividing what is left by the slices still to come spreads the remainder. The last slice
        // divides by 1, so the ranges always end exactly at count.
        given += (count - given) / (slices - i);
        ends[i] = given;
    }
    return slices;
}

namespace
{
/// One slice of the write-back: its agents, Transform slots and change words.
struct WriteBackSlice
{
    // The three pointers are already moved to the slice's first agent, so the job indexes them
    // from 0 and stays within its own range.
    NavMeshManagerAgent* const* agents;
    Orvex::Transform** transforms;
    uint32_t* changes;
    int count;
    float dt;
    /// Set by the slice when one of its agents is left to the main thread.
    bool deferred;
};

// Moves the agents of one slice and stores what changed for each. It sends no notifications;
// WriteBackAgents does that after every slice has finished.
void NavMeshAgentUpdateJob(void* userData, unsigned slice)
{
    // A copy: the calls could write anywhere, so fields read through a reference would be read
    // again at every step.
    WriteBackSlice& slot = static_cast<WriteBackSlice*>(userData)[slice];
    const WriteBackSlice job = slot;
    // The agents lie scattered: each is asked for a few agents ahead, from where the call
    // reaches it (its table pointer and the fields the write-back reads beside it).
    const int kAgentAhead = 4;
    bool deferred = false;
    for (int i = 0; i < job.count; i++)
    {
        if (i + kAgentAhead < job.count)
        {
            const char* ahead = reinterpret_cast<const char*>(job.agents[i + kAgentAhead]);
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + 64);
        }
        // The last argument tells the agent that it is called from a slice. An agent that cannot
        // be written here answers kWriteOnMainThread and is called again with false later.
        job.changes[i] = job.agents[i]->UpdateTransformFromCrowd(job.transforms[i], job.dt, true);
        deferred |= job.changes[i] == NavMeshManagerAgent::kWriteOnMainThread;
    }
    // Written once at the end, so the slot in the shared array is not touched for each agent.
    slot.deferred = deferred;
}
/// The write-back's notifications, in list order. Its own function, so that the loop's few
/// values stay in registers across the sends.
__attribute__((noinline)) void SendWrittenChanges(Orvex::Transform* const* sent, const uint32_t* bits,
                                                  size_t count)
{
    // The sends walk Transforms, their objects and component lists the slices left long ago:
    // each is asked for a few agents ahead, the object once its Transform is in, the list once
    // its object is.
    const size_t kTransformAhead = 8, kObjectAhead = 4, kListAhead = 2;
    // The look-ahead without bounds checks; the last few are sent without it.
    size_t i = 0;
    // Each entry is prefetched in three stages. In a list of 20, entry 10 has its Transform
    // fetched at i = 2, its object at i = 6 and its component list at i = 8. The bound on the
    // farthest look-ahead covers the two nearer ones.
    for (; i + kTransformAhead < count; i++)
    {
        if (Orvex::Transform* ahead = sent[i + kTransformAhead])
            ahead->PrefetchForPendingChanges();
        if (const Orvex::Transform* ahead = sent[i + kObjectAhead])
            if (const GameObject* owner = ahead->GetGameObjectPtr())
                __builtin_prefetch(&owner->GetComponentContainerInternal());
        if (const Orvex::Transform* ahead = sent[i + kListAhead])
            if (const GameObject* owner = ahead->GetGameObjectPtr())
                __builtin_prefetch(owner->GetComponentContainerInternal().data());
        // Agents with no change bits or without a Transform are passed over.
        if (bits[i] && sent[i])
            sent[i]->SendTransformChanged(bits[i]);
    }
    for (; i < count; i++)
        if (bits[i] && sent[i])
            sent[i]->SendTransformChanged(bits[i]);
}
} // namespace

void NavMeshManager::UpdateCrowd()
{
    const TimeManager* time = GetTimeManagerPtr();
    const float dt = time ? time->GetDeltaTime() : 0.0f;
    // A delta time of 0, or no time manager, means no movement, so neither the crowd step nor the
    // write-back runs.
    if (dt == 0.0f || m_Agents.empty() || !m_Crowd)
        return;
    m_Crowd->Update(dt);
    WriteBackAgents(dt);
}

// Copies the crowd's results to the Transforms in three phases: slices write what they can, the
// main thread writes the deferred agents, and then the change notifications go out. The phases
// must not overlap, since the later ones read what the earlier ones stored.
void NavMeshManager::WriteBackAgents(float dt)
{
    const size_t count = m_Agents.size();
    // Every slot is written by its slice before anything reads it.
    dynamic_array<Orvex::Transform*> transforms(kMemTempAlloc);
    dynamic_array<uint32_t> changes(kMemTempAlloc);
    transforms.resize_uninitialized(count);
    changes.resize_uninitialized(count);
    // Out of memory the arrays stay short: the agents keep last frame's poses rather than the
    // slices writing past them.
    if (transforms.size() != count || changes.size() != count)
        return;

    // The slots are static and shared between calls, so one write-back must finish before another
    // begins; the wait below sees to that.
    static WriteBackSlice s_Slices[kMaxWriteBackSlices];
    int begins[kMaxWriteBackSlices], ends[kMaxWriteBackSlices];
    const int slices = SliceAgents(int(count), begins, ends);
    for (int i = 0; i < slices; i++)
        s_Slices[i] = {m_Agents.data() + begins[i], transforms.data() + begins[i], changes.data() + begins[i],
                       ends[i] - begins[i], dt, false};
    m_LastWriteBackSlices = slices;
    // With no worker to take a slice, the queue would only run them all here after its bookkeeping.
    if (slices == 1 || !GetJobQueue() || GetJobQueue()->GetWorkerCount() == 0)
    {
        for (int i = 0; i < slices; i++)
            NavMeshAgentUpdateJob(s_Slices, unsigned(i));
    }
    else
    {
        JobGroupHandle handle;
        ScheduleParallelForJob(handle, &NavMeshAgentUpdateJob, s_Slices, slices);
        // Must return before anything below: the jobs write into transforms, changes and s_Slices.
        WaitForJobGroup(handle);
    }
    // Agents below other Transforms, in list order, once no job runs: a parent may be another
    // agent's Transform that a slice was moving.
    for (int slice = 0; slice < slices; slice++)
        if (s_Slices[slice].deferred)
            for (int i = begins[slice]; i < ends[slice]; i++)
                if (changes[i] == NavMeshManagerAgent::kWriteOnMainThread)
                    changes[i] = m_Agents[i]->UpdateTransformFromCrowd(transforms[i], dt, false);

    // The agents' own handler would take the write-back for a teleport.
    MessageHandler* handler = GetMessageHandlerPtr();
    // Switched off only around the sends and back on right after. A return added in between would
    // leave agents deaf to later Transform changes.
    if (handler)
        handler->SetMessageCallbackBit(ClassID(NavMeshAgent), kTransformChanged.messageIndex, false);
    SendWrittenChanges(transforms.data(), changes.data(), count);
    if (handler)
        handler->SetMessageCallbackBit(ClassID(NavMeshAgent), kTransformChanged.messageIndex, true);
}

void NavMeshManager::LateUpdate()
{
    // Obstacles come first, so that one starting or ceasing to carve this frame is already known
    // to the carving scheduled next.
    UpdateObstacles();
    UpdateCarving();
}

// Brings each obstacle's place in carving and crowd in line with its current state. A negative
// handle means that the system does not hold the obstacle.
void NavMeshManager::UpdateObstacles()
{
    for (ObstacleEntry& entry : m_Obstacles)
    {
        NavMeshObstacle& obstacle = *entry.obstacle;
        obstacle.UpdateCarvingState();
        const bool carves = obstacle.Carves();
        if (m_Carving)
        {
            if (carves && entry.carveHandle < 0)
                m_Carving->AddObstacle(obstacle, entry.carveHandle);
            else if (!carves && entry.carveHandle >= 0)
                m_Carving->RemoveObstacle(entry.carveHandle);
        }
        if (!m_Crowd)
            continue;
        // Carved or avoided, never both.
        if (carves)
        {
            m_Crowd->RemoveObstacle(entry.crowdHandle);
            continue;
        }
        // An obstacle the crowd does not take is skipped for this frame; while its handle stays
        // negative, the next call tries again.
        if (entry.crowdHandle < 0 && !m_Crowd->AddObstacle(entry.crowdHandle))
            continue;
        // The axes share one array, so the pointer to the first one passed below also leads to the
        // other two.
        Vector3f centre, axes[3];
        obstacle.GetWorldCentreAndAxes(centre, axes[0], axes[1], axes[2]);
        const Vector3f size = obstacle.GetScaledSize();
        m_Crowd->SetObstacleMotion(entry.crowdHandle, centre.GetPtr(), obstacle.m_Velocity.GetPtr());
        if (obstacle.m_Shape == NavMeshObstacle::kBox)
            m_Crowd->SetObstacleBox(entry.crowdHandle, size.GetPtr(), axes[0].GetPtr());
        else
            m_Crowd->SetObstacleCapsule(entry.crowdHandle, size.GetPtr(), axes[0].GetPtr());
    }
}

// While playing, the batch runs on and the next Update lands it. Otherwise it is applied at once,
// so the result does not wait for another frame.
void NavMeshManager::UpdateCarving(bool playing)
{
    if (!m_Carving)
        return;
    m_Carving->PrepareCarving();
    m_Carving->ScheduleCarving();
    if (!playing)
        m_Carving->ApplyCarving();
}

// ---- agents ----

void NavMeshManager::RegisterAgent(NavMeshManagerAgent& agent, int32_t& index)
{
    // The index is the agent's position in m_Agents and must be handed back to UnregisterAgent,
    // which uses it in place of a search.
    index = int32_t(m_Agents.size());
    m_Agents.push_back(&agent);
    Orvex::GameObject* owner = agent.GetAgentGameObject();
    if (!owner)
        return;
    for (const ObstacleEntry& entry : m_Obstacles)
        if (entry.obstacle->m_GameObject.GetInstanceID() == owner->GetInstanceID())
        {
            // One warning is enough, so the search ends at the first obstacle on the same object.
            // The agent stays registered either way.
            WarningStringObject("NavMeshAgent and NavMeshObstacle components are active at the same time. This can "
                                "lead to errorneous behavior.",
                                owner);
            return;
        }
}

// Fills the gap with the last agent, so removal costs the same at any position but does not keep
// the order. Removing index 1 from A, B, C, D leaves A, D, C, and D's m_ManagerIndex becomes 1.
void NavMeshManager::UnregisterAgent(int32_t& index)
{
    if (index < 0 || index >= int32_t(m_Agents.size()))
        return;
    const int32_t last = int32_t(m_Agents.size()) - 1;
    if (index != last)
    {
        m_Agents[index] = m_Agents[last];
        m_Agents[index]->m_ManagerIndex = index;
    }
    m_Agents.resize_uninitialized(size_t(last));
    // Makes a repeated call return at the range check above.
    index = -1;
}

// ---- obstacles and off-mesh link objects ----

void NavMeshManager::RegisterObstacle(NavMeshObstacle& obstacle, int32_t& index)
{
    index = int32_t(m_Obstacles.size());
    // Both handles start at -1, in neither system; the next UpdateObstacles places the obstacle.
    m_Obstacles.push_back(ObstacleEntry{&obstacle, -1, -1});
}

void NavMeshManager::UnregisterObstacle(int32_t& index)
{
    if (index < 0 || index >= int32_t(m_Obstacles.size()))
        return;
    ObstacleEntry& entry = m_Obstacles[index];
    // Both handles are given back before the entry goes, because they are stored nowhere else
    // here.
    if (m_Carving && entry.carveHandle >= 0)
        m_Carving->RemoveObstacle(entry.carveHandle);
    if (m_Crowd && entry.crowdHandle >= 0)
        m_Crowd->RemoveObstacle(entry.crowdHandle);
    m_Obstacles.erase(m_Obstacles.begin() + index, m_Obstacles.begin() + index + 1);
    index = -1;
}

void NavMeshManager::RegisterOffMeshLink(OffMeshLinkComponent& link, int32_t& index)
{
    index = int32_t(m_OffMeshLinks.size());
    m_OffMeshLinks.push_back(&link);
}

void NavMeshManager::UnregisterOffMeshLink(int32_t& index)
{
    if (index < 0 || index >= int32_t(m_OffMeshLinks.size()))
        return;
    m_OffMeshLinks[index]->RemoveLink();
    m_OffMeshLinks.erase(m_OffMeshLinks.begin() + index, m_OffMeshLinks.begin() + index + 1);
    index = -1;
}

// Adds a link at run time and returns its ref, or 0 without a mesh or with an area outside 0 to
// 31. A userID other than 0 lets UpdateOffMeshLinks find the link's component again.
nav::NavPolyRef NavMeshManager::AddOffMeshLink(const Vector3f& start, const Vector3f& end, bool biDirectional,
                                               int32_t area, uint32_t userID)
{
    if (!m_NavMesh || area < 0 || area >= 32)
        return 0;
    nav::OffMeshLinkParams params;
    std::memcpy(params.start, start.GetPtr(), sizeof(params.start));
    std::memcpy(params.end, end.GetPtr(), sizeof(params.end));
    params.radius = m_Params.walkableRadius;
    params.costOverride = -1.0f;
    params.direction = biDirectional ? 1u : 0u;
    // The area check above keeps the shift within 32 bits; area 3 gives flags of 8.
    params.flags = 1u << area;
    params.area = uint8_t(area);
    params.linkType = 0;
    params.userId = userID;
    return m_NavMesh->addOffMeshLink(params);
}

void NavMeshManager::RemoveOffMeshLink(nav::NavPolyRef ref)
{
    if (m_NavMesh)
        m_NavMesh->removeOffMeshLink(ref);
}

void NavMeshManager::SetOffMeshLinkCostOverride(nav::NavPolyRef ref, float cost)
{
    if (m_NavMesh)
        m_NavMesh->setOffMeshLinkCost(ref, cost);
}

void NavMeshManager::SetOffMeshLinkActivated(nav::NavPolyRef ref, bool activated)
{
    const nav::NavMeshOffMeshLink* link = m_NavMesh ? m_NavMesh->offMeshLinkFromRef(ref) : nullptr;
    if (!link)
        return;
    // Switching off clears the flags but leaves the link's area, from which switching on rebuilds
    // the same single bit.
    const uint32_t flags = activated ? 1u << (link->area % 32) : 0u;
    if (link->flags != flags)
        m_NavMesh->setOffMeshLinkFlags(ref, flags);
}

// Gives false and leaves the outputs untouched when there is no mesh or the ref names no link. The
// two ends are decided separately, so one may be snapped while the other is not.
bool NavMeshManager::GetOffMeshLinkEndpoints(nav::NavPolyRef ref, Vector3f& start, Vector3f& end, float& radius) const
{
    const nav::NavMeshOffMeshLink* link = m_NavMesh ? m_NavMesh->offMeshLinkFromRef(ref) : nullptr;
    if (!link)
        return false;
    // An end not yet on the mesh keeps the point it was added with.
    start = Vector3f(link->startRef ? link->snappedStart : link->start);
    end = Vector3f(link->endRef ? link->snappedEnd : link->end);
    radius = link->radius;
    return true;
}

// ---- what carving works on ----

void NavMeshManager::CollectTileInfos(dynamic_array<NavMeshTileInfo>& infos) const
{
    // Results are appended, so entries already present count too: 2 present plus surfaces of 3 and
    // 4 tiles reserve 9. This is an upper limit, since tiles without a full header are skipped.
    size_t total = infos.size();
    for (const auto& entry : m_Surfaces)
        total += entry.second.data->GetNavMeshTiles().size();
    infos.reserve(total);
    for (const auto& entry : m_Surfaces)
        for (const NavMeshTileData& tile : entry.second.data->GetNavMeshTiles())
        {
            nav::NavMeshTileHeader header;
            if (!ReadTileHeader(tile, header))
                continue;
            NavMeshTileInfo info;
            std::memcpy(info.boundsMin, header.bmin, sizeof(info.boundsMin));
            std::memcpy(info.boundsMax, header.bmax, sizeof(info.boundsMax));
            info.x = header.x;
            info.y = header.y;
            info.surfaceID = entry.first;
            infos.push_back(info);
        }
}

// Searches the surface's asset for the tile at x, y and returns a pointer into the asset's own
// bytes, not a copy. The pointer holds only while the asset keeps that data; on false the outputs
// are not written.
bool NavMeshManager::FindBakedTile(int32_t surfaceID, int32_t x, int32_t y, const unsigned char** bytes,
                                   size_t* count) const
{
    SurfaceMap::const_iterator it = m_Surfaces.find(surfaceID);
    if (it == m_Surfaces.end())
        return false;
    for (const NavMeshTileData& tile : it->second.data->GetNavMeshTiles())
    {
        nav::NavMeshTileHeader header;
        if (ReadTileHeader(tile, header) && header.x == x && header.y == y)
        {
            *bytes = tile.m_MeshData.data();
            *count = tile.m_MeshData.size();
            return true;
        }
    }
    return false;
}

void NavMeshManager::RemoveTile(int32_t surfaceID, int32_t x, int32_t y)
{
    if (!m_NavMesh)
        return;
    if (const nav::NavPolyRef ref = m_NavMesh->findTileRef(surfaceID, x, y))
        m_NavMesh->detachTile(ref, nullptr, nullptr);
}

// Puts the baked tile back into its cell in place of a carved one. It does nothing when the
// surface has no baked tile there.
void NavMeshManager::RestoreBakedTile(int32_t surfaceID, int32_t x, int32_t y)
{
    const unsigned char* bytes = nullptr;
    size_t count = 0;
    if (!m_NavMesh || !FindBakedTile(surfaceID, x, y, &bytes, &count) || count == 0)
        return;
    if (const nav::NavPolyRef ref = m_NavMesh->findTileRef(surfaceID, x, y))
    {
        // The same data pointer means the baked tile already stands in the cell, so it is not
        // taken out and inserted again.
        if (m_NavMesh->tileFromRef(ref)->data == bytes)
            return;
        m_NavMesh->detachTile(ref, nullptr, nullptr);
    }
    // Baked bytes stay the asset's: inserted without ownership.
    m_NavMesh->insertTile(const_cast<unsigned char*>(bytes), count, 0, surfaceID, nullptr);
}

// Takes ownership of bytes in every case: the mesh frees them after a successful insert, and this
// function frees them otherwise. They must come from the navigation allocator, and the caller must
// not use them afterwards.
void NavMeshManager::AddCarvedTile(unsigned char* bytes, size_t count, int32_t surfaceID)
{
    if (!m_NavMesh ||
        nav::NavStatusFailed(m_NavMesh->insertTile(bytes, count, nav::kNavTileFreeData, surfaceID, nullptr)))
        nav::NavFree(bytes);
}

// ---- the one manager ----

NavMeshManager* GetNavMeshManager()
{
    return s_Manager;
}

void CreateNavMeshManager()
{
    // A second call keeps the existing manager and its registrations.
    if (s_Manager)
        return;
    s_Manager = ORVEX_NEW(NavMeshManager, kMemAI)();
    SetNavMeshDataUnloadFunction(&UnloadDestroyedData);
    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    hooks.navMeshUpdate = &NavMeshUpdateHook;
    // The slot called navMeshCrowdUpdate runs LateUpdate, which handles obstacles and carving; the
    // crowd itself moves in the navMeshUpdate slot.
    hooks.navMeshCrowdUpdate = &NavMeshLateUpdateHook;
}

void DestroyNavMeshManager()
{
    if (!s_Manager)
        return;
    // Detached first, because s_Manager is cleared only after the delete; data unloaded meanwhile
    // would otherwise call into a manager being destroyed.
    SetNavMeshDataUnloadFunction(nullptr);
    ORVEX_DELETE(s_Manager, kMemAI);
    s_Manager = nullptr;
}
