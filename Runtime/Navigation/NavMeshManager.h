#pragma once
// The one owner of what exists because navigation data is loaded: the tiled mesh, its query,
// the height query and the crowd. Each loaded NavMeshData becomes a surface of the mesh; scenes
// name the assets they need and the last scene to let go of one unloads it. Main thread only.
#include <cstdint>
#include <map>
#include <utility>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Containers/stl_allocator.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Navigation/NavMeshTypes.h"

class NavMeshData;
class HeightMeshQuery;
class NavMeshObstacle;
class OffMeshLinkComponent;
namespace Orvex
{
class GameObject;
class Transform;
}

namespace nav
{
class CrowdManager;
class NavMeshCarving;
class dtNavMesh;
class dtNavMeshQuery;
} // namespace nav

/// What the manager asks of a registered navigation agent.
class NavMeshManagerAgent
{
public:
    /// The agent's position in the manager's list, -1 while not registered.
    int32_t m_ManagerIndex = -1;

    /// Gives the agent a crowd agent when it has none and a mesh is loaded.
    virtual void EnsureInCrowd() = 0;
    /// Leaves the crowd; the crowd handle becomes -1.
    virtual void RemoveFromCrowdSystem() = 0;
    /// Answered by UpdateTransformFromCrowd in a job for an agent whose Transform has a parent:
    /// nothing written, the main thread writes it after the jobs.
    static constexpr uint32_t kWriteOnMainThread = 0x80000000u;
    /// Writes the crowd's result into the agent's Transform without notification and hands
    /// the Transform out; answers the change bits (0 when it wrote nothing). In a job a
    /// Transform with a parent is left to the main thread: its world values go through
    /// Transforms above it, which another slice may be moving or caching.
    virtual uint32_t UpdateTransformFromCrowd(Orvex::Transform*& transform, float dt, bool inJob) = 0;
    /// The owner, for the warning about an obstacle on the same GameObject.
    virtual Orvex::GameObject* GetAgentGameObject() const { return nullptr; }
    /// The off-mesh link the agent is traversing, 0 when none.
    virtual nav::NavPolyRef GetLinkRef() const { return 0; }
    virtual void SetLinkRef(nav::NavPolyRef) {}

protected:
    ~NavMeshManagerAgent() = default;
};

/// One baked tile as the carving service sees it.
struct NavMeshTileInfo
{
    float boundsMin[3];
    float boundsMax[3];
    int32_t x;
    int32_t y;
    int32_t surfaceID;
};

/// One scene's use of one asset.
struct NavMeshSceneReference
{
    int sceneHandle;
    NavMeshData* data;
};

class NavMeshManager
{
public:
    static constexpr int kQueryNodes = 4096;
    static constexpr int kFirstCrowdAgents = 4;
    static constexpr float kPredictionTime = 2.0f;
    static constexpr int kPathBudget = 100;

    struct Surface
    {
        NavMeshData* data = nullptr;
        dynamic_array<std::pair<int32_t, int32_t>> tileCells{kMemAI};
        dynamic_array<nav::NavPolyRef> offMeshLinks{kMemAI};
    };
    typedef std::map<int32_t, Surface, std::less<int32_t>,
                     stl_allocator<std::pair<const int32_t, Surface>, kMemAI, 16>>
        SurfaceMap;

    NavMeshManager();
    ~NavMeshManager();
    NavMeshManager(const NavMeshManager&) = delete;
    NavMeshManager& operator=(const NavMeshManager&) = delete;

    // ---- loading ----
    void AddSceneData(int sceneHandle, NavMeshData* data);
    void OnSceneUnloaded(int sceneHandle);
    /// The new surface's ID, or 0 when the asset could not be loaded.
    int32_t LoadData(NavMeshData& data);
    void UnloadData(NavMeshData& data);
    void RemoveSurface(int32_t surfaceID);
    void UnloadAll();
    int GetSurfaceCount() const { return int(m_Surfaces.size()); }
    /// The instance ID of the index-th surface's asset in surface-ID order; 0 out of range.
    int32_t GetSurfaceDataInstanceID(int index) const;
    const SurfaceMap& GetSurfaces() const { return m_Surfaces; }
    const dynamic_array<NavMeshSceneReference>& GetSceneReferences() const { return m_SceneReferences; }

    // ---- frame steps, from the player loop's two navigation hooks ----
    void Update();
    void UpdateCrowd();
    /// The agents' Transforms from the crowd, in slices on the job queue, then their
    /// notifications in list order with the agents' own handler muted.
    void WriteBackAgents(float dt);
    void LateUpdate();
    /// Prepares and schedules carving; outside play mode the batch is applied at once.
    void UpdateCarving() { UpdateCarving(IsPlaying()); }
    void UpdateCarving(bool playing);
    /// Off-mesh link objects brought up to date; agents on a re-added link get its new reference.
    void UpdateOffMeshLinks(bool playing);
    void UpdateObstacles();

    // ---- agents ----
    static constexpr int kMaxWriteBackSlices = 16;
    /// min(count / 10 + 1, 16) contiguous slices in list order, later ones taking the
    /// remainder; answers the slice count.
    static int SliceAgents(int count, int* begins, int* ends);
    /// The slice count of the last write-back (0 when none ran).
    int LastWriteBackSliceCount() const { return m_LastWriteBackSlices; }
    void RegisterAgent(NavMeshManagerAgent& agent, int32_t& index);
    void UnregisterAgent(int32_t& index);
    const dynamic_array<NavMeshManagerAgent*>& GetAgents() const { return m_Agents; }

    // ---- obstacles and off-mesh link objects ----
    struct ObstacleEntry
    {
        NavMeshObstacle* obstacle;
        int32_t carveHandle;
        int32_t crowdHandle;
    };
    void RegisterObstacle(NavMeshObstacle& obstacle, int32_t& index);
    /// Gives back the obstacle's carving slot and crowd obstacle.
    void UnregisterObstacle(int32_t& index);
    const dynamic_array<ObstacleEntry>& GetObstacles() const { return m_Obstacles; }
    void RegisterOffMeshLink(OffMeshLinkComponent& link, int32_t& index);
    void UnregisterOffMeshLink(int32_t& index);
    const dynamic_array<OffMeshLinkComponent*>& GetOffMeshLinks() const { return m_OffMeshLinks; }

    /// A link of the navmesh's walkableRadius with flags 1 << area; 0 when refused.
    nav::NavPolyRef AddOffMeshLink(const Vector3f& start, const Vector3f& end, bool biDirectional, int32_t area,
                                   uint32_t userID);
    void RemoveOffMeshLink(nav::NavPolyRef ref);
    void SetOffMeshLinkCostOverride(nav::NavPolyRef ref, float cost);
    /// Flags 1 << area when activated, 0 otherwise; written only when they differ.
    void SetOffMeshLinkActivated(nav::NavPolyRef ref, bool activated);
    /// The ends as linked (snapped onto the mesh) and the radius; false for an unknown link.
    bool GetOffMeshLinkEndpoints(nav::NavPolyRef ref, Vector3f& start, Vector3f& end, float& radius) const;

    // ---- what carving works on ----
    void CollectTileInfos(dynamic_array<NavMeshTileInfo>& infos) const;
    /// The baked bytes of the surface's tile at (x, y); false when there are none.
    bool FindBakedTile(int32_t surfaceID, int32_t x, int32_t y, const unsigned char** bytes, size_t* count) const;
    void RemoveTile(int32_t surfaceID, int32_t x, int32_t y);
    void RestoreBakedTile(int32_t surfaceID, int32_t x, int32_t y);
    /// Takes the bytes: the mesh owns them, or they are freed when it refuses them.
    void AddCarvedTile(unsigned char* bytes, size_t count, int32_t surfaceID);

    // ---- owned objects and parameters ----
    nav::CrowdManager* GetCrowdManager() const { return m_Crowd; }
    nav::NavMeshCarving* GetCarving() const { return m_Carving; }
    nav::dtNavMesh* GetNavMesh() const { return m_NavMesh; }
    nav::dtNavMeshQuery* GetNavMeshQuery() const { return m_Query; }
    HeightMeshQuery* GetHeightMeshQuery() const { return m_HeightQuery; }
    const nav::NavMeshParams& GetNavMeshParams() const { return m_Params; }
    float GetTileSize() const { return m_Params.tileSize; }
    float GetWalkableHeight() const { return m_Params.walkableHeight; }
    float GetWalkableRadius() const { return m_Params.walkableRadius; }
    float GetCrowdPredictionTime() const { return m_CrowdPredictionTime; }
    int32_t GetCrowdPathBudget() const { return m_CrowdPathBudget; }

private:
    void Initialize(NavMeshData& data);
    void ReportCreateFailure(const char* reason);
    bool InitializeCrowd(float maxAgentRadius);
    bool InitializeCarving();
    int32_t AddSurface(NavMeshData& data);
    void DetachTiles(int32_t surfaceID, const dynamic_array<std::pair<int32_t, int32_t>>& cells);

    nav::NavMeshParams m_Params{0, 0, 0, 0, 0};
    float m_CrowdPredictionTime = kPredictionTime;
    int32_t m_CrowdPathBudget = kPathBudget;
    int m_LastWriteBackSlices = 0;
    dynamic_array<NavMeshManagerAgent*> m_Agents{kMemDynamicArray};
    nav::CrowdManager* m_Crowd = nullptr;
    nav::NavMeshCarving* m_Carving = nullptr;
    dynamic_array<ObstacleEntry> m_Obstacles{kMemDynamicArray};
    dynamic_array<OffMeshLinkComponent*> m_OffMeshLinks{kMemDynamicArray};
    nav::dtNavMesh* m_NavMesh = nullptr;
    nav::dtNavMeshQuery* m_Query = nullptr;
    HeightMeshQuery* m_HeightQuery = nullptr;
    int32_t m_SurfaceCounter = 0;
    SurfaceMap m_Surfaces;
    dynamic_array<NavMeshSceneReference> m_SceneReferences{kMemAI};
};

/// Null before CreateNavMeshManager and after DestroyNavMeshManager.
NavMeshManager* GetNavMeshManager();
/// Makes the manager and points the player loop's two navigation hooks at its frame steps.
void CreateNavMeshManager();
void DestroyNavMeshManager();
